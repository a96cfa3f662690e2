// A recipient's 25 MB attachment written into its message: read from the open file in pieces,
// next to the same file read whole into memory first (as the common attachment is), and next to
// coreutils' base64 of the file. Peak memory is the process's high-water mark (getrusage), so
// the streamed write is measured first. Not a test: it prints figures and a RESULT line.
#include "core/run/RecipientMessage.h"
#include "core/mail/TempFileStream.h"
#include "core/mail/MailMessage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr qint64 FileSize = 25 * 1024 * 1024;

double peakMb()
{
    struct rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

Recipient recipient(const QString &file)
{
    Recipient p;
    p.Firstname = QStringLiteral("Ann");
    p.Lastname = QStringLiteral("One");
    p.Email = QStringLiteral("ann@example.com");
    p.ColumnNames = QStringList{QStringLiteral("File")};
    p.ColumnValues = QStringList{file};
    return p;
}

// Milliseconds to write the message into a temporary file, as a send does.
double writeMs(MailMessage &message, qint64 &written)
{
    QElapsedTimer timer;
    timer.start();
    TempFileStream stream;
    message.WriteToStream(stream);
    written = stream.size();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString name = QStringLiteral("statement.pdf");
    const QString path = folder.filePath(name);
    {
        // Written a megabyte at a time, so that making it leaves no mark on the peak.
        QByteArray piece(1024 * 1024, Qt::Uninitialized);
        QRandomGenerator random(7);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        for (qint64 at = 0; at < FileSize; at += piece.size()) {
            random.fillRange(reinterpret_cast<quint32 *>(piece.data()), piece.size() / 4);
            if (file.write(piece) != piece.size())
                return 1;
        }
    }
    const double base = peakMb();

    MailingJob job;
    job.Subject = QStringLiteral("Your statement");
    job.MailText = QStringLiteral("Dear %%FIRSTNAME%%,\nyour statement is attached.\n");
    job.SenderAddress = QStringLiteral("sender@example.net");
    job.AttachmentColumn = QStringLiteral("File");
    job.AttachmentFolder = folder.path();
    qint64 streamedBytes = 0;
    double streamedMs = 0;
    {
        MailMessage message;
        const RecipientMessage builder(job);
        builder.Prepare(message);
        builder.Build(message, recipient(name), QDateTime::currentDateTime(), QStringLiteral("Message-ID: <1@example.net>"));
        streamedMs = writeMs(message, streamedBytes);
    }
    const double streamedPeak = peakMb() - base;

    qint64 wholeBytes = 0;
    double wholeMs = 0;
    {
        MailMessage message;
        message.Sender().SetAddress(job.SenderAddress);
        message.Recipients().AddAddress(QStringLiteral("ann@example.com"), QStringLiteral("Ann One"));
        message.SetBodyText(job.MailText);
        QElapsedTimer timer;
        timer.start();
        message.Attachments().AddFile(path);
        wholeMs = double(timer.nsecsElapsed()) / 1e6 + writeMs(message, wholeBytes);
    }
    const double wholePeak = peakMb() - base;

    QElapsedTimer timer;
    timer.start();
    QProcess base64;
    base64.setStandardOutputFile(QProcess::nullDevice());
    base64.start(QStringLiteral("base64"), {path});
    base64.waitForFinished(-1);
    const double coreutilsMs = double(timer.nsecsElapsed()) / 1e6;

    std::printf("25 MB attachment, streamed: %.1f ms, %lld bytes written, peak memory +%.1f MB\n", streamedMs,
                static_cast<long long>(streamedBytes), streamedPeak);
    std::printf("25 MB attachment, read whole: %.1f ms, %lld bytes written, peak memory +%.1f MB\n", wholeMs,
                static_cast<long long>(wholeBytes), wholePeak);
    std::printf("coreutils base64 of the file: %.1f ms\n", coreutilsMs);
    std::printf("RESULT streamed_ms=%.1f streamed_peak_mb=%.1f whole_ms=%.1f whole_peak_mb=%.1f base64_ms=%.1f\n",
                streamedMs, streamedPeak, wholeMs, wholePeak, coreutilsMs);
    return 0;
}
