#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// Mail text files: RTF, HTML or plain text, told apart by their content (an HTML file also by
// its name, .html or .htm).
class MailTextFile
{
public:
    // True when the bytes begin with "{\rtf" after optional white space or a UTF-8 byte-order mark.
    static bool isRtf(const QByteArray &bytes);
    // True when the bytes begin with "<!DOCTYPE html" or "<html" (any case) after optional
    // white space or a UTF-8 byte-order mark.
    static bool isHtml(const QByteArray &bytes);
    // True for a file name ending in .html or .htm.
    static bool isHtmlName(const QString &fileName);
    // Replaces the document's content with the file's bytes: RTF and HTML formatted, anything
    // else as plain text (UTF-8 when valid, else Windows-1252).
    static void loadBytes(const QByteArray &bytes, QTextDocument &document);
    // Reads the whole file into the document; true when it was formatted (RTF or HTML).
    // Throws EFOpenError ("Cannot open file %s") when it cannot be read, leaving the
    // document untouched.
    static bool load(const QString &fileName, QTextDocument &document);
    // Writes the document as RTF (as HTML to a name ending in .html or .htm) to a new file that
    // replaces the old one only when complete; throws EFCreateError ("Cannot create file %s")
    // and keeps the old file on any failure.
    static void save(const QTextDocument &document, const QString &fileName);

    // The characters of the document without formatting, each paragraph ended by CR LF
    // (a line break inside a paragraph too); empty for an empty document.
    static QString plainText(const QTextDocument &document);
    // Replaces the document's content with unformatted text; CR LF, CR and LF end
    // paragraphs, and the line end after the last paragraph makes no empty paragraph.
    static void setPlainText(QTextDocument &document, const QString &text);
};
