#pragma once

#include "MailingRun.h"
#include "RecipientMessage.h"

#include <QByteArray>
#include <QString>

class TmsMessage;
class TmsSMTP;

// One recipient's message, built exactly as the mailing run builds it, for a look before the run
// and for a test mail to another address: only the envelope differs, the bytes are the run's.
class TestMail
{
public:
    // job and client outlive the test mail.
    TestMail(const MailingJob &job, TmsSMTP &client, MailingRunSeams seams);

    // Builds person's message into message as the run would now and returns its bytes as they
    // go on the wire. The builder's errors (a missing personal attachment, ...) reach the caller.
    QByteArray Build(TmsMessage &message, const TPerson &person);
    // Sends message, as Build left it, to address alone, with the server settings of the job, and
    // logs the test mail. A failure is logged and rethrown; an address that is no mailbox is
    // refused before connecting.
    void Send(TmsMessage &message, const TPerson &person, const QString &address);

    // "     Test mail for "Ann One: ann@example.com" sent to: me@example.net".
    static QString SentLine(const TPerson &person, const QString &address);
    // "     Error sending test mail for "Ann One: ann@example.com" to: me@example.net".
    static QString ErrorLine(const TPerson &person, const QString &address);

private:
    void Log(const QString &line) const;

    const MailingJob &m_job;
    TmsSMTP &m_client;
    MailingRunSeams m_seams;
    RecipientMessage m_builder;
    QString m_hostName;
};
