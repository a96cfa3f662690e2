// RTF reading on a 5 MB file (the LibreOffice fixture's body repeated), next to unrtf on the
// same file, and the time to open that file in the mail text editor until it is laid out.
// Interleaved rounds, medians. Not a test: it prints figures and a RESULT line.
//   rtf_mbps      MB/s of Lettrovia's load + plain text
//   rtf_vs_unrtf  unrtf --text (whole process) time / Lettrovia's time; above 1 is faster
//   editor_open_ms  File > Open in the editor until the document is laid out and painted
#include "core/rtf/MailTextFile.h"
#include "gui/editor/MailTextEditor.h"
#include "gui/platform/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Rounds = 7;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Header (tables) once, then the body up to the document's closing brace, repeated to 5 MB.
QByteArray fiveMegabytesOf(const QByteArray &source, qsizetype *bodyCopies)
{
    const qsizetype bodyStart = source.indexOf("\\pard");
    const qsizetype bodyEnd = source.lastIndexOf('}');
    if (bodyStart < 0 || bodyEnd <= bodyStart)
        return QByteArray();
    const QByteArray header = source.left(bodyStart);
    const QByteArray body = source.mid(bodyStart, bodyEnd - bodyStart) + "\\par\r\n";
    const qsizetype target = 5 * 1024 * 1024;
    QByteArray rtf = header;
    rtf.reserve(target + body.size() + 2);
    while (rtf.size() < target)
        rtf += body;
    rtf += '}';
    *bodyCopies = rtf.size() / body.size();
    return rtf;
}

// Lettrovia: the file read into a document and its plain text taken; returns characters.
qsizetype lettroviaRead(const QString &path)
{
    QTextDocument document;
    MailTextFile::load(path, document);
    return MailTextFile::plainText(document).size();
}

// unrtf as a user runs it: the whole process, its text read from the pipe.
qsizetype unrtfRead(const QString &unrtf, const QString &path)
{
    // unrtf writes the document's pictures into its working folder.
    QTemporaryDir pictures;
    QProcess process;
    process.setWorkingDirectory(pictures.path());
    process.start(unrtf, {QStringLiteral("--text"), path});
    QByteArray out;
    while (process.waitForReadyRead(-1))
        out += process.readAllStandardOutput();
    process.waitForFinished(-1);
    out += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return out.size();
}

// File > Open in a shown editor until the whole document is laid out and the view painted.
double editorOpenMs(const QString &path)
{
    MailTextEditor editor;
    editor.TakeOver(QString(), QString());
    editor.show();
    QApplication::processEvents();
    MailTextEditor::setDialogRunnerForTesting([&path](QFileDialog &) { return path; });
    QElapsedTimer timer;
    timer.start();
    editor.actOpen->trigger();
    // size() finishes the layout at the view's width; then the view paints.
    editor.memMail->document()->size();
    editor.memMail->viewport()->repaint();
    QApplication::processEvents();
    const double ms = msSince(timer);
    MailTextEditor::setDialogRunnerForTesting(nullptr);
    if (editor.TextFileName() != path)
        return -1;
    editor.hide();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MessageBox::setTestMode(true);  // a failure shows up as a figure below 0, never a box
    const QString fixture = (argc > 1 ? QString::fromLocal8Bit(argv[1])
                                      : QStringLiteral(LETTROVIA_FIXTURES_DIR "/mailtext/letter_writer.rtf"));
    QFile file(fixture);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(fixture));
        return 1;
    }
    qsizetype copies = 0;
    const QByteArray rtf = fiveMegabytesOf(file.readAll(), &copies);
    if (rtf.isEmpty()) {
        std::fprintf(stderr, "unexpected fixture layout\n");
        return 1;
    }
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty()) {
        std::fprintf(stderr, "unrtf not found (Debian package unrtf)\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("five_megabytes.rtf"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(rtf) != rtf.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    out.close();

    std::vector<double> ours, theirs, editor;
    qsizetype characters = 0;
    qsizetype unrtfBytes = 0;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        characters = lettroviaRead(path);
        ours.push_back(msSince(timer));
        timer.restart();
        unrtfBytes = unrtfRead(unrtf, path);
        theirs.push_back(msSince(timer));
        if (unrtfBytes < 0) {
            std::fprintf(stderr, "unrtf failed\n");
            return 1;
        }
        const double opened = editorOpenMs(path);
        if (opened < 0) {
            std::fprintf(stderr, "the editor did not open %s\n", qPrintable(path));
            return 1;
        }
        editor.push_back(opened);
    }

    const double megabytes = rtf.size() / (1024.0 * 1024.0);
    const double oursMs = median(ours);
    const double theirsMs = median(theirs);
    const double editorMs = median(editor);
    std::printf("input %.2f MB RTF (%s body x %lld), plain text %lld characters, unrtf text %lld bytes\n", megabytes,
                qPrintable(QFileInfo(fixture).fileName()), static_cast<long long>(copies),
                static_cast<long long>(characters), static_cast<long long>(unrtfBytes));
    std::printf("median of %d interleaved rounds: Lettrovia load + plain text %.1f ms, unrtf --text %.1f ms, "
                "editor open until laid out %.1f ms\n",
                Rounds, oursMs, theirsMs, editorMs);
    std::printf("RESULT rtf_mbps=%.1f rtf_vs_unrtf=%.2f editor_open_ms=%.1f\n", megabytes / (oursMs / 1000.0),
                theirsMs / oursMs, editorMs);
    return 0;
}
