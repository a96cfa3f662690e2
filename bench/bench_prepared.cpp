// A run's common attachment (25 MB) in the message drafts of 16 connections and the run's own
// thread: drafts copied from the prepared message, which holds the encoded attachment, against
// drafts copied before it was encoded, each encoding it at its first message. Each way runs in
// a child process of its own so that its peak memory is its own. Not a test: it prints figures
// and a RESULT line.
#include "core/run/MailingRun.h"
#include "core/run/RecipientMessage.h"
#include "core/mail/MailMessage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr qint64 FileSize = 25 * 1024 * 1024;
constexpr int Drafts = 17;

double peakMb()
{
    struct rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// One message on each draft; prints "<ms> <peak MB>".
int child(const QString &file, bool shared)
{
    MailingJob job;
    job.Subject = QStringLiteral("Prices for %%FIRSTNAME%%");
    job.MailText = QStringLiteral("Dear %%FIRSTNAME%% %%NAME%%,\nthe prices are attached.\n");
    job.SenderName = QStringLiteral("Bench");
    job.SenderAddress = QStringLiteral("bench@example.net");
    job.Attachment = file;
    const RecipientMessage builder(job);
    QElapsedTimer timer;
    timer.start();
    MailMessage prepared;
    std::vector<std::unique_ptr<MailMessage>> drafts;
    if (shared) {
        builder.Prepare(prepared);
    } else {
        // As before: the drafts copied the attachment before anything encoded it.
        prepared.Sender().SetName(job.SenderName);
        prepared.Sender().SetAddress(job.SenderAddress);
        prepared.Attachments().AddFile(job.Attachment);
    }
    for (int i = 0; i < Drafts; ++i)
        drafts.push_back(RecipientMessage::Draft(prepared));
    Recipient person;
    person.Firstname = QStringLiteral("Tom");
    person.Lastname = QStringLiteral("Smith");
    person.Email = QStringLiteral("tom@example.net");
    qint64 bytes = 0;
    for (const std::unique_ptr<MailMessage> &draft : drafts) {
        builder.Build(*draft, person, QDateTime::currentDateTime(), QStringLiteral("Message-ID: <1@example.net>"));
        bytes += RecipientMessage::WireBytes(*draft).size();
    }
    std::printf("%.1f %.1f %lld\n", double(timer.nsecsElapsed()) / 1e6, peakMb(), bytes);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--child"))
        return child(args.at(2), args.at(3) == QLatin1String("shared"));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prices.pdf"));
    {
        QFile out(file);
        QByteArray data(FileSize, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(data.data()), FileSize / 4);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    double figures[2][2] = {};
    for (const bool shared : {false, true}) {
        QProcess process;
        process.start(app.applicationFilePath(), {QStringLiteral("--child"), file, shared ? QStringLiteral("shared") : QStringLiteral("each")});
        if (!process.waitForFinished(300000) || process.exitCode() != 0) {
            std::fprintf(stderr, "child failed: %s\n", process.readAllStandardError().constData());
            return 1;
        }
        const QList<QByteArray> words = process.readAllStandardOutput().trimmed().split(' ');
        figures[shared][0] = words.value(0).toDouble();
        figures[shared][1] = words.value(1).toDouble();
        std::printf("%-28s %8.1f ms  peak %7.1f MB  (%s bytes written)\n",
                    shared ? "encoded once, bytes shared:" : "encoded once per draft:", figures[shared][0],
                    figures[shared][1], words.value(2).constData());
    }
    std::printf("RESULT drafts=%d ms_each=%.1f ms_shared=%.1f peak_mb_each=%.1f peak_mb_shared=%.1f\n", Drafts,
                figures[0][0], figures[1][0], figures[0][1], figures[1][1]);
    return 0;
}
