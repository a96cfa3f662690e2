/*
 * Turns a QTextDocument into RTF bytes in two passes over its text. The first pass collects the
 * font families and colours of the runs, because the header has to list them before the body can
 * refer to them by number. The second walks the root frame and appends paragraphs, table rows,
 * links and pictures to the same byte array, looking up those numbers as it goes. Both passes must
 * pick fonts and colours by the same conditions, or the body would name an entry that the header
 * lacks.
 */
#include "core/rtf/RtfWriter.h"

#include "core/rtf/RtfReader.h"

#include "core/platform/Windows1252.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextList>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>
#include <QVariant>

#include <cmath>

namespace {

// The first entry of the family list wins, and the single-family property is the fallback. The
// result is empty when the format names neither.
QString familyOf(const QTextCharFormat &format)
{
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    return format.stringProperty(QTextFormat::FontFamily);
}

// Text as RTF: specials escaped, Windows-1252 letters as \'hh, everything else as \uN?.
// A sequence of \uN? goes into a group of its own, so that a reader that skips one
// fallback character too many (unrtf does) loses nothing of the text after it.
void appendEscaped(QByteArray &out, const QString &text, bool inFontTable = false)
{
    static const char hex[] = "0123456789abcdef";
    bool inUnicodeGroup = false;
    for (const QChar qc : text) {
        const char16_t ch = qc.unicode();
        const int byte = ch < 0x80 ? int(ch) : Windows1252::byteOf(ch);
        const bool dropped = (ch < 0x20 && ch != u'\t') || ch == 0x7F || ch == 0xFFFC || ch == 0xFDD0 || ch == 0xFDD1;
        const bool unicode = byte < 0 && !dropped && ch != 0x2028 && ch != 0x2029;
        if (inUnicodeGroup && !unicode) {
            out += '}';
            inUnicodeGroup = false;
        }
        if (dropped)
            continue;  // control characters and object/frame markers carry no text
        if (unicode) {
            if (!inUnicodeGroup && !inFontTable) {
                out += '{';
                inUnicodeGroup = true;
            }
            out += "\\u";
            out += QByteArray::number(int(static_cast<short>(ch)));
            out += '?';
        } else if (ch == u'\t') {
            out += "\\tab ";
        } else if (ch == 0x2028 || ch == 0x2029) {
            out += "\\line ";
        } else if (byte >= 0x80) {
            out += "\\'";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            if (ch == u'\\' || ch == u'{' || ch == u'}')
                out += '\\';
            // A semicolon ends a font table entry, so one inside a family name is left out.
            if (inFontTable && ch == u';')
                continue;
            out += char(ch);
        }
    }
    if (inUnicodeGroup)
        out += '}';
}

// Numbers the fonts and colours of a document. Entries are only ever appended, so a number once
// handed out stays valid.
class Tables
{
public:
    explicit Tables(const QTextDocument &document)
    {
        // The default font takes index 0, the one that \deff0 in the header points to.
        m_fonts << document.defaultFont().family();
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                fontIndex(familyOf(f));
                if (f.foreground().style() != Qt::NoBrush)
                    colorIndex(f.foreground().color());
                if (f.background().style() != Qt::NoBrush)
                    colorIndex(f.background().color());
            }
        }
    }

    // Gives the family's place in the font table and adds it when new. An empty family means the
    // default font, 0.
    int fontIndex(const QString &family)
    {
        if (family.isEmpty())
            return 0;
        int i = m_fonts.indexOf(family);
        if (i < 0) {
            i = int(m_fonts.size());
            m_fonts << family;
        }
        return i;
    }

    int colorIndex(const QColor &color)
    {
        // Alpha is masked off, so a translucent red and an opaque one share an entry.
        const QRgb rgb = color.rgb() & 0xFFFFFF;
        auto it = m_colorIndex.constFind(rgb);
        if (it != m_colorIndex.constEnd())
            return *it;
        m_colors << rgb;
        // Taken after the append, so numbering starts at 1: the first colour gets 1, since 0 is
        // the empty entry that write() puts at the head of the colour table.
        const int index = int(m_colors.size());
        m_colorIndex.insert(rgb, index);
        return index;
    }

    void write(QByteArray &out) const
    {
        out += "{\\fonttbl";
        for (int i = 0; i < m_fonts.size(); ++i) {
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
            appendEscaped(out, m_fonts[i], true);
            out += ";}";
        }
        // The lone semicolon is colour 0, the reader's automatic colour; without it every colour
        // number would be off by one.
        out += "}\r\n{\\colortbl ;";
        for (const QRgb rgb : m_colors) {
            out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb))
                 + "\\blue" + QByteArray::number(qBlue(rgb)) + ';';
        }
        out += "}\r\n";
    }

private:
    QStringList m_fonts;
    QList<QRgb> m_colors;
    QHash<QRgb, int> m_colorIndex;
};

// Alignment is a set of flags, so each is tested by its bit. Left, or no horizontal flag at all,
// ends as \ql.
QByteArray alignmentWord(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignHCenter)
        return "\\qc";
    if (alignment & Qt::AlignJustify)
        return "\\qj";
    if (alignment & (Qt::AlignRight | Qt::AlignTrailing))
        return "\\qr";
    return "\\ql";
}

} // namespace

namespace {

class BodyWriter
{
public:
    BodyWriter(const QTextDocument &document, Tables &tables, QByteArray &out)
        : m_doc(document), m_tables(tables), m_out(out)
    {
    }

    // Blocks and child frames come in document order. A frame that is no table has no form of its
    // own: its content is written in place by recursion.
    void frame(const QTextFrame &f)
    {
        for (QTextFrame::iterator it = f.begin(); !it.atEnd(); ++it) {
            if (const QTextFrame *child = it.currentFrame()) {
                if (const auto *t = qobject_cast<const QTextTable *>(child))
                    table(*t);
                else
                    frame(*child);
            } else if (!RtfReader::isSpacer(it.currentBlock())) {
                const QTextBlock block = it.currentBlock();
                // \pard first clears the indents and alignment of the paragraph before, which
                // would otherwise carry over.
                m_out += "\\pard" + alignmentWord(block.blockFormat().alignment());
                indentation(block);
                content(block);
                m_out += "\\par\r\n";
            }
        }
    }

private:
    // A block's indent, and for a list item its marker as readers show it without lists
    // (\listtext: "\'95" or "3.", then a tab).
    void indentation(const QTextBlock &block)
    {
        if (const QTextList *list = block.textList()) {
            const int level = qMax(1, list->format().indent());
            const QTextListFormat::Style style = list->format().style();
            // Qt's list styles are negative numbers, from ListDecimal (-4) down to ListUpperRoman
            // (-8), hence the reversed look of the range. Letter and Roman styles also count as
            // numbered and show decimal figures.
            const bool numbered = style <= QTextListFormat::ListDecimal && style >= QTextListFormat::ListUpperRoman;
            m_out += "\\li" + QByteArray::number(720 * level) + "\\fi-360{\\listtext ";
            // itemNumber() counts from 0, so the third item gives "3.".
            m_out += numbered ? QByteArray::number(list->itemNumber(block) + 1) + '.' : QByteArray("\\'95");
            m_out += "\\tab}";
        } else if (block.blockFormat().indent() > 0) {
            m_out += "\\li" + QByteArray::number(720 * block.blockFormat().indent()) + ' ';
        }
    }

    // A row per \trowd ... \row, with one \cellx for every cell it shows.
    void table(const QTextTable &t)
    {
        for (int r = 0; r < t.rows(); ++r) {
            QList<QTextTableCell> cells;
            for (int c = 0; c < t.columns(); ++c) {
                const QTextTableCell cell = t.cellAt(r, c);
                // cellAt() returns a merged cell for each position it covers; it is taken only at
                // its top left one. With the first two of three columns merged, the row has two
                // cells, ending at 2000 and 4000.
                if (cell.row() == r && cell.column() == c)
                    cells.append(cell);
            }
            m_out += "\\trowd";
            for (qsizetype i = 0; i < cells.size(); ++i)
                m_out += "\\cellx" + QByteArray::number((i + 1) * 2000);
            m_out += "\r\n";
            for (const QTextTableCell &cell : std::as_const(cells)) {
                bool first = true;
                for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
                    if (it.currentFrame())
                        continue;
                    // \par stands between the paragraphs of a cell only, as \cell ends the last
                    // one.
                    if (!first)
                        m_out += "\\par";
                    first = false;
                    // \intbl has to be repeated for each paragraph because \pard clears it.
                    m_out += "\\pard\\intbl" + alignmentWord(it.currentBlock().blockFormat().alignment());
                    content(it.currentBlock());
                }
                m_out += "\\cell\r\n";
            }
            m_out += "\\row\r\n";
        }
        // Ends the \intbl state, so that the text after the table isn't taken for another cell.
        m_out += "\\pard\r\n";
    }

    // Writes each run as a group of its own. The closing brace drops its formatting, so nothing
    // has to be switched off before the next run.
    void content(const QTextBlock &block)
    {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            // A link is a HYPERLINK field whose result is the run.
            const bool link = f.isAnchor() && !f.anchorHref().isEmpty() && !f.isImageFormat();
            if (link) {
                m_out += "{\\field{\\*\\fldinst HYPERLINK \"";
                // A quote would end the field's argument early, so it is percent-encoded.
                appendEscaped(m_out, QString(f.anchorHref()).replace(QLatin1Char('"'), QLatin1String("%22")));
                m_out += "\"}{\\fldrslt ";
            }
            m_out += '{';
            const qsizetype groupStart = m_out.size();
            const QString family = familyOf(f);
            if (!family.isEmpty())
                m_out += "\\f" + QByteArray::number(m_tables.fontIndex(family));
            // \fs counts half points: 10.5 pt gives \fs21. A format without a point size gets no
            // \fs.
            if (f.fontPointSize() > 0)
                m_out += "\\fs" + QByteArray::number(qMax(2, int(std::lround(f.fontPointSize() * 2))));
            if (f.fontWeight() >= QFont::DemiBold)
                m_out += "\\b";
            if (f.fontItalic())
                m_out += "\\i";
            if (f.fontUnderline())
                m_out += "\\ul";
            if (f.fontStrikeOut())
                m_out += "\\strike";
            if (f.foreground().style() != Qt::NoBrush)
                m_out += "\\cf" + QByteArray::number(m_tables.colorIndex(f.foreground().color()));
            if (f.background().style() != Qt::NoBrush)
                m_out += "\\highlight" + QByteArray::number(m_tables.colorIndex(f.background().color()));
            // A picture keeps the character format it stands in.
            if (f.isImageFormat()) {
                picture(f.toImageFormat());
            } else {
                // The space is swallowed only after a control word; in a run without any it would
                // show up as text.
                if (m_out.size() > groupStart)
                    m_out += ' ';  // ends the last control word
                appendEscaped(m_out, fragment.text());
            }
            m_out += '}';
            if (link)
                m_out += "}}";
        }
    }

    // PNG and JPEG pictures held as bytes go back as they came; others have no RTF form here.
    void picture(const QTextImageFormat &f)
    {
        const QVariant resource = m_doc.resource(QTextDocument::ImageResource, QUrl(f.name()));
        if (resource.typeId() != QMetaType::QByteArray)
            return;
        const QByteArray data = resource.toByteArray();
        const char *blip = data.startsWith("\x89PNG") ? "\\pngblip" : data.startsWith("\xFF\xD8") ? "\\jpegblip" : nullptr;
        if (!blip)
            return;
        m_out += "{\\pict";
        m_out += blip;
        // Pixels to twips at 96 dpi, 1440 / 96 = 15: a width of 100 becomes 1500.
        if (f.width() > 0)
            m_out += "\\picwgoal" + QByteArray::number(qRound(f.width() * 15));
        if (f.height() > 0)
            m_out += "\\pichgoal" + QByteArray::number(qRound(f.height() * 15));
        // This break also separates the last control word from the data: hex digits right behind
        // \pngblip would be read as its number.
        m_out += "\r\n";
        const QByteArray hex = data.toHex();
        for (qsizetype i = 0; i < hex.size(); i += 128) {
            // 64 bytes to a line; 100 bytes make 200 digits, in lines of 128 and 72.
            m_out += QByteArrayView(hex).sliced(i, std::min<qsizetype>(128, hex.size() - i));
            m_out += "\r\n";
        }
        m_out += '}';
    }

    const QTextDocument &m_doc;
    Tables &m_tables;
    QByteArray &m_out;
};

} // namespace

QByteArray RtfWriter::write(const QTextDocument &document)
{
    Tables tables(document);
    QByteArray out;
    out.reserve(document.characterCount() + 1024);
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1";
    tables.write(out);
    BodyWriter(document, tables, out).frame(*document.rootFrame());
    out += "}\r\n";
    return out;
}
