#pragma once

#include <QByteArray>

class QTextDocument;

// Writes a QTextDocument as RTF 1.x: Windows-1252 text with \'hh for its letters above 127
// and \uN? for every other character; paragraphs with their alignment; runs with font,
// size, bold, italic, underline, strike-out, colour and highlight.
class RtfWriter
{
public:
    // The document as RTF bytes; RtfReader reads them back to the same text and formats.
    static QByteArray write(const QTextDocument &document);
};
