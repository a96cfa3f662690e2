// Loads a 5 MB RTF file (the LibreOffice fixture's body repeated) and extracts its plain
// text; prints the throughput in MB/s of the best of five runs.
#include "editor/MailTextFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString fixture = (argc > 1 ? QString::fromLocal8Bit(argv[1])
                                      : QStringLiteral(LETTROVIA_FIXTURES_DIR "/mailtext/letter_writer.rtf"));
    QFile file(fixture);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(fixture));
        return 1;
    }
    const QByteArray source = file.readAll();
    // Header (tables) once, then the body up to the document's closing brace, repeated.
    const qsizetype bodyStart = source.indexOf("\\pard");
    const qsizetype bodyEnd = source.lastIndexOf('}');
    if (bodyStart < 0 || bodyEnd <= bodyStart) {
        std::fprintf(stderr, "unexpected fixture layout\n");
        return 1;
    }
    const QByteArray header = source.left(bodyStart);
    const QByteArray body = source.mid(bodyStart, bodyEnd - bodyStart) + "\\par\r\n";
    const qsizetype target = 5 * 1024 * 1024;
    QByteArray rtf = header;
    rtf.reserve(target + body.size() + 2);
    while (rtf.size() < target)
        rtf += body;
    rtf += '}';

    double best = 1e9;
    qsizetype characters = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        QTextDocument document;
        MailTextFile::loadBytes(rtf, document);
        characters = MailTextFile::plainText(document).size();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    const double megabytes = rtf.size() / (1024.0 * 1024.0);
    std::printf("input %.2f MB RTF (%s body x %lld), plain text %lld characters\n", megabytes,
                qPrintable(QFileInfo(fixture).fileName()), static_cast<long long>(rtf.size() / body.size()),
                static_cast<long long>(characters));
    std::printf("best of 5: %.3f s for load + plain text\n", best);
    std::printf("RESULT rtf_mbps=%.1f\n", megabytes / best);
    return 0;
}
