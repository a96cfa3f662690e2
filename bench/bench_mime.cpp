// Speed of the transfer encoders and the MIME writer, next to coreutils' base64 and
// Python's quopri on the same input. Not a test: it prints figures and a RESULT line.
#include "core/mail/EncodeBase64.h"
#include "core/mail/QuotedPrintable.h"
#include "core/mail/TempFileStream.h"
#include "core/mail/MailMessage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// A multiple of 4, so that randomBytes fills the whole array: 50,000,000 bytes are 12,500,000
// words of 32 bits.
constexpr qsizetype InputSize = 50 * 1000 * 1000;
constexpr double MB = 1000.0 * 1000.0;

// The fixed seed gives the same bytes on every run. size must be a multiple of 4, since only whole
// 32-bit words are filled and the array starts uninitialized.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
    return data;
}

// Mail-like text: words, punctuation, some "=" and letters outside ASCII, CR LF lines.
QByteArray textLike(qsizetype size, quint32 seed)
{
    // The literal is split before "e" because a hex escape takes every hex digit that follows it,
    // so \x9F and the letter would become one escape.
    static const char *const words[] = {"the", "offer", "price", "list", "Gr\xC3\xBC\xC3\x9F" "e", "K\xC3\xB6ln",
                                        "a=b", "mailing", "tomorrow,", "please", "reply.", "Lettrovia"};
    QRandomGenerator random(seed);
    QByteArray text;
    text.reserve(size + 200);
    qsizetype lineLength = 0;
    while (text.size() < size) {
        // The bound is the number of entries in words; change both together.
        const char *word = words[random.bounded(12)];
        text += word;
        lineLength += qsizetype(strlen(word));
        // The limit is drawn anew after each word, from 60 to 79, so a line of 61 may end here and
        // one of 80 always does. Lengths are bytes: the two-byte letters count twice.
        if (lineLength > 60 + random.bounded(20)) {
            text += "\r\n";
            lineLength = 0;
        } else {
            text += ' ';
            ++lineLength;
        }
    }
    // The last word or line end may overshoot. Cutting to the exact size keeps the MB/s figures
    // right, though it may split a word or a UTF-8 letter.
    text.truncate(size);
    return text;
}

// Takes the fastest run rather than the mean, since other load on the machine can only add time.
double bestSeconds(int runs, const std::function<void()> &work)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
    }
    return best;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Times the whole process, so its start and the reading of the file count too, unlike the encoders
// called in memory.
double coreutilsBase64Seconds(const QString &path)
{
    return bestSeconds(3, [&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral("base64"), {QStringLiteral("-w"), QStringLiteral("76"), path});
        process.waitForFinished(-1);
    });
}

// Python takes the time itself around encodestring, so the interpreter's start and the file
// reading stay out of the figure.
double quopriSeconds(const QString &path)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    QProcess process;
    process.start(python, {QStringLiteral("-c"),
                           QStringLiteral("import quopri, sys, time\n"
                                          "data = open(sys.argv[1], 'rb').read()\n"
                                          "best = 1e9\n"
                                          "for _ in range(3):\n"
                                          "    t = time.perf_counter(); quopri.encodestring(data); best = min(best, time.perf_counter() - t)\n"
                                          "print(best)\n"),
                           path});
    process.waitForFinished(-1);
    bool ok = false;
    const double seconds = process.readAllStandardOutput().trimmed().toDouble(&ok);
    // Output that is not a number, such as none at all, gives -1, which main prints as 0.
    return ok ? seconds : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString binaryPath = dir.filePath(QStringLiteral("random.bin"));
    const QString textPath = dir.filePath(QStringLiteral("text.txt"));
    const QByteArray binary = randomBytes(InputSize, 1);
    const QByteArray text = textLike(InputSize, 2);
    if (!writeFile(binaryPath, binary) || !writeFile(textPath, text)) {
        std::fprintf(stderr, "cannot write the inputs\n");
        return 1;
    }

    QByteArray out;
    const double base64 = bestSeconds(3, [&] {
        // Emptied inside the timed work, so each run pays for growing its output again.
        out.clear();
        AppendBase64Lines(out, binary.constData(), binary.size());
    });
    const double coreutils = coreutilsBase64Seconds(binaryPath);
    const double qp = bestSeconds(3, [&] {
        out = QByteArray();
        QuotedPrintable::EncodeToMailLines(out, text.constData(), text.size());
    });
    const double quopri = quopriSeconds(textPath);

    MailMessage message;
    message.Sender().SetAddress(QStringLiteral("anna@example.com"));
    message.Recipients().AddAddress(QStringLiteral("tom@example.org"), QStringLiteral("Tom Meier"));
    message.SetSubject(QStringLiteral("Offer"));
    message.Body() << QStringLiteral("Hello Tom,") << QStringLiteral("here is our price list.");
    auto *item = new Attachment;
    item->SetFileName(QStringLiteral("prices.pdf"));
    item->SetData(binary.left(10 * 1000 * 1000));
    message.Attachments().Add(item);
    QElapsedTimer timer;
    timer.start();
    {
        // The block puts the stream's destruction inside the measured time as well.
        TempFileStream file;
        message.WriteToStream(file);
    }
    const double firstMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    {
        TempFileStream file;
        // Same message object, new stream: only what the message itself kept from the first write
        // can make this one quicker.
        message.WriteToStream(file);
    }
    const double againMs = double(timer.nsecsElapsed()) / 1e6;

    const double mb = double(InputSize) / MB;
    std::printf("base64:  %.0f MB/s (coreutils base64 -w 76: %.0f MB/s)\n", mb / base64, mb / coreutils);
    std::printf("qp:      %.0f MB/s (python3 quopri: %.0f MB/s)\n", mb / qp, quopri > 0 ? mb / quopri : 0.0);
    std::printf("message with 10 MB attachment: %.1f ms first write, %.1f ms again (encoding kept)\n", firstMs, againMs);
    // Both ratios divide the other program's time by ours, so above 1 means faster here: 0.06 s
    // against 0.03 s prints 2.00.
    std::printf("RESULT base64_vs_coreutils=%.2f qp_vs_quopri=%.2f msg10m_ms=%.1f\n", coreutils / base64,
                quopri > 0 ? quopri / qp : 0.0, firstMs);
    return 0;
}
