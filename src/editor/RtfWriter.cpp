/*
 * Turns a QTextDocument into RTF bytes in two passes. The first pass, in the constructor of
 * Tables, collects the fonts and colours, because RTF defines them ahead of the text. The second
 * writes one \pard ... \par per block and one group per fragment, asking the same Tables object
 * for the numbers to refer to. Both passes must therefore derive family and colours in the same
 * way.
 */
#include "RtfWriter.h"

#include "platform/Windows1252.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>

#include <cmath>

namespace {

// Prefers the first entry of the family list and falls back to the single-family property; the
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
            // The space ends the control word and is not text; without it, a following letter
            // would be read as part of the word.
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

class Tables
{
public:
    explicit Tables(const QTextDocument &document)
    {
        // The default font takes index 0, the one \deff0 in the header refers to and fontIndex
        // returns for an empty family.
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

    // Adds an unknown family at the end. After write has put out the table, a new entry would be a
    // number without a definition; the constructor prevents this by registering the fonts of all
    // fragments first.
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

    // Returns a number counted from 1, taken from the list size after appending: the first colour
    // gets 1, the second 2. Number 0 belongs to the empty entry that the lone semicolon after
    // \colortbl makes. Alpha is masked off, so colours that differ only in it share an entry.
    int colorIndex(const QColor &color)
    {
        const QRgb rgb = color.rgb() & 0xFFFFFF;
        auto it = m_colorIndex.constFind(rgb);
        if (it != m_colorIndex.constEnd())
            return *it;
        m_colors << rgb;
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

// Alignments without a case here, an unset one included, come out as left.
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

QByteArray RtfWriter::write(const QTextDocument &document)
{
    Tables tables(document);
    QByteArray out;
    out.reserve(document.characterCount() + 1024);
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1";
    tables.write(out);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // \pard resets the paragraph properties, so the previous block's alignment does not carry
        // over.
        out += "\\pard" + alignmentWord(block.blockFormat().alignment());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            // Closing the group restores the formatting from before it, which is why no control
            // word is ever needed to switch bold or a colour off again.
            out += '{';
            const qsizetype groupStart = out.size();
            const QString family = familyOf(f);
            if (!family.isEmpty())
                out += "\\f" + QByteArray::number(tables.fontIndex(family));
            // \fs counts half points: 10.5 points become 21. An unset size reads as 0 and writes
            // nothing, and a tiny one is raised to 2, which is one point.
            if (f.fontPointSize() > 0)
                out += "\\fs" + QByteArray::number(qMax(2, int(std::lround(f.fontPointSize() * 2))));
            if (f.fontWeight() >= QFont::DemiBold)
                out += "\\b";
            if (f.fontItalic())
                out += "\\i";
            if (f.fontUnderline())
                out += "\\ul";
            if (f.fontStrikeOut())
                out += "\\strike";
            if (f.foreground().style() != Qt::NoBrush)
                out += "\\cf" + QByteArray::number(tables.colorIndex(f.foreground().color()));
            if (f.background().style() != Qt::NoBrush)
                out += "\\highlight" + QByteArray::number(tables.colorIndex(f.background().color()));
            // The space is written only after a control word. In a group without one it would show
            // up as text.
            if (out.size() > groupStart)
                out += ' ';  // ends the last control word
            appendEscaped(out, fragment.text());
            out += '}';
        }
        out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}
