#pragma once

#include "core/run/MailingRun.h"

#include <QList>
#include <QObject>

// The outcomes of a run as it reports them, in that order: the run itself keeps none.
class OutcomeRecorder
{
public:
    explicit OutcomeRecorder(MailingRun &run)
    {
        QObject::connect(&run, &MailingRun::recipientDone, &run,
                         [this](const RecipientOutcome &outcome, const MailingStanding &) { m_outcomes << outcome; });
    }
    const QList<RecipientOutcome> &outcomes() const { return m_outcomes; }

private:
    QList<RecipientOutcome> m_outcomes;
};
