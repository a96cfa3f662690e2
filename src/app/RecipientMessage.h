#pragma once

#include "TEmailListe.h"

#include <QDateTime>

struct MailingJob;
class TmsMessage;

// Fills message with what one recipient gets of the job: the address, the subject, the mail
// text with its placeholders filled in and, when the job has one, the HTML form with the same
// values HTML-escaped plus its pictures. Date and Message-ID are left to the caller. Shared by
// the mailing run and anything that shows a recipient's message before it is sent.
void FillRecipientMessage(TmsMessage &message, const MailingJob &job, const TPerson &person, const QDateTime &when);
