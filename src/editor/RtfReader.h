#pragma once

#include <QByteArray>

class QTextDocument;

// Reads rich text format into a QTextDocument: paragraphs, bold, italic, underline,
// strike-out, font, size, colour, highlight, alignment, \line, \tab, \'hh and \uN.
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
};
