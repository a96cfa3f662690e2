/*
 * Shows the mail of one recipient as it would be sent and can send it as a test to another
 * address. showRecipient has the mail built into m_message and its wire bytes put into m_raw;
 * showMessage then fills the tabs from these two, and showChecklist judges the job and the size of
 * the bytes. An empty m_raw means that there is no message to show or send. A test mail is sent
 * from a thread of its own while m_sending and the disabled controls keep the shown recipient
 * unchanged; afterwards the tabs show the bytes that went out.
 */
#include "gui/app/PreviewWindow.h"

#include "core/run/SenderChecklist.h"
#include "core/mail/MailMessage.h"
#include "gui/platform/Application.h"
#include "core/platform/CallInThread.h"
#include "gui/platform/HourGlass.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/WorkThread.h"
#include "gui/platform/ObjectName.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The header block of wire bytes, each header on one line (folding undone).
QStringList unfoldedHeaders(const QByteArray &raw)
{
    QStringList headers;
    // The cut is made before the CR LF that ends the last header, so the list gets no empty entry
    // at its end.
    const QByteArray head = raw.left(raw.indexOf("\r\n\r\n"));
    for (const QByteArray &line : head.split('\n')) {
        // Splitting at LF leaves a CR on the lines except the last one, hence the test before
        // chopping. A line that starts with a space or a tab continues the header before it:
        // "Subject: one" followed by " two" becomes "Subject: one two".
        const QString text = QString::fromUtf8(line.endsWith('\r') ? line.chopped(1) : line);
        if ((text.startsWith(u' ') || text.startsWith(u'\t')) && !headers.isEmpty())
            headers.last() += u' ' + text.trimmed();
        else
            headers << text;
    }
    return headers;
}

// A name is followed by the address in angle brackets; without a name the address stands alone.
QString addressText(const MailAddress &address)
{
    return address.Name().isEmpty() ? address.Address() : address.Name() + QStringLiteral(" <") + address.Address() + u'>';
}

} // namespace

// Called while the constructor still initialises its members, so it may only store the dialog's
// pointer in the new functions and must not touch a widget. A seam that is not set stays unset;
// wrapped, it would look set to whoever tests it.
MailingRunSeams PreviewWindow::inDialogThread(MailingRunSeams seams)
{
    // The test mail goes out from a thread of its own; its log lines and the password prompt
    // are the dialog's, in the dialog's thread.
    if (seams.Log)
        seams.Log = [this, log = seams.Log](const QString &line) { callInThread<void>(this, [&] { log(line); }); };
    // The lambda takes a copy of the original function before the assignment replaces it. Reading
    // the member when called would make the wrapper call itself without end.
    if (seams.Password)
        seams.Password = [this, password = seams.Password](const QString &account) {
            // The sending thread needs the answer as its return value and so waits here until the
            // prompt is closed. The dialog's thread must therefore keep handling events during a
            // send, or both would wait for each other.
            return callInThread<std::optional<QString>>(this, [&] { return password(account); });
        };
    return seams;
}

// The test mail is set up from m_job and not from the parameter, which has been moved from by
// then. Members are initialised in the order of their declaration, so m_job must stay declared
// before m_testMail.
PreviewWindow::PreviewWindow(MailingJob job, int index, MailingRunSeams seams, QWidget *parent, const SmtpTuning &tuning)
    : QDialog(parent), m_job(std::move(job)), m_message(std::make_unique<MailMessage>()),
      m_testMail(m_job, inDialogThread(std::move(seams)), tuning)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(tr("Preview"));
    // The controls must exist before the next two calls write to them.
    createControls();
    edTestAddress->setText(m_job.SenderAddress);
    showRecipient(index);
}

// Defined here, where MailMessage is a complete type; the header only declares it, and unique_ptr
// could not delete it there.
PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::createControls()
{
    lblRecipient = named(new QLabel(this), "lblRecipient");
    lblNoSender = named(new QLabel(MailingRun::NoSenderText(), this), "lblNoSender");
    lblNoSender->setWordWrap(true);
    lblNoSender->setVisible(m_job.SenderAddress.trimmed().isEmpty());
    pgPreview = named(new QTabWidget(this), "pgPreview");
    txtMessage = named(new QTextBrowser, "txtMessage");
    // A click on a link in the mail must neither replace the shown message nor open another
    // program.
    txtMessage->setOpenLinks(false);
    memHeaders = named(new QPlainTextEdit, "memHeaders");
    memHeaders->setReadOnly(true);
    memHeaders->setLineWrapMode(QPlainTextEdit::NoWrap);
    lvAttachments = named(new QTreeWidget, "lvAttachments");
    lvAttachments->setHeaderLabels({tr("Attachment"), tr("Size")});
    lvAttachments->setRootIsDecorated(false);
    lvAttachments->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    memSource = named(new QPlainTextEdit, "memSource");
    memSource->setReadOnly(true);
    memSource->setLineWrapMode(QPlainTextEdit::NoWrap);
    memSource->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    pgPreview->addTab(txtMessage, tr("Message"));
    pgPreview->addTab(memHeaders, tr("Headers"));
    pgPreview->addTab(lvAttachments, tr("Attachments"));
    pgPreview->addTab(memSource, tr("Source"));
    lvChecklist = named(new QTreeWidget, "lvChecklist");
    lvChecklist->setHeaderLabels({tr("Check"), tr("Where to set it")});
    lvChecklist->setRootIsDecorated(false);
    lvChecklist->setWordWrap(true);
    lvChecklist->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    pgPreview->addTab(lvChecklist, tr("Checklist"));

    btnPrevious = named(new QPushButton(tr("< &Previous"), this), "btnPrevious");
    btnNext = named(new QPushButton(tr("&Next >"), this), "btnNext");
    edTestAddress = named(new QLineEdit(this), "edTestAddress");
    edTestAddress->setToolTip(tr("Where the test mail goes"));
    btnSendTest = named(new QPushButton(tr("Send &test"), this), "btnSendTest");
    btnSendTest->setToolTip(tr("Send this recipient's mail to the address beside"));
    btnClose = named(new QPushButton(tr("Close"), this), "btnClose");
    // Enter pressed in the dialog, for example after typing the test address, then neither steps
    // to another recipient nor sends a mail.
    for (QPushButton *button : {btnPrevious, btnNext, btnSendTest})
        button->setAutoDefault(false);

    auto *steps = new QHBoxLayout;
    steps->addWidget(btnPrevious);
    steps->addWidget(btnNext);
    steps->addSpacing(12);
    auto *testTo = new QLabel(tr("Test to:"), this);
    testTo->setBuddy(edTestAddress);
    steps->addWidget(testTo);
    steps->addWidget(edTestAddress, 1);
    steps->addWidget(btnSendTest);
    steps->addSpacing(12);
    steps->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblRecipient);
    layout->addWidget(lblNoSender);
    layout->addWidget(pgPreview, 1);
    layout->addLayout(steps);
    resize(720, 560);

    connect(btnPrevious, &QPushButton::clicked, this, guarded([this] { showRecipient(m_index - 1); }));
    connect(btnNext, &QPushButton::clicked, this, guarded([this] { showRecipient(m_index + 1); }));
    connect(btnSendTest, &QPushButton::clicked, this, guarded([this] { btnSendTestClick(); }));
    // Close goes through accept, which does not look at m_sending as reject does. That is why
    // btnSendTestClick disables this button during a send.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void PreviewWindow::showRecipient(int index)
{
    const int count = int(m_job.Recipients.size());
    // With 3 recipients an index of 5 becomes 2 and -1 becomes 0. An empty list gives 0 as well,
    // although there is no such entry, so the count is tested before the list is read.
    m_index = qBound(0, index, qMax(0, count - 1));
    btnPrevious->setEnabled(m_index > 0);
    btnNext->setEnabled(m_index + 1 < count);
    if (count == 0) {
        lblRecipient->setText(tr("No recipients"));
        showFailure(tr("The result holds no recipient."));
        return;
    }
    const Recipient &person = m_job.Recipients.at(m_index);
    // The three texts go in with a single arg call. One after the other, a first name containing
    // "%5" would have that part replaced by the address.
    lblRecipient->setText(tr("Recipient %L1 of %L2: %3 %4 <%5>")
                              .arg(m_index + 1)
                              .arg(count)
                              .arg(person.Firstname, person.Lastname, person.Email));
    try {
        m_raw = m_testMail.Build(*m_message, person);
    } catch (const Exception &e) {
        // The failure comes first because it empties m_raw, from which showChecklist sees that no
        // message was built and passes on -1 as the size.
        showFailure(e.message());
        showChecklist();
        return;
    }
    showMessage();
    showChecklist();
}

void PreviewWindow::showChecklist()
{
    lvChecklist->clear();
    // The bounce address is the sender's until one is set apart.
    const QList<SenderCheck> checks = SenderChecklist::check(m_job, m_raw.isEmpty() ? -1 : m_raw.size(), m_job.BounceAddress);
    int problems = 0;
    for (const SenderCheck &check : checks) {
        // Naming the tree as parent appends the row and hands over its ownership; the clear above
        // deletes the rows of the message shown before.
        auto *item = new QTreeWidgetItem(lvChecklist, {check.Text, check.Where});
        // Whatever is neither Ok nor Warning gets the critical icon, so a state added later would
        // show up as critical until it is given a case here.
        const QStyle::StandardPixmap icon = check.Result == SenderCheck::State::Ok        ? QStyle::SP_DialogApplyButton
                                            : check.Result == SenderCheck::State::Warning ? QStyle::SP_MessageBoxWarning
                                                                                          : QStyle::SP_MessageBoxCritical;
        item->setIcon(0, style()->standardIcon(icon));
        item->setToolTip(0, check.Text);
        // Warnings and errors count alike: two warnings and one error give the tab the title
        // "Checklist (3)".
        problems += check.Result == SenderCheck::State::Ok ? 0 : 1;
    }
    pgPreview->setTabText(pgPreview->indexOf(lvChecklist),
                          problems == 0 ? tr("Checklist") : tr("Checklist (%L1)").arg(problems));
}

void PreviewWindow::showBody()
{
    if (m_message->HtmlBody().isEmpty()) {
        txtMessage->setPlainText(m_message->Body().join(u'\n'));
        return;
    }
    // The HTML part as a reader shows it, its pictures taken from the message's own parts;
    // a picture of the message is named by its "cid:" address, nothing is fetched from outside.
    txtMessage->setHtml(m_message->HtmlBody());
    QTextDocument *document = txtMessage->document();
    // A part with the content id "logo" is stored under "cid:logo", the name by which the HTML
    // asks for it. Data that is no readable picture gives a null image and no error.
    for (const RelatedPart &part : m_message->RelatedParts())
        document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("cid:") + part.ContentId()),
                              QImage::fromData(part.Data()));
    // The text was set before its pictures were known, so the whole document is laid out again
    // with their real sizes.
    document->markContentsDirty(0, document->characterCount());
}

// Expects m_message and m_raw to come from the same build, since some of the tabs are filled from
// the one and some from the other.
void PreviewWindow::showMessage()
{
    showBody();

    QStringList headers;
    const bool noSender = m_job.SenderAddress.trimmed().isEmpty();
    // From, To and Subject are taken from the message object and put first; the loop over the wire
    // headers leaves these three out so that they are not listed twice.
    headers << (noSender ? tr("From: (no sender address)") : tr("From: ") + addressText(m_message->Sender()));
    for (int i = 0; i < m_message->Recipients().Count(); ++i)
        headers << tr("To: ") + addressText(m_message->Recipients().Item(i));
    headers << tr("Subject: ") + m_message->Subject();
    // The rest as written, each on one line.
    for (const QString &line : unfoldedHeaders(m_raw)) {
        // The name is what stands before the first colon, compared without regard to case. This
        // relies on the unfolding: the second line of a folded Subject would otherwise pass as a
        // header of its own and be listed.
        const QString name = line.section(u':', 0, 0).trimmed();
        if (name.compare(QLatin1String("From"), Qt::CaseInsensitive) != 0 && name.compare(QLatin1String("To"), Qt::CaseInsensitive) != 0
            && name.compare(QLatin1String("Subject"), Qt::CaseInsensitive) != 0)
            headers << line;
    }
    memHeaders->setPlainText(headers.join(u'\n'));

    lvAttachments->clear();
    const QLocale locale;
    for (int i = 0; i < m_message->Attachments().Count(); ++i) {
        const Attachment &item = m_message->Attachments().Item(i);
        auto *row = new QTreeWidgetItem(lvAttachments);
        row->setText(0, QFileInfo(item.FileName()).fileName());
        row->setText(1, locale.formattedDataSize(item.Size()));
        row->setToolTip(0, item.FileName());
    }
    // Index 2 is the place createControls gives the attachments tab; a tab added before it would
    // receive this title instead.
    pgPreview->setTabText(2, tr("Attachments (%L1)").arg(m_message->Attachments().Count()));

    // One text line per wire line: CR LF shown as a line break.
    memSource->setPlainText(QString::fromUtf8(m_raw).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // A test mail without a sender would only be refused.
    btnSendTest->setEnabled(!noSender);
}

void PreviewWindow::showFailure(const QString &reason)
{
    // Emptying the bytes also blocks the test mail: btnSendTestClick returns when there are none,
    // whatever the state of its button.
    m_raw.clear();
    txtMessage->setPlainText(reason);
    memHeaders->clear();
    lvAttachments->clear();
    memSource->clear();
    btnSendTest->setEnabled(false);
}

void PreviewWindow::reject()
{
    // Closed once the test mail under way has its answer.
    if (!m_sending)
        QDialog::reject();
}

void PreviewWindow::btnSendTestClick()
{
    // Events are still handled during a send, so this method can be entered again before the first
    // call has returned.
    if (m_sending)
        return;
    if (m_job.Recipients.isEmpty())
        return;
    const Recipient &person = m_job.Recipients.at(m_index);
    // Read here because widgets may be used only in the dialog's thread, not in the one that
    // sends.
    const QString address = edTestAddress->text().trimmed();
    if (m_raw.isEmpty() || m_job.SenderAddress.trimmed().isEmpty())
        return;
    btnSendTest->setEnabled(false);
    // The dialog answers meanwhile, but nothing in it changes the message under way.
    m_sending = true;
    for (QWidget *control : std::initializer_list<QWidget *>{btnPrevious, btnNext, btnClose, edTestAddress})
        control->setEnabled(false);
    // A failure is kept until the controls are restored and the hourglass is gone, so that both
    // outcomes share that code and the message box appears without the busy cursor.
    std::exception_ptr failure;
    QByteArray sent;
    {
        HourGlass hourGlass;
        try {
            // The bytes go into a local, so m_raw stays the shown source until the send has
            // succeeded. The lambda refers to locals of this method, so the call must not return
            // before the thread has finished.
            runInThreadOfItsOwn(QStringLiteral("test mail"), [&] { sent = m_testMail.Send(*m_message, person, address); });
        } catch (...) {
            failure = std::current_exception();
        }
    }
    m_sending = false;
    // btnSendTest is not among these: showMessage enables it again, and after a failed rebuild it
    // stays off.
    btnClose->setEnabled(true);
    edTestAddress->setEnabled(true);
    // Worked out anew and not just switched on, since at the first recipient there is no previous
    // one and at the last no next one.
    btnPrevious->setEnabled(m_index > 0);
    btnNext->setEnabled(m_index + 1 < int(m_job.Recipients.size()));
    try {
        if (failure)
            std::rethrow_exception(failure);
        m_raw = sent;
    } catch (const Exception &e) {
        // Shown again as it stands now (the message may have been half rebuilt).
        showRecipient(m_index);
        MessageBox::showWarning(tr("The test mail was not sent:\n") + e.message());
        return;
    }
    // What went out, its own Date and Message-ID included.
    showMessage();
    MessageBox::showMessage(tr("Test mail sent to ") + address);
}
