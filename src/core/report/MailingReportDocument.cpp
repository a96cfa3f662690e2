/*
 * Turns a MailingReport into two bar charts, an HTML page and a PDF. Html() writes the text for
 * both outputs: with embedded pictures the page carries its charts as data URLs and needs no other
 * file, without them it only names the charts, and WritePdf() supplies pictures under those names
 * to its text document. Both writers go through QSaveFile, so the target takes its new content
 * only at commit(), and raise EFCreateError when that cannot be done.
 */
#include "core/report/MailingReportDocument.h"

#include "core/platform/Exceptions.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>

namespace {

// Used both for drawing and for the width and height in the HTML, so the page shows the pictures
// unscaled.
const QSize ChartSize(600, 260);

QString pngDataUrl(const QImage &image)
{
    QByteArray png;
    // The buffer writes straight into png, so the picture is made in memory without a temporary
    // file.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// Heading, column title and names are taken as plain text and escaped here; a caller that escaped
// them first would show the entities to the reader.
QString table(const QString &heading, const QString &what, const QList<QPair<QString, int>> &rows)
{
    QString html = QStringLiteral("<h2>%1</h2>").arg(heading.toHtmlEscaped());
    // An empty group keeps its heading, so the reader sees that there were none.
    if (rows.isEmpty())
        return html + QStringLiteral("<p>%1</p>").arg(QCoreApplication::translate("MailingReportDocument", "None."));
    html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\"><tr><th align=\"left\">%1</th><th align=\"right\">%2</th></tr>")
                .arg(what.toHtmlEscaped(), QCoreApplication::translate("MailingReportDocument", "Recipients").toHtmlEscaped());
    for (const auto &[name, count] : rows)
        html += QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td></tr>").arg(name.toHtmlEscaped(), QLocale().toString(count));
    return html + QStringLiteral("</table>");
}

} // namespace

namespace MailingReportDocument {

QColor StateColour(int state)
{
    // One colour for each state, in the order of the State enum. A number outside the range takes
    // the nearest end: -1 the first colour, 99 the last.
    static const QColor colours[] = {QColor(0x2e, 0x7d, 0x32), QColor(0xc6, 0x28, 0x28), QColor(0xef, 0x6c, 0x00),
                                     QColor(0x8e, 0x24, 0xaa), QColor(0x75, 0x75, 0x75), QColor(0x6d, 0x4c, 0x41),
                                     QColor(0xad, 0x14, 0x57), QColor(0x15, 0x65, 0xc0)};
    return colours[qBound(0, state, int(std::size(colours)) - 1)];
}

QImage StateChart(const MailingReport &report, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    // The text grows with the picture but stays at 10 pixels or more; a height of 260 gives 11.
    font.setPixelSize(qMax(10, size.height() / 22));
    p.setFont(font);
    const QFontMetrics metrics(font);
    int labelWidth = 0;
    // Starts at 1 because the bar widths are divided by it, and a report without recipients has
    // only zeros.
    int most = 1;
    for (int s = 0; s < MailingReport::StateCount; ++s) {
        // The names are translated, so the label column is measured instead of fixed.
        labelWidth = qMax(labelWidth, metrics.horizontalAdvance(MailingReport::StateName(s)));
        most = qMax(most, report.Counts[s]);
    }
    const int margin = 10;
    // Keeps room to the right of the longest bar for a six-digit number with the locale's
    // separators.
    const int numberWidth = metrics.horizontalAdvance(QLocale().toString(999999));
    // A height of 260 leaves 240 for 8 states, 30 each; the bar then takes 20 of them and begins 5
    // below the top of its row.
    const int rowHeight = (size.height() - 2 * margin) / MailingReport::StateCount;
    const int barLeft = margin + labelWidth + margin;
    // Stays positive even when labels and numbers need more than the picture's width.
    const int barSpace = qMax(1, size.width() - barLeft - numberWidth - margin);
    for (int s = 0; s < MailingReport::StateCount; ++s) {
        const int top = margin + s * rowHeight;
        p.setPen(Qt::black);
        p.drawText(QRect(margin, top, labelWidth, rowHeight), Qt::AlignRight | Qt::AlignVCenter, MailingReport::StateName(s));
        // Multiplied before dividing, as the quotient alone would be 0 for all but the largest
        // counts, and in 64 bits so that the product cannot overflow. With 450 pixels, 30 of at
        // most 120 gives 112.
        const int width = int(qint64(barSpace) * report.Counts[s] / most);
        // A count above zero gets at least 2 pixels: 3 of 10000 would otherwise round to nothing
        // and look like zero.
        const QRect bar(barLeft, top + rowHeight / 6, qMax(report.Counts[s] > 0 ? 2 : 0, width), rowHeight * 2 / 3);
        p.fillRect(bar, StateColour(s));
        p.drawText(QRect(bar.right() + margin / 2, top, numberWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QLocale().toString(report.Counts[s]));
    }
    return image;
}

QImage DeliveryChart(const MailingReport &report, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font = p.font();
    font.setPixelSize(qMax(10, size.height() / 22));
    p.setFont(font);
    const QFontMetrics metrics(font);
    const int margin = 10;
    // Starts at 1 so that the axis has a top value even without deliveries.
    int most = 1;
    for (const auto &[when, count] : report.Deliveries)
        most = qMax(most, count);
    // The axis moves right as far as its widest number needs; below it, one line of text is kept
    // for the times.
    const int axisLeft = margin + metrics.horizontalAdvance(QLocale().toString(most)) + margin / 2;
    const int axisBottom = size.height() - margin - metrics.height();
    const QRect plot(axisLeft, margin, size.width() - axisLeft - margin, axisBottom - margin);
    p.setPen(Qt::black);
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    p.drawText(QRect(margin, plot.top(), axisLeft - margin, metrics.height()), Qt::AlignRight, QLocale().toString(most));
    p.drawText(QRect(margin, plot.bottom() - metrics.height(), axisLeft - margin, metrics.height()), Qt::AlignRight, QStringLiteral("0"));
    // The axes are already drawn, so an empty report shows a frame with a message. Returning here
    // also keeps the slot width from being divided by zero.
    if (report.Deliveries.isEmpty()) {
        p.drawText(plot, Qt::AlignCenter, QCoreApplication::translate("MailingReportDocument", "No message accepted"));
        return image;
    }
    const int n = int(report.Deliveries.size());
    // Fractional, so that the bars fill the whole width: 37 bars on 540 pixels get 14.59 each,
    // where whole pixels would leave 22 unused at the right.
    const qreal slot = qreal(plot.width()) / n;
    for (int i = 0; i < n; ++i) {
        const int height = int(qint64(plot.height()) * report.Deliveries.at(i).second / most);
        // The bar takes 80 percent of its slot with a tenth free on either side, and is at least 1
        // pixel wide however many there are. It grows upwards from the bottom line.
        p.fillRect(QRectF(plot.left() + i * slot + slot * 0.1, plot.bottom() - height, qMax(1.0, slot * 0.8), height),
                   StateColour(MailingReport::Accepted));
    }
    const QLocale locale;
    // Steps below a minute need the seconds to tell the two ends apart; longer ones can cross
    // midnight and show the date instead.
    const QString format = report.IntervalSeconds < 60 ? QStringLiteral("hh:mm:ss") : QStringLiteral("dd.MM. hh:mm");
    p.drawText(QRect(plot.left(), axisBottom + 2, plot.width() / 2, metrics.height()), Qt::AlignLeft,
               report.Deliveries.first().first.toString(format));
    // An interval is stored by its start, so its length is added to label the end: a last bar at
    // 12:11 with 60-second steps gives 12:12.
    p.drawText(QRect(plot.center().x(), axisBottom + 2, plot.width() / 2, metrics.height()), Qt::AlignRight,
               report.Deliveries.last().first.addSecs(report.IntervalSeconds).toString(format));
    return image;
}

QString Html(const MailingReport &report, bool embedPictures)
{
    // Drawn only when embedded; otherwise these names must equal the resource names in WritePdf(),
    // or the PDF lacks its charts.
    const QString states = embedPictures ? pngDataUrl(StateChart(report, ChartSize)) : QStringLiteral("chart:states");
    const QString deliveries = embedPictures ? pngDataUrl(DeliveryChart(report, ChartSize)) : QStringLiteral("chart:deliveries");
    // Kept as plain text and escaped at each use below, because the subject may hold characters
    // that mean something in HTML.
    const QString title = QCoreApplication::translate("MailingReportDocument", "Mailing \"%1\"").arg(report.Subject);
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head><body>")
                       .arg(title.toHtmlEscaped());
    html += QStringLiteral("<h1>%1</h1>").arg(title.toHtmlEscaped());
    if (report.Created.isValid())
        html += QStringLiteral("<p>%1</p>").arg(
            QCoreApplication::translate("MailingReportDocument", "Prepared %1").arg(QLocale().toString(report.Created.toLocalTime(), QLocale::ShortFormat)).toHtmlEscaped());
    const QString byState = QCoreApplication::translate("MailingReportDocument", "Recipients by state").toHtmlEscaped();
    // The first call fills %1 and %2 together, then each single one takes the lowest number left,
    // first the width and then the height. The heading also serves as the alt text, so its quotes
    // have to be escaped too.
    html += QStringLiteral("<h2>%1</h2><p><img src=\"%2\" width=\"%3\" height=\"%4\" alt=\"%1\"></p>")
                .arg(byState, states)
                .arg(ChartSize.width())
                .arg(ChartSize.height());
    const QString overTime = QCoreApplication::translate("MailingReportDocument", "Deliveries over time").toHtmlEscaped();
    html += QStringLiteral("<h2>%1</h2><p><img src=\"%2\" width=\"%3\" height=\"%4\" alt=\"%1\"></p>")
                .arg(overTime, deliveries)
                .arg(ChartSize.width())
                .arg(ChartSize.height());
    QList<QPair<QString, int>> counts;
    // States with a count of zero are listed too, so the table has the same rows in each report.
    for (int s = 0; s < MailingReport::StateCount; ++s)
        counts << qMakePair(MailingReport::StateName(s), report.Counts[s]);
    html += table(QCoreApplication::translate("MailingReportDocument", "Counts"), QCoreApplication::translate("MailingReportDocument", "State"), counts);
    html += table(QCoreApplication::translate("MailingReportDocument", "Failures by reply code"), QCoreApplication::translate("MailingReportDocument", "Code"), report.ByCode);
    html += table(QCoreApplication::translate("MailingReportDocument", "Failures by recipient domain"), QCoreApplication::translate("MailingReportDocument", "Domain"), report.ByDomain);
    return html + QStringLiteral("</body></html>");
}

void WritePdf(const MailingReport &report, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(path);
    {
        // The inner block destroys the writer before the commit, so that it no longer uses the
        // file when commit() closes it.
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(144);
        writer.setTitle(QCoreApplication::translate("MailingReportDocument", "Mailing \"%1\"").arg(report.Subject));
        writer.setCreator(QStringLiteral("Lettrovia"));
        QTextDocument document;
        // Both pictures are added before the HTML is set, so that they are found when the text is
        // laid out.
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("chart:states")), StateChart(report, ChartSize));
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("chart:deliveries")), DeliveryChart(report, ChartSize));
        document.setHtml(Html(report, false));
        document.print(&writer);
    }
    // Also fails when an earlier write to the file did, so an error during printing shows up here.
    if (!file.commit())
        throw EFCreateError(path);
}

void WriteHtml(const MailingReport &report, const QString &path)
{
    QSaveFile file(path);
    // The steps run from left to right and stop at the first failure; without a commit an existing
    // file keeps its content. UTF-8 matches the charset named in the page.
    if (!file.open(QIODevice::WriteOnly) || file.write(Html(report, true).toUtf8()) < 0 || !file.commit())
        throw EFCreateError(path);
}

} // namespace MailingReportDocument
