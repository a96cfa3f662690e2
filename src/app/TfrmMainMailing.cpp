#include "TfrmMain.h"

#include "MessageStamp.h"
#include "Placeholders.h"
#include "RepaintLimiter.h"
#include "TfrmProgress.h"
#include "log/TfrmLog.h"
#include "editor/MailTextFile.h"
#include "mail/TmsMessage.h"
#include "platform/FileNameBox.h"
#include "platform/HourGlass.h"
#include "platform/MessageBox.h"
#include "smtp/TmsSMTP.h"

#include <QApplication>
#include <QFileInfo>
#include <QHostInfo>
#include <QLocale>

#include <optional>

namespace {

// Re-enables the window, restores the cursor and hides the progress dialog however the run ends.
class RunGuard
{
public:
    explicit RunGuard(TfrmMain *window) : m_window(window) {}
    ~RunGuard()
    {
        m_hourGlass.reset();
        m_window->setRunning(false);
        m_window->btnSend->setEnabled(true);
        if (frmProgress) {
            frmProgress->OnCancel = nullptr;
            frmProgress->hide();
        }
    }
    void busy() { m_hourGlass.emplace(); }
    void idle() { m_hourGlass.reset(); }

private:
    TfrmMain *m_window;
    std::optional<HourGlass> m_hourGlass;
};

QString openingStamp(const QDateTime &now)
{
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // The long time without the zone name that Qt's long format adds.
    timeFormat.remove(QLatin1Char('t'));
    return QStringLiteral("###### ") + locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(now.time(), timeFormat.trimmed()) + QStringLiteral(" ######");
}

QString quotedRecipient(const TPerson &p)
{
    return QLatin1Char('"') + p.Firstname + QLatin1Char(' ') + p.Lastname + QStringLiteral(": ") + p.Email
           + QLatin1Char('"');
}

} // namespace

void TfrmMain::btnSendClick()
{
    RunGuard guard(this);
    if (MessageBox::confirm(QStringLiteral("Start mailing?")) != MessageBox::Answer::Yes)
        return;

    btnSend->setEnabled(false);
    setRunning(true);
    guard.busy();

    frmProgress->pb->setValue(0);
    frmProgress->pb->setMaximum(lbxResult->count());
    bool canceled = false;
    frmProgress->OnCancel = [this, &canceled] {
        canceled = true;
        msSMTP->Cancel();
    };
    frmProgress->show();
    QCoreApplication::processEvents();

    AddLogLine(openingStamp(QDateTime::currentDateTime()));
    AddLogLine(QStringLiteral("  Trying to Execute ..."));
    AddLogLine(QStringLiteral("     Subject: \"") + cbSubject->currentText() + QLatin1Char('"'));
    AddLogLine(QStringLiteral("     SQL: \"") + cbSql->currentText() + QLatin1Char('"'));

    msMessage->Attachments().Clear();
    const QString attachment = edAttachmentName->fileName();
    if (!attachment.isEmpty()) {
        if (!QFileInfo::exists(attachment)) {
            AddLogLine(QStringLiteral("     ERROR: Attachmentfile not found!"));
            guard.idle();
            MessageBox::showMessage(QStringLiteral("Attachmentfile not found!\nAborting!"));
            return;
        }
        msMessage->Attachments().AddFile(attachment);
    }

    // A status line per recipient, hundreds a second: painted at most 20 times a second.
    RepaintLimiter statusPainting(StatusBar, 50);
    connect(StatusBar, &QStatusBar::messageChanged, &statusPainting, [&statusPainting] { statusPainting.aboutToChange(); });
    // The same for the progress bar, which repaints itself at once whenever it moves visibly.
    RepaintLimiter progressPainting(frmProgress->pb, 50);
    connect(frmProgress->pb, &QProgressBar::valueChanged, &progressPainting,
            [&progressPainting] { progressPainting.aboutToChange(); });
    StatusBar->showMessage(QStringLiteral("Sending mail ..."));
    int mailCounter = 1;
    int errorCounter = 0;
    const QString hostName = QHostInfo::localHostName();
    for (int i = 0; i < EmailListe.Count() && !canceled; ++i) {
        const TPerson &person = *EmailListe.Item(i);
        bool sent = false;
        try {
            const QString text =
                PersonalisedText(MailTextFile::plainText(*memMail->document()), person.Firstname, person.Lastname);
            msMessage->Recipients().Clear();
            msMessage->Recipients().AddAddress(person.Email, person.Firstname + QLatin1Char(' ') + person.Lastname);
            msMessage->SetSubject(cbSubject->currentText());
            msMessage->SetBodyText(text);
            msMessage->Headers().clear();
            msMessage->Headers() << MessageStamp::dateHeader(QDateTime::currentDateTime())
                                 << MessageStamp::messageIdHeader(msMessage->Sender().Address(), hostName);
            StatusBar->showMessage(QStringLiteral("Mail #%1: %2 %3: %4\" Errors: %5")
                                       .arg(mailCounter)
                                       .arg(person.Firstname, person.Lastname, person.Email)
                                       .arg(errorCounter));
            msSMTP->Send();
            sent = true;
        } catch (...) {
            // Counted and logged per recipient; the exception's own text is not shown.
            ++errorCounter;
            AddLogLine(QStringLiteral("     Error sending: ") + quotedRecipient(person));
            StatusBar->showMessage(QStringLiteral("Sending mail ... ERROR"));
        }
        if (sent) {
            // Logged outside the handler: a log file that fails here stops the run instead of
            // turning a delivered mail into a counted error.
            ++mailCounter;
            AddLogLine(QStringLiteral("     Sent to: ") + quotedRecipient(person));
        }
        guard.busy();
        frmProgress->pb->setValue(frmProgress->pb->value() + 1);
        QCoreApplication::processEvents();
    }

    if (canceled)
        AddLogLine(QStringLiteral("  CANCELED - Mailing stopped by user"));
    if (errorCounter == 0) {
        AddLogLine(QStringLiteral("  OK - Operation successfull"));
        StatusBar->showMessage(QStringLiteral("Sending mail ... Ok"));
    } else {
        const QString summary = QString::number(errorCounter) + QStringLiteral(" Errors while sending mail!");
        AddLogLine(QStringLiteral("  ERROR - ") + summary);
        guard.idle();
        MessageBox::showMessage(summary);
    }
    AddLogLine(QString());
    WriteLogFile(0);
}
