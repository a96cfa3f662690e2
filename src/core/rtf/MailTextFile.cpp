#include "core/rtf/MailTextFile.h"

#include "core/rtf/RtfReader.h"
#include "core/rtf/RtfWriter.h"
#include "core/platform/Exceptions.h"
#include "core/platform/Windows1252.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

bool MailTextFile::isRtf(const QByteArray &bytes)
{
    qsizetype i = 0;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < bytes.size()) {
        const char c = bytes.at(i);
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v')
            break;
        ++i;
    }
    return QByteArrayView(bytes).sliced(i).startsWith("{\\rtf");
}

bool MailTextFile::isHtml(const QByteArray &bytes)
{
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < bytes.size() && QByteArrayView(" \t\r\n\f\v").contains(bytes.at(i)))
        ++i;
    const QByteArray start = bytes.mid(i, 14).toLower();
    return start.startsWith("<!doctype html") || start.startsWith("<html");
}

bool MailTextFile::isHtmlName(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)
           || fileName.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive);
}

namespace {

// The same ceiling as for a picture inside an RTF letter.
constexpr qint64 MaxPictureBytes = 64 << 20;

bool isPngOrJpeg(const QByteArray &data)
{
    return data.startsWith("\x89PNG") || data.startsWith("\xFF\xD8");
}

// The bytes of a data: URI ("data:image/png;base64,..." or percent-encoded).
QByteArray dataUriBytes(const QString &uri)
{
    const qsizetype comma = uri.indexOf(QLatin1Char(','));
    if (comma < 0)
        return QByteArray();
    const QByteArray payload = QByteArray::fromPercentEncoding(uri.mid(comma + 1).toLatin1());
    if (!uri.left(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return payload;
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::IgnoreBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

// The bytes of a picture file named by the letter, relative to the letter's own folder.
QByteArray pictureFileBytes(const QString &name, const QUrl &letter)
{
    const QUrl url = letter.isEmpty() ? QUrl(name) : letter.resolved(QUrl(name));
    if (!url.isLocalFile())
        return QByteArray();  // nothing is fetched from the network
    QFile file(url.toLocalFile());
    if (QFileInfo(file).isDir() || !file.open(QIODevice::ReadOnly) || file.size() > MaxPictureBytes)
        return QByteArray();
    return file.readAll();
}

// The pictures of an HTML letter held as their own PNG or JPEG bytes, as pictures inserted
// in the editor are: the RTF of the letter and its HTML part then carry them as they came.
// Others are left to the document, which shows what it can of them.
void keepPictureBytes(QTextDocument &document, const QUrl &letter)
{
    QSet<QString> seen;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QString name = f.toImageFormat().name();
            if (name.isEmpty() || seen.contains(name))
                continue;
            seen.insert(name);
            const QByteArray data = name.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)
                                        ? dataUriBytes(name)
                                        : pictureFileBytes(name, letter);
            if (isPngOrJpeg(data))
                document.addResource(QTextDocument::ImageResource, QUrl(name), data);
        }
    }
}

// HTML as the text document reads it: its own subset, no scripts, nothing fetched from the network.
void setHtml(QTextDocument &document, const QByteArray &bytes, const QUrl &letter = QUrl())
{
    const bool undo = document.isUndoRedoEnabled();
    document.setHtml(TextDecoding::decodeUtf8OrWindows1252(bytes));
    keepPictureBytes(document, letter);
    document.setUndoRedoEnabled(undo);
    document.setModified(false);
}

} // namespace

void MailTextFile::loadBytes(const QByteArray &bytes, QTextDocument &document)
{
    if (isRtf(bytes))
        RtfReader::read(bytes, document);
    else if (isHtml(bytes))
        setHtml(document, bytes);
    else
        setPlainText(document, TextDecoding::decodeUtf8OrWindows1252(bytes));
}

bool MailTextFile::load(const QString &fileName, QTextDocument &document)
{
    QFile file(fileName);
    if (fileName.isEmpty() || QFileInfo(fileName).isDir() || !file.open(QIODevice::ReadOnly))
        throw EFOpenError(fileName);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(fileName);
    file.close();
    if (!isRtf(bytes) && isHtmlName(fileName)) {
        // Pictures beside the letter are found from its folder.
        const QUrl letter = QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath());
        document.setMetaInformation(QTextDocument::DocumentUrl, letter.toString());
        setHtml(document, bytes, letter);
        return true;
    }
    loadBytes(bytes, document);
    return isRtf(bytes) || isHtml(bytes);
}

void MailTextFile::save(const QTextDocument &document, const QString &fileName)
{
    if (fileName.isEmpty())
        throw EFCreateError(fileName);
    const QByteArray rtf = isHtmlName(fileName) ? document.toHtml().toUtf8() : RtfWriter::write(document);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(fileName);
    if (file.write(rtf) != rtf.size() || !file.commit())
        throw EFCreateError(fileName);
}

namespace {

void appendFrame(QString &out, const QTextFrame &frame);

// A paragraph's text; a list item's with its marker and a tab before it ("•", "3.").
QString textOf(const QTextBlock &block)
{
    const QTextList *list = block.textList();
    if (!list)
        return block.text();
    const QTextListFormat::Style style = list->format().style();
    const bool numbered = style <= QTextListFormat::ListDecimal && style >= QTextListFormat::ListUpperRoman;
    return (numbered ? QString::number(list->itemNumber(block) + 1) + QLatin1Char('.') : QString(QChar(0x2022)))
           + QLatin1Char('\t') + block.text();
}

// A table row as one line: every cell followed by a tab, a cell's paragraphs by CR LF within it.
void appendTable(QString &out, const QTextTable &table)
{
    for (int r = 0; r < table.rows(); ++r) {
        for (int c = 0; c < table.columns(); ++c) {
            const QTextTableCell cell = table.cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;  // a merged cell counts once
            bool first = true;
            for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
                if (it.currentFrame())
                    continue;
                if (!first)
                    out += QLatin1String("\r\n");
                first = false;
                out += it.currentBlock().text();
            }
            out += QLatin1Char('\t');
        }
        out += QLatin1String("\r\n");
    }
}

void appendFrame(QString &out, const QTextFrame &frame)
{
    for (QTextFrame::iterator it = frame.begin(); !it.atEnd(); ++it) {
        if (const QTextFrame *child = it.currentFrame()) {
            if (const auto *table = qobject_cast<const QTextTable *>(child))
                appendTable(out, *table);
            else
                appendFrame(out, *child);
        } else if (!RtfReader::isSpacer(it.currentBlock())) {
            out += textOf(it.currentBlock());
            out += QLatin1String("\r\n");
        }
    }
}

} // namespace

QString MailTextFile::plainText(const QTextDocument &document)
{
    if (document.isEmpty())
        return QString();
    QString out;
    out.reserve(document.characterCount() + document.blockCount() + 16);
    if (document.rootFrame()->childFrames().isEmpty()) {
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            out += textOf(block);
            out += QLatin1String("\r\n");
        }
    } else {
        appendFrame(out, *document.rootFrame());
    }
    if (out.contains(QChar::LineSeparator))
        out.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    // Pictures stand in the text as object characters; the plain text has no place for them.
    if (out.contains(QChar::ObjectReplacementCharacter))
        out.remove(QChar::ObjectReplacementCharacter);
    return out;
}

void MailTextFile::setPlainText(QTextDocument &document, const QString &text)
{
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    normalized.remove(QChar(u'\0'));
    if (normalized.endsWith(QLatin1Char('\n')))
        normalized.chop(1);
    const bool undo = document.isUndoRedoEnabled();
    document.setPlainText(normalized);
    document.setUndoRedoEnabled(undo);
    document.setModified(false);
}
