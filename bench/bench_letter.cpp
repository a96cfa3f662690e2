// Building a mailing's messages: the whole text filled in and encoded per recipient, against the
// text prepared once for the run (its own lines encoded ahead, only the lines with values encoded
// per recipient). Two letters: bench_delivery's (values in 20 of its 26 lines; its subject and
// names too), and one of the same size whose values stand in its greeting only. Interleaved
// rounds, medians; both ways must give the same bytes. Not a test: it prints figures and a
// RESULT line.
#include "core/letter/LocalClock.h"
#include "core/run/MailingRun.h"
#include "core/run/RecipientMessage.h"
#include "core/mail/MailMessage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

MailingJob benchJob(bool greetingOnly)
{
    MailingJob job;
    job.Subject = QStringLiteral("Offer for %%NAME%%");
    if (greetingOnly)
        job.MailText = QStringLiteral("Dear %%FIRSTNAME%% %%NAME%%,\n\n");
    for (int i = greetingOnly ? 1 : 0; i < 20; ++i)
        job.MailText += greetingOnly ? QStringLiteral("this is line %1 of the offer, the same for every one of the recipients.\n").arg(i)
                                     : QStringLiteral("Dear %%FIRSTNAME%% %%NAME%%, this is line %1 of the offer of %%DATE%% %%TIME%%.\n").arg(i);
    for (int i = 0; i < 6; ++i)
        job.MailText += QString(60, u'x') + u'\n';
    job.SenderName = QStringLiteral("Bench Sender");
    job.SenderAddress = QStringLiteral("sender@example.net");
    return job;
}

Recipient person(int i)
{
    Recipient person;
    person.Firstname = QStringLiteral("Jürgen%1").arg(i);
    person.Lastname = QStringLiteral("Müller%1").arg(i);
    person.Email = QStringLiteral("r%1@example.com").arg(i);
    return person;
}

// Builds count messages; µs per message. wire: the bytes of the last one.
double buildAll(const RecipientMessage &builder, MailMessage &message, const std::vector<Recipient> &people,
                const QDateTime &when, QByteArray &wire)
{
    QElapsedTimer timer;
    timer.start();
    for (const Recipient &one : people) {
        builder.Build(message, one, when, QStringLiteral("Message-ID: <1@example.net>"));
        wire.clear();
        QBuffer text(&wire);
        text.open(QIODevice::WriteOnly);
        message.WriteToStream(text);
    }
    return double(timer.nsecsElapsed()) / 1000.0 / double(people.size());
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures
{
    double Full = 0;
    double Prepared = 0;
};

// The rounds of one letter; false when the two ways gave other bytes.
bool measure(bool greetingOnly, const std::vector<Recipient> &people, int rounds, Figures &figures)
{
    const MailingJob job = benchJob(greetingOnly);
    // As a run reads it: with the zone's offset, so that no message asks the zone file.
    const QDateTime when = LocalClock().Now();
    RecipientMessage full(job);
    RecipientMessage prepared(job);
    prepared.PrepareText(people.front());
    MailMessage fullMessage;
    MailMessage preparedMessage;
    full.Prepare(fullMessage);
    prepared.Prepare(preparedMessage);

    std::vector<double> fullTimes;
    std::vector<double> preparedTimes;
    for (int round = 0; round < rounds; ++round) {
        QByteArray fullWire;
        QByteArray preparedWire;
        fullTimes.push_back(buildAll(full, fullMessage, people, when, fullWire));
        preparedTimes.push_back(buildAll(prepared, preparedMessage, people, when, preparedWire));
        if (fullWire != preparedWire) {
            std::fprintf(stderr, "the prepared text gave other bytes\n");
            return false;
        }
        std::printf("%s, round %d: %.2f us whole text, %.2f us prepared (%lld bytes)\n",
                    greetingOnly ? "values in the greeting" : "bench_delivery's letter", round + 1, fullTimes.back(),
                    preparedTimes.back(), static_cast<long long>(fullWire.size()));
    }
    figures.Full = median(fullTimes);
    figures.Prepared = median(preparedTimes);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
    std::vector<Recipient> people;
    for (int i = 0; i < count; ++i)
        people.push_back(person(i));
    Figures delivery;
    Figures greeting;
    if (!measure(false, people, rounds, delivery) || !measure(true, people, rounds, greeting))
        return 1;
    std::printf("RESULT build_us_full=%.2f build_us_prepared=%.2f greeting_us_full=%.2f greeting_us_prepared=%.2f\n",
                delivery.Full, delivery.Prepared, greeting.Full, greeting.Prepared);
    return 0;
}
