/*
 * Examines a job before it is sent and lists what was found, each entry with a state, a text and,
 * where something can be changed, the place to change it. sampleSize builds the first recipient's
 * message to measure it, and its result is meant for check, which adds the findings in a fixed
 * order. blocks then tells whether one of them stops the run, and text turns the list into lines
 * to show. Only a signing key that cannot be loaded is Blocking; the other problems are warnings.
 */
#include "core/run/SenderChecklist.h"

#include "core/run/MessageStamp.h"
#include "core/letter/Placeholders.h"
#include "core/run/RecipientMessage.h"
#include "core/mail/DkimSigner.h"
#include "core/mail/ListUnsubscribe.h"
#include "core/mail/MailboxSyntax.h"
#include "core/mail/MailMessage.h"

#include <QCoreApplication>
#include <QLocale>

namespace SenderChecklist {

namespace {

// Only marked for translation here and translated at each use: this constant is set up before a
// translator can be installed.
const char *const SigningPage = QT_TRANSLATE_NOOP("SenderChecklist", "Configuration, Signing page");

QString domainOf(const QString &address)
{
    // The domain is brought to its ASCII form so that an international name can be compared with
    // the signer's domain.
    const QString ascii = MailboxSyntax::withAsciiDomain(address);
    return ascii.mid(ascii.lastIndexOf(QLatin1Char('@')) + 1).toLower();
}

// Relaxed alignment (DMARC): the same domain, or one within the other.
bool aligned(const QString &a, const QString &b)
{
    // The added dot makes the match end at a label: mail.example.org belongs to example.org, but
    // badexample.org does not.
    return a == b || a.endsWith(QLatin1Char('.') + b) || b.endsWith(QLatin1Char('.') + a);
}

QString sizeText(qint64 bytes)
{
    // The traditional format counts in steps of 1024 but writes kB and MB, so 1572864 bytes read
    // as 1.5 MB, with the decimal sign of the system's locale.
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

void checkSigning(const MailingJob &job, QList<SenderCheck> &checks)
{
    // Unsigned messages can still be sent, hence a warning; there is no key or domain to look at
    // after that.
    if (!job.Dkim.Wanted()) {
        checks.append({SenderCheck::State::Warning, QCoreApplication::translate("SenderChecklist", "The messages are not signed (DKIM)"), QCoreApplication::translate("SenderChecklist", SigningPage)});
        return;
    }
    std::shared_ptr<DkimSigner> signer;
    try {
        // The key is really loaded, with the same call RecipientMessage::Signer makes. What fails
        // here would make Prepare throw as well, which is why the finding is Blocking.
        signer = DkimSigner::Load(job.Dkim.Domain, job.Dkim.Selector, job.Dkim.KeyFile);
    } catch (const EDkimError &e) {
        checks.append({SenderCheck::State::Blocking, e.message(), QCoreApplication::translate("SenderChecklist", SigningPage)});
        return;
    }
    // An exposed key file still signs, so this warning is added and the domain check goes on: one
    // key can give two findings.
    const QString exposure = DkimSigner::KeyFileExposure(job.Dkim.KeyFile);
    if (!exposure.isEmpty())
        checks.append({SenderCheck::State::Warning, exposure, QCoreApplication::translate("SenderChecklist", SigningPage)});
    const QString signing = QString::fromLatin1(signer->Domain());
    const QString sender = domainOf(job.SenderAddress);
    if (aligned(signing, sender))
        checks.append({SenderCheck::State::Ok, QCoreApplication::translate("SenderChecklist", "Signed for %1, the sender's domain").arg(signing), QString()});
    else
        checks.append({SenderCheck::State::Warning,
                       QCoreApplication::translate("SenderChecklist", "Signed for %1, but the sender's domain is %2: receivers that check DMARC do not count the signature")
                           .arg(signing, sender),
                       QCoreApplication::translate("SenderChecklist", "sender address on the EMail page, DKIM domain on the Signing page")});
}

void checkUnsubscribe(const MailingJob &job, QList<SenderCheck> &checks)
{
    QStringList lines;
    try {
        // Only the form of the header lines matters here, so short sample names and a null date
        // fill the placeholders.
        lines = ListUnsubscribe::headerLines(PlaceholderValues(QDateTime(), QStringLiteral("x"), QStringLiteral("x")).expand(job.ListUnsubscribe));
    } catch (const Exception &e) {
        checks.append({SenderCheck::State::Warning, e.message(), QCoreApplication::translate("SenderChecklist", "Configuration, Mailing page, List-Unsubscribe")});
        return;
    }
    // The List-Unsubscribe-Post line is what announces one-click unsubscribing to receivers, so
    // its presence decides and the address itself is not examined again.
    const bool oneClick = !lines.filter(QStringLiteral("List-Unsubscribe-Post:")).isEmpty();
    const int count = int(job.Recipients.size());
    // One-click is fine for a run of any size. Without it the number of recipients decides between
    // a warning and a mere remark, and the remark tells a job with no List-Unsubscribe at all from
    // one that only lacks the https: address.
    if (oneClick)
        checks.append({SenderCheck::State::Ok, QCoreApplication::translate("SenderChecklist", "One-click unsubscribe (List-Unsubscribe)"), QString()});
    else if (count > BulkRecipients)
        checks.append({SenderCheck::State::Warning,
                       QCoreApplication::translate("SenderChecklist", "%1 recipients, but no one-click unsubscribe: large receivers expect List-Unsubscribe with an https: address from %2 recipients on")
                           .arg(QLocale::system().toString(count), QLocale::system().toString(BulkRecipients)),
                       QCoreApplication::translate("SenderChecklist", "Configuration, Mailing page, List-Unsubscribe")});
    else
        checks.append({SenderCheck::State::Ok,
                       lines.isEmpty() ? QCoreApplication::translate("SenderChecklist", "No List-Unsubscribe (expected from %1 recipients on)").arg(QLocale::system().toString(BulkRecipients))
                                       : QCoreApplication::translate("SenderChecklist", "List-Unsubscribe without one-click (an https: address adds it)"),
                       QString()});
}

} // namespace

QList<SenderCheck> check(const MailingJob &job, qint64 messageSize, const QString &bounceAddress)
{
    QList<SenderCheck> checks;
    // The order of these steps is the order of the entries in the list, which text keeps.
    checkSigning(job, checks);
    checkUnsubscribe(job, checks);
    if (job.MailText.trimmed().isEmpty())
        checks.append({SenderCheck::State::Warning, QCoreApplication::translate("SenderChecklist", "The message has no plain text"), QCoreApplication::translate("SenderChecklist", "the mail text")});
    else
        checks.append({SenderCheck::State::Ok,
                       job.MailHtml.isEmpty() ? QCoreApplication::translate("SenderChecklist", "Plain text") : QCoreApplication::translate("SenderChecklist", "Plain text with its HTML alternative"), QString()});
    // A negative size, as sampleSize returns when it has no message to measure, matches neither
    // branch, so the list then says nothing about the size.
    if (messageSize > LargeMessage)
        checks.append({SenderCheck::State::Warning,
                       QCoreApplication::translate("SenderChecklist", "A message is %1: many servers refuse messages over %2").arg(sizeText(messageSize), sizeText(LargeMessage)),
                       QCoreApplication::translate("SenderChecklist", "the attachment")});
    else if (messageSize >= 0)
        checks.append({SenderCheck::State::Ok, QCoreApplication::translate("SenderChecklist", "Message size %1").arg(sizeText(messageSize)), QString()});
    if (bounceAddress.trimmed().isEmpty())
        checks.append({SenderCheck::State::Warning,
                       QCoreApplication::translate("SenderChecklist", "No bounce address: bounces come back to the sender address %1").arg(job.SenderAddress),
                       QCoreApplication::translate("SenderChecklist", "the bounce address (BounceAddress in the settings file)")});
    else
        checks.append({SenderCheck::State::Ok, QCoreApplication::translate("SenderChecklist", "Bounces go to %1").arg(bounceAddress.trimmed()), QString()});
    return checks;
}

// Measures the first recipient's message only; those with a larger personal attachment get a
// larger one.
qint64 sampleSize(const MailingJob &job)
{
    if (job.Recipients.isEmpty())
        return -1;
    try {
        // PrepareText is not called, as preparing the texts pays off only over many recipients;
        // Build expands them directly.
        RecipientMessage builder(job);
        MailMessage message;
        builder.Prepare(message);
        const QDateTime now = QDateTime::currentDateTime();
        // The message is dropped after measuring, so the host name in its Message-ID matters only
        // for its length.
        builder.Build(message, job.Recipients.first(), now, MessageStamp::messageIdHeader(job.SenderAddress, QStringLiteral("localhost")));
        // The size is that of the data as sent, encoding included, so an attachment counts for
        // more than its size on disk.
        return RecipientMessage::WireBytes(message).size();
    } catch (const Exception &) {
        // The run itself reports what keeps the message from being built.
        return -1;
    }
}

bool blocks(const QList<SenderCheck> &checks)
{
    // Warnings do not block, and an empty list gives false.
    return std::any_of(checks.cbegin(), checks.cend(), [](const SenderCheck &c) { return c.Result == SenderCheck::State::Blocking; });
}

QString text(const QList<SenderCheck> &checks)
{
    QStringList lines;
    for (const SenderCheck &c : checks) {
        // The marks are a check mark, a warning sign and a ballot cross, written as escapes so
        // that the encoding of the source does not matter.
        const QString mark = c.Result == SenderCheck::State::Ok        ? QStringLiteral("\u2713 ")
                             : c.Result == SenderCheck::State::Warning ? QStringLiteral("\u26a0 ")
                                                                       : QStringLiteral("\u2717 ");
        // Where is empty for findings that need no change, and the brackets are then left out. A
        // warning reads like "⚠ The message has no plain text (the mail text)".
        lines << mark + c.Text + (c.Where.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(c.Where));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace SenderChecklist
