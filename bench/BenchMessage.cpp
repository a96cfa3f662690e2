/*
 * Fills the mail message that benchmarks send and reads the CPU time they are measured by.
 */
#include "BenchMessage.h"

#include "core/mail/MailMessage.h"

#include <QStringList>

#include <sys/resource.h>

void fillMessage(MailMessage &message, int size)
{
    message.Sender().SetAddress(QStringLiteral("sender@example.org"));
    message.Recipients().Clear();
    message.Recipients().AddAddress(QStringLiteral("to@example.org"), QStringLiteral("Recipient"));
    message.SetSubject(QStringLiteral("Benchmark"));
    QStringList body;
    // Steps of 72 round up: a size of 100 gives two lines, and a size of zero or less gives an
    // empty body.
    for (int written = 0; written < size; written += 72)
        body << QStringLiteral("Dear reader, this is a line of a mail merge benchmark message text...");
    message.SetBody(body);
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
