// libFuzzer target: the mail-text loader (RTF reader or plain-text decoder) on any bytes,
// then the writer and the reader again on what it made, and the HTML letter of the document,
// which must hold nothing but the writer's own markup and styles (HtmlShape).
#include "HtmlShape.h"
#include "core/rtf/HtmlLetter.h"
#include "core/rtf/MailTextFile.h"
#include "core/rtf/RtfReader.h"
#include "core/rtf/RtfWriter.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdio>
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
    const QString problem = HtmlShape::problem(HtmlLetter::FromDocument(document, QStringLiteral("example.org")).Html,
                                               QStringLiteral("example.org"));
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "HTML letter: %s\n", qPrintable(problem));
        abort();  // markup, a style or a reference that the document did not hold as formatting
    }
    MailTextFile::loadBytes(bytes, document);
    return 0;
}
