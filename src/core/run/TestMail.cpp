/*
 * Builds one recipient's message through the run's own RecipientMessage and, on request, mails it
 * to an address given by the caller. Build and Send both end in BuildAt, which stamps the message
 * with time and Message-ID, fills it and turns it into wire bytes. The two share a record of
 * multipart boundaries: Build empties it and installs a generator that fills it, and later writes
 * replay it from the start. Build therefore comes before Send for the same message, because only
 * Build installs that generator.
 */
#include "core/run/TestMail.h"

#include "core/run/MessageStamp.h"
#include "core/mail/EMessageError.h"
#include "core/mail/MailboxSyntax.h"
#include "core/mail/MailMessage.h"
#include "core/mail/MimeWriter.h"
#include "core/smtp/SmtpClient.h"

#include <QHostInfo>

TestMail::TestMail(const MailingJob &job, MailingRunSeams seams, const SmtpTuning &tuning)
    : m_job(job), m_tuning(tuning), m_seams(std::move(seams)), m_builder(job), m_hostName(QHostInfo::localHostName())
{
}

QByteArray TestMail::Build(MailMessage &message, const Recipient &person)
{
    m_boundaries->drawn.clear();
    m_boundaries->next = 0;
    // The lambda holds its own share of the record, so it stays valid for as long as the message
    // keeps the generator. If the first write draws two boundaries, the next one gets the same two
    // after a rewind, and only a third request would draw a new one.
    message.SetBoundaryGenerator([boundaries = m_boundaries] {
        if (boundaries->next < boundaries->drawn.size())
            return boundaries->drawn.at(boundaries->next++);
        boundaries->drawn << MimeWriter::NewBoundary();
        return boundaries->drawn.at(boundaries->next++);
    });
    return BuildAt(message, person);
}

QByteArray TestMail::BuildAt(MailMessage &message, const Recipient &person)
{
    m_boundaries->next = 0;
    const QDateTime now = m_seams.Clock ? m_seams.Clock() : QDateTime::currentDateTime();
    m_builder.Prepare(message);
    // Read after Prepare, so that the Message-ID is made from the sender the message holds at that
    // point.
    const QString sender = message.Sender().Address();
    const QString idLine = m_seams.MessageId ? m_seams.MessageId(sender) : MessageStamp::messageIdHeader(sender, m_hostName);
    m_builder.Build(message, person, now, idLine);
    const QByteArray wire = RecipientMessage::WireBytes(message);
    // WireBytes has used up the recorded boundaries; the rewind lets the client's own write in
    // Send start at the first one again and match the bytes returned here.
    m_boundaries->next = 0;
    return wire;
}

QByteArray TestMail::Send(MailMessage &message, const Recipient &person, const QString &address)
{
    QByteArray wire;
    try {
        const QString wireAddress = MailboxSyntax::withAsciiDomain(address);
        // The check looks at the form with the ASCII domain, which is also what the envelope gets;
        // the error text and the log lines keep the address as it was given.
        if (!MailboxSyntax::isMailbox(wireAddress) && !MailboxSyntax::isInternationalMailbox(wireAddress))
            throw EMessageError(QStringLiteral("Not a mail address: %1").arg(address));
        wire = BuildAt(message, person);
        // A client of the calling thread, whose waits run that thread's events.
        SmtpClient client;
        client.SetDefaultPort(m_tuning.DefaultPort);
        client.SetTimeOut(m_tuning.TimeOut);
        client.SetTraceFile(m_tuning.TraceFile);
        client.SetServer(m_job.Server);
        client.SetSecurity(m_job.Security);
        client.SetUsername(m_job.Username);
        if (m_seams.Password)
            client.OnPassword = m_seams.Password;
        client.SetCurrentMessage(&message);
        // The envelope names this address alone, whatever recipient the message's own headers
        // show.
        client.SetEnvelopeRecipients({wireAddress});
        client.Send();
    } catch (const Exception &e) {
        // Errors of the address check, the build and the sending all end here, so each leaves the
        // same two log lines before the caller sees it.
        Log(ErrorLine(person, address));
        Log(MailingRun::ReasonLine(e.message()));
        throw;
    }
    Log(SentLine(person, address));
    return wire;
}

QString TestMail::SentLine(const Recipient &person, const QString &address)
{
    return QStringLiteral("     Test mail for ") + person.Quoted() + QStringLiteral(" sent to: ") + address;
}

QString TestMail::ErrorLine(const Recipient &person, const QString &address)
{
    return QStringLiteral("     Error sending test mail for ") + person.Quoted() + QStringLiteral(" to: ") + address;
}

void TestMail::Log(const QString &line) const
{
    if (m_seams.Log)
        m_seams.Log(line);
}
