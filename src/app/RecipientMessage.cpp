/*
 * Turns a job and a person into a message, overwriting what the previous recipient left, so one
 * message object can serve many recipients.
 */
#include "RecipientMessage.h"

#include "MailingRun.h"
#include "Placeholders.h"
#include "mail/TmsMessage.h"

void FillRecipientMessage(TmsMessage &message, const MailingJob &job, const TPerson &person, const QDateTime &when)
{
    // Without this, addresses would pile up from one recipient to the next.
    message.Recipients().Clear();
    message.Recipients().AddAddress(person.Email, person.Firstname + QLatin1Char(' ') + person.Lastname);
    message.SetSubject(job.Subject);
    message.SetBodyText(PersonalisedText(job.MailText, person.Firstname, person.Lastname, when));
    if (job.MailHtml.isEmpty()) {
        // Removes HTML and pictures left from an earlier use of the message.
        message.SetHtmlBody(QString());
        message.SetRelatedParts({});
        return;
    }
    // A name like "<b>Tom & Co</b>" is text in the HTML too, never markup.
    message.SetHtmlBody(PersonalisedText(job.MailHtml, person.Firstname.toHtmlEscaped(),
                                         person.Lastname.toHtmlEscaped(), when));
    message.SetRelatedParts(job.MailPictures);
}
