#pragma once

#include "core/run/MailingRun.h"
#include "core/run/MailingSetup.h"
#include "core/run/RecipientMessage.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class MailMessage;
class SmtpClient;

// One recipient's message, built exactly as the mailing run builds it, for a look before the run
// and for a test mail to another address: only the envelope differs, the bytes are the run's.
class TestMail
{
public:
    // job outlives the test mail; each test mail goes through a client of its own in the thread
    // that sends it, configured from the job's server and tuning, its password from seams.Password.
    TestMail(const MailingJob &job, MailingRunSeams seams, const SmtpTuning &tuning = {});

    // Builds person's message into message as the run would now and returns its bytes as they
    // go on the wire. The builder's errors (a missing personal attachment, ...) reach the caller.
    QByteArray Build(MailMessage &message, const Recipient &person);
    // Builds person's message anew (its own Date and Message-ID, the multipart boundaries of the
    // last Build), sends it to address alone with the server settings of the job, logs the test
    // mail and returns the bytes sent. A failure is logged and rethrown; an address that is no
    // mailbox is refused before connecting.
    QByteArray Send(MailMessage &message, const Recipient &person, const QString &address);

    // "     Test mail for "Ann One: ann@example.com" sent to: me@example.net".
    static QString SentLine(const Recipient &person, const QString &address);
    // "     Error sending test mail for "Ann One: ann@example.com" to: me@example.net".
    static QString ErrorLine(const Recipient &person, const QString &address);

private:
    void Log(const QString &line) const;
    QByteArray BuildAt(MailMessage &message, const Recipient &person);

    // The boundaries the last Build drew: every later write of that message draws them again,
    // so that the source shown and the mail sent differ in their stamps alone.
    struct Boundaries
    {
        QList<QByteArray> drawn;
        int next = 0;
    };

    const MailingJob &m_job;
    SmtpTuning m_tuning;
    MailingRunSeams m_seams;
    RecipientMessage m_builder;
    QString m_hostName;
    std::shared_ptr<Boundaries> m_boundaries = std::make_shared<Boundaries>();
};
