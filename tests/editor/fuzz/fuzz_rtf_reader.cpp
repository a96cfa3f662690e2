// libFuzzer target: the mail-text loader (RTF reader or plain-text decoder) on any bytes,
// then the writer and the reader again on what it made, and the HTML letter of the document.
#include "editor/HtmlLetter.h"
#include "editor/MailTextFile.h"
#include "editor/RtfReader.h"
#include "editor/RtfWriter.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QTextDocument document;
    RtfReader::read(bytes, document);
    const QString plain = MailTextFile::plainText(document);
    QTextDocument again;
    RtfReader::read(RtfWriter::write(document), again);
    if (MailTextFile::plainText(again) != plain)
        abort();  // the writer must keep every character the reader produced
    HtmlLetter::FromDocument(document, QStringLiteral("example.org"));
    MailTextFile::loadBytes(bytes, document);
    return 0;
}
