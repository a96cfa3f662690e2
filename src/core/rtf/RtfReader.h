#pragma once

#include <QByteArray>
#include <QTextListFormat>

class QTextBlock;
class QTextDocument;
class QTextList;

// Reads rich text format into a QTextDocument: paragraphs, bold, italic, underline,
// strike-out, font, size, colour, highlight, alignment, \line, \tab, \'hh and \uN, tables
// (\trowd ... \cell ... \row as QTextTable cells) and PNG or JPEG pictures (\pict, as image
// resources of the document holding the picture's own bytes).
// Destinations it does not show (font and colour tables excepted, which it reads)
// are skipped. Malformed, truncated or hostile input never crashes or hangs: the
// reader loads what it can make of it.
class RtfReader
{
public:
    // Replaces the document's content with the text of the RTF bytes.
    static void read(const QByteArray &rtf, QTextDocument &document);

    // Deepest group nesting that keeps its own formatting; deeper groups share their parent's.
    static constexpr int MaxGroupDepth = 256;

    // Block-format property of the empty blocks QTextDocument keeps around a table that no
    // paragraph of the file made: they carry no text and are left out of plain text and HTML.
    static constexpr int SpacerBlock = 0x100000 + 0x52; // QTextFormat::UserProperty + 0x52
    static bool isSpacer(const QTextBlock &block);

    // The list of the given style and level an item at the block goes on in: the one of the
    // nearest item before it at that level, past items of deeper lists nested in between.
    // None when a paragraph, a shallower item or another style comes first.
    static QTextList *listToContinue(const QTextBlock &block, QTextListFormat::Style style, int level);
};
