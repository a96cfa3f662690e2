#include "core/rtf/HtmlLetter.h"

#include "core/rtf/RtfReader.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace {

class HtmlBuilder
{
public:
    HtmlBuilder(const QTextDocument &document, const QString &idDomain) : m_doc(document), m_idDomain(idDomain) {}

    HtmlLetter build()
    {
        findBodyFont();
        m_out += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head>\n<body");
        QString bodyStyle;
        if (!m_bodyFamily.isEmpty())
            bodyStyle += QStringLiteral("font-family:'") + cssString(m_bodyFamily) + QStringLiteral("';");
        if (m_bodySize > 0)
            bodyStyle += QStringLiteral("font-size:%1pt;").arg(m_bodySize);
        if (!bodyStyle.isEmpty()) {
            bodyStyle.chop(1);
            m_out += QStringLiteral(" style=\"") + bodyStyle + QLatin1Char('"');
        }
        m_out += QStringLiteral(">\n");
        frame(m_doc.rootFrame());
        closeList();
        m_out += QStringLiteral("</body></html>\n");
        HtmlLetter letter;
        letter.Html = m_out;
        letter.Pictures = m_pictures;
        return letter;
    }

private:
    static QString familyOf(const QTextCharFormat &f)
    {
        const QStringList families = f.fontFamilies().toStringList();
        return families.isEmpty() ? QString() : families.first();
    }
    static qreal sizeOf(const QTextCharFormat &f)
    {
        return f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : 0;
    }

    // The font and size of most of the text go on the body once instead of on every span.
    void findBodyFont()
    {
        QHash<QString, qsizetype> families;
        QHash<qreal, qsizetype> sizes;
        for (QTextBlock b = m_doc.begin(); b.isValid(); b = b.next()) {
            for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                families[familyOf(fragment.charFormat())] += fragment.length();
                sizes[sizeOf(fragment.charFormat())] += fragment.length();
            }
        }
        qsizetype best = 0;
        for (auto it = families.cbegin(); it != families.cend(); ++it) {
            if (it.value() > best || (it.value() == best && it.key() < m_bodyFamily)) {
                best = it.value();
                m_bodyFamily = it.key();
            }
        }
        best = 0;
        for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
            if (it.value() > best || (it.value() == best && it.key() < m_bodySize)) {
                best = it.value();
                m_bodySize = it.key();
            }
        }
    }

    void frame(QTextFrame *f)
    {
        for (QTextFrame::iterator it = f->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                closeList();
                if (auto *table = qobject_cast<QTextTable *>(child))
                    this->table(table);
                else
                    frame(child);
            } else if (!RtfReader::isSpacer(it.currentBlock())) {
                block(it.currentBlock());
            }
        }
    }

    void table(QTextTable *t)
    {
        m_out += QStringLiteral("<table style=\"border-collapse:collapse\">\n");
        for (int r = 0; r < t->rows(); ++r) {
            m_out += QStringLiteral("<tr>");
            for (int c = 0; c < t->columns(); ++c) {
                const QTextTableCell cell = t->cellAt(r, c);
                // A merged cell is written once, at its first row and column.
                if (cell.row() != r || cell.column() != c)
                    continue;
                m_out += QStringLiteral("<td") + lineBreakInTag() + QStringLiteral(" style=\"border:1px solid #999;padding:2px 6px;vertical-align:top;white-space:pre-wrap\"");
                if (cell.rowSpan() > 1)
                    m_out += QStringLiteral(" rowspan=\"%1\"").arg(cell.rowSpan());
                if (cell.columnSpan() > 1)
                    m_out += QStringLiteral(" colspan=\"%1\"").arg(cell.columnSpan());
                m_out += QLatin1Char('>');
                bool first = true;
                for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
                    if (it.currentFrame())
                        continue;
                    if (!first)
                        m_out += QStringLiteral("<br>");
                    first = false;
                    inlineContent(it.currentBlock());
                }
                m_out += QStringLiteral("</td>");
            }
            m_out += QStringLiteral("</tr>\n");
        }
        m_out += QStringLiteral("</table>\n");
    }

    void block(const QTextBlock &b)
    {
        QTextList *list = b.textList();
        if (list)
            enterList(list);
        else
            closeList();
        const QString tag = list ? QStringLiteral("li") : QStringLiteral("p");
        m_out += QLatin1Char('<') + tag;
        // Blanks and tabs of the letter count, as in the editor.
        QString style = list ? QStringLiteral("white-space:pre-wrap") : QStringLiteral("margin:0;white-space:pre-wrap");
        switch (b.blockFormat().alignment() & Qt::AlignHorizontal_Mask) {
        case Qt::AlignHCenter: style += QStringLiteral(";text-align:center"); break;
        case Qt::AlignRight: style += QStringLiteral(";text-align:right"); break;
        case Qt::AlignJustify: style += QStringLiteral(";text-align:justify"); break;
        default: break;
        }
        if (!list && b.blockFormat().indent() > 0)
            style += QStringLiteral(";margin-left:%1em").arg(2 * b.blockFormat().indent());
        if (style.startsWith(QLatin1Char(';')))
            style.remove(0, 1);
        if (!style.isEmpty())
            m_out += QStringLiteral(" style=\"") + style + QLatin1Char('"');
        m_out += QLatin1Char('>');
        if (b.length() <= 1)
            m_out += QStringLiteral("<br>");
        else
            inlineContent(b);
        // An item stays open: a list nested in it may follow.
        if (list)
            m_itemOpen = true;
        else
            m_out += QStringLiteral("</") + tag + QStringLiteral(">\n");
    }

    static int levelOf(const QTextList *list) { return qMax(1, list->format().indent()); }

    // The lists around the item: deeper ones end, an indented list opens inside the item before.
    void enterList(QTextList *list)
    {
        const int level = levelOf(list);
        const auto isOpen = [this, list] {
            return std::any_of(m_lists.cbegin(), m_lists.cend(), [list](const OpenList &l) { return l.list == list; });
        };
        if (isOpen()) {
            while (m_lists.last().list != list)
                closeInnermostList();
        } else {
            while (!m_lists.isEmpty() && m_lists.last().level >= level)
                closeInnermostList();
        }
        if (!m_lists.isEmpty() && m_lists.last().list == list) {
            if (std::exchange(m_itemOpen, false))
                m_out += QStringLiteral("</li>\n");
            return;
        }
        const QTextListFormat::Style marker = list->format().style();
        const bool ordered = marker <= QTextListFormat::ListDecimal && marker >= QTextListFormat::ListUpperRoman;
        const QString tag = ordered ? QStringLiteral("ol") : QStringLiteral("ul");
        // A nested list does not take on the pre-wrapped blanks of the item around it; levels
        // the editor indents without an item between them are a margin.
        const int skipped = level - (m_lists.isEmpty() ? 0 : m_lists.last().level) - 1;
        QString style = QStringLiteral("margin:0");
        if (skipped > 0)
            style += QStringLiteral(";margin-left:%1em").arg(2 * skipped);
        if (!m_lists.isEmpty())
            style += QStringLiteral(";white-space:normal");
        m_out += QLatin1Char('<') + tag + QStringLiteral(" style=\"") + style + QStringLiteral("\">\n");
        m_lists.append(OpenList{list, tag, level});
        m_itemOpen = false;
    }

    void closeInnermostList()
    {
        if (std::exchange(m_itemOpen, false))
            m_out += QStringLiteral("</li>\n");
        m_out += QStringLiteral("</") + m_lists.takeLast().tag + QLatin1Char('>');
        // The item the list was nested in goes on.
        if (m_lists.isEmpty())
            m_out += QLatin1Char('\n');
        else
            m_itemOpen = true;
    }

    void closeList()
    {
        while (!m_lists.isEmpty())
            closeInnermostList();
    }

    struct Piece
    {
        QString text;
        QTextCharFormat format;
    };

    void inlineContent(const QTextBlock &b)
    {
        QList<Piece> pieces;
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                pieces.append(Piece{fragment.text(), fragment.charFormat()});
        }
        for (const Piece &piece : keepPlaceholdersWhole(pieces)) {
            if (piece.format.isImageFormat())
                picture(piece.format.toImageFormat());
            else if (!piece.text.isEmpty())
                span(piece.text, piece.format);
        }
    }

    // A placeholder whose letters change format midway ("%%FIRST" plain, "NAME%%" bold) would be
    // split by tags and never filled in: it goes whole into the piece where it begins.
    static QList<Piece> keepPlaceholdersWhole(const QList<Piece> &pieces)
    {
        QString text;
        QList<qsizetype> owner;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            text += pieces[i].text;
            owner.insert(owner.size(), pieces[i].text.size(), i);
        }
        static const QRegularExpression placeholder(QStringLiteral("%%[^%\\s<>&\"'\\x{FFFC}]{1,64}%%"));
        bool moved = false;
        for (QRegularExpressionMatchIterator it = placeholder.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const qsizetype first = owner[m.capturedStart()];
            for (qsizetype c = m.capturedStart(); c < m.capturedEnd(); ++c) {
                moved = moved || owner[c] != first;
                owner[c] = first;
            }
        }
        if (!moved)
            return pieces;
        QList<Piece> out;
        for (qsizetype c = 0; c < text.size(); ++c) {
            if (c == 0 || owner[c] != owner[c - 1])
                out.append(Piece{QString(), pieces[owner[c]].format});
            out.last().text += text.at(c);
        }
        return out;
    }

    void span(const QString &text, const QTextCharFormat &f)
    {
        QString style;
        const QString family = familyOf(f);
        if (!family.isEmpty() && family != m_bodyFamily)
            style += QStringLiteral("font-family:'") + cssString(family) + QStringLiteral("';");
        const qreal size = sizeOf(f);
        if (size > 0 && size != m_bodySize)
            style += QStringLiteral("font-size:%1pt;").arg(size);
        if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
            style += QStringLiteral("color:") + f.foreground().color().name() + QLatin1Char(';');
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
            style += QStringLiteral("background-color:") + f.background().color().name() + QLatin1Char(';');

        QString open;
        QString close;
        auto wrap = [&](bool on, const char *tag) {
            if (!on)
                return;
            open += QLatin1Char('<') + QLatin1String(tag) + QLatin1Char('>');
            close.prepend(QStringLiteral("</") + QLatin1String(tag) + QLatin1Char('>'));
        };
        if (!style.isEmpty()) {
            style.chop(1);
            open += QStringLiteral("<span style=\"") + style + QStringLiteral("\">");
            close = QStringLiteral("</span>");
        }
        // A link goes outside everything else, and only to the web or a mail address.
        if (f.isAnchor() && HtmlLetter::IsSendableLink(f.anchorHref())) {
            // Fully encoded, so that a stray '%' (a placeholder's mark among them) becomes %25: a
            // link is the document's, never a place where a recipient's value is filled in.
            const QString href = QString::fromLatin1(QUrl(f.anchorHref().trimmed(), QUrl::TolerantMode).toEncoded());
            open.prepend(QStringLiteral("<a href=\"") + HtmlLetter::Escape(href) + QStringLiteral("\">"));
            close += QStringLiteral("</a>");
        }
        wrap(f.fontWeight() >= QFont::Bold, "b");
        wrap(f.fontItalic(), "i");
        wrap(f.fontUnderline(), "u");
        wrap(f.fontStrikeOut(), "s");

        QString body = HtmlLetter::Escape(text);
        body.replace(QChar::LineSeparator, QStringLiteral("<br>"));
        body.replace(QChar::Nbsp, QStringLiteral("&nbsp;"));
        if (!open.isEmpty())
            open.insert(open.indexOf(QLatin1Char('>')), lineBreakInTag());
        m_out += open + body + close;
    }

    void picture(const QTextImageFormat &f)
    {
        const QVariant resource = m_doc.resource(QTextDocument::ImageResource, QUrl(f.name()));
        QByteArray data;
        QString type = QStringLiteral("image/png");
        if (resource.typeId() == QMetaType::QByteArray) {
            data = resource.toByteArray();
            if (data.startsWith("\xFF\xD8"))
                type = QStringLiteral("image/jpeg");
        } else if (resource.canConvert<QImage>()) {
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            resource.value<QImage>().save(&buffer, "PNG");
        }
        // A picture without data is left out rather than pointing anywhere outside the message.
        if (data.isEmpty())
            return;
        HtmlLetter::Picture p;
        p.ContentId = QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('@') + m_idDomain;
        p.MimeType = type;
        p.Data = data;
        m_pictures.append(p);
        m_out += QStringLiteral("<img") + lineBreakInTag() + QStringLiteral(" src=\"cid:") + HtmlLetter::Escape(p.ContentId) + QLatin1Char('"');
        if (f.width() > 0)
            m_out += QStringLiteral(" width=\"%1\"").arg(qRound(f.width()));
        if (f.height() > 0)
            m_out += QStringLiteral(" height=\"%1\"").arg(qRound(f.height()));
        m_out += QStringLiteral(" alt=\"\">");
    }

    // A line end inside a tag, once the current line has grown long: blanks inside a tag show
    // nothing, unlike those of the pre-wrapped text, and the mail's lines stay short enough
    // for the quoted-printable encoder.
    QString lineBreakInTag() const
    {
        constexpr qsizetype LongLine = 4000;
        const qsizetype lineStart = m_out.lastIndexOf(QLatin1Char('\n')) + 1;
        return m_out.size() - lineStart > LongLine ? QStringLiteral("\n") : QString();
    }

    // A font name inside a quoted CSS string in an attribute: only letters, digits, blanks, '-',
    // '_' and '.' are kept. Anything else could end the string, the declaration or the attribute,
    // or arrive there as a character reference ("&#39;") that a reader decodes first; '%' is
    // dropped too, so that no placeholder ever lands inside a tag.
    static QString cssString(const QString &s)
    {
        QString out;
        out.reserve(s.size());
        for (const QChar c : s) {
            if (c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_' || c == u'.')
                out += c;
        }
        return out;
    }

    const QTextDocument &m_doc;
    QString m_idDomain;
    QString m_out;
    QList<HtmlLetter::Picture> m_pictures;
    struct OpenList
    {
        QTextList *list;
        QString tag;
        int level;
    };
    // The lists open at the current item, the outermost first.
    QList<OpenList> m_lists;
    // The innermost list's last item is not closed yet.
    bool m_itemOpen = false;
    QString m_bodyFamily;
    qreal m_bodySize = 0;
};

} // namespace

HtmlLetter HtmlLetter::FromDocument(const QTextDocument &document, const QString &idDomain)
{
    // The Content-IDs must stay one token in the header: a domain of letters, digits, dots and dashes.
    static const QRegularExpression plainDomain(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]{0,200}[A-Za-z0-9])?$"));
    const bool usable = plainDomain.match(idDomain).hasMatch();
    return HtmlBuilder(document, usable ? idDomain : QStringLiteral("lettrovia.invalid")).build();
}

QString HtmlLetter::Escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

QList<RelatedPart> HtmlLetter::RelatedParts() const
{
    QList<RelatedPart> parts;
    parts.reserve(Pictures.size());
    for (const Picture &p : Pictures)
        parts.append(RelatedPart(p.ContentId, p.MimeType, p.Data));
    return parts;
}

bool HtmlLetter::IsSendableLink(const QString &address)
{
    const QString scheme = QUrl(address.trimmed()).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}
