/*
 * Shows how far a mailing run has come, with four labels, a bar for the recipients and a thin one
 * for the message being sent. A run starts with begin, which sets the length of the recipients'
 * bar; ShowStanding then renews the texts, showMessageProgress moves the thin bar and
 * recipientDone moves the other by one. The Cancel button and Escape both end in btnCancelClick,
 * which sets CancelFlag to 0 and emits cancelClicked but leaves the window open.
 */
#include "gui/app/ProgressDialog.h"

#include "core/run/MailingRun.h"

#include <QEvent>
#include <QVBoxLayout>

ProgressView::ProgressView(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Please wait  ...."));
    // With these hints the title bar has no close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 14, 14, 7);
    const auto label = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    lblRecipient = label("lblRecipient");
    lblCounts = label("lblCounts");
    lblTimeLeft = label("lblTimeLeft");
    lblWait = label("lblWait");
    pb = new QProgressBar(this);
    pb->setObjectName(QStringLiteral("pb"));
    pb->setRange(0, 100);
    pb->setMinimumWidth(233);
    pb->setTextVisible(false);
    pbMessage = new QProgressBar(this);
    pbMessage->setObjectName(QStringLiteral("pbMessage"));
    pbMessage->setRange(0, 100);
    pbMessage->setMinimumWidth(233);
    pbMessage->setMaximumHeight(8);
    pbMessage->setTextVisible(false);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    layout->addWidget(lblRecipient);
    layout->addWidget(lblCounts);
    layout->addWidget(lblTimeLeft);
    layout->addWidget(lblWait);
    layout->addWidget(pb);
    layout->addWidget(pbMessage);
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
    // The window follows the size its layout asks for and cannot be resized by the user, so the
    // label widths set by FitLabels help to decide its width.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    // valueChanged is emitted only for a value that differs, so a percentage reported twice causes
    // one call.
    for (QProgressBar *bar : {pb, pbMessage})
        connect(bar, &QProgressBar::valueChanged, this, &ProgressView::barMoved);
}

void ProgressView::FormActivate()
{
    // Frame sizes are used so that title bars count too. A main window 800 wide at 100 and a
    // dialog 300 wide give 100 + 250 = 350. With no window to centre on, the position is left
    // alone.
    if (m_centreOn) {
        const QRect main = m_centreOn->frameGeometry();
        const QSize own = frameGeometry().size();
        move(main.left() + (main.width() - own.width()) / 2, main.top() + (main.height() - own.height()) / 2);
    }
    CancelFlag = 1;
}

void ProgressView::FitLabels(const MailingStanding &standing)
{
    // The longest texts of this run: every count at the total, the longest time left.
    MailingStanding widest = standing;
    widest.Current = widest.Sent = widest.Failed = standing.Total;
    MailingStanding longRun = widest;
    // This is 999 hours, 59 minutes and 59 seconds, or 3,599,999,000 ms, which is more than 32
    // bits hold with a sign; hence the LL.
    longRun.MsLeft = (999LL * 3600 + 59 * 60 + 59) * 1000;
    MailingStanding rateWait = longRun, retryWait = longRun;
    rateWait.Waiting = MailingStanding::Wait::RateLimit;
    retryWait.Waiting = MailingStanding::Wait::Retry;
    rateWait.WaitMs = retryWait.WaitMs = 99999LL * 1000;
    const QList<std::pair<QLabel *, QStringList>> labels = {
        {lblRecipient, {widest.RecipientText()}},
        {lblCounts, {widest.CountsText()}},
        {lblTimeLeft, {widest.TimeLeftText(), longRun.TimeLeftText()}},
        {lblWait, {rateWait.WaitText(), retryWait.WaitText()}},
    };
    for (const auto &[label, texts] : labels) {
        // The widest of the sample texts decides. The last sample stays in the label until
        // ShowStanding sets the real text right after.
        int width = 0;
        for (const QString &text : texts) {
            label->setText(text);
            width = qMax(width, label->sizeHint().width());
        }
        label->setFixedSize(width, label->sizeHint().height());
    }
    // Remembered so that the costly measuring is done again only when the total changes.
    m_fittedTotal = standing.Total;
}

void ProgressView::ShowStanding(const MailingStanding &standing)
{
    // A label of fixed size takes a new text without laying out the dialog again, which would
    // cost more than the rest of a recipient's display.
    if (standing.Total != m_fittedTotal)
        FitLabels(standing);
    lblRecipient->setText(standing.RecipientText());
    lblCounts->setText(standing.CountsText());
    lblTimeLeft->setText(standing.TimeLeftText());
    lblWait->setText(standing.WaitText());
}

void ProgressView::btnCancelClick()
{
    CancelFlag = 0;
    emit cancelClicked();
}

void ProgressView::begin(int total)
{
    pb->setValue(0);
    // The bar counts recipients, not percent. A total of 0 makes minimum and maximum equal, which
    // Qt shows as a busy indicator.
    pb->setMaximum(total);
    pbMessage->setValue(0);
}

void ProgressView::showMessageProgress(int percent)
{
    pbMessage->setValue(percent);
}

void ProgressView::recipientDone()
{
    // Qt ignores a value above the maximum, so a call too many leaves the bar full.
    pb->setValue(pb->value() + 1);
}

bool ProgressView::event(QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

void ProgressView::reject()
{
    // Escape counts as a click on Cancel and does not close the dialog; while the button is
    // disabled it has no effect.
    btnCancel->click();
}

ProgressDialog::ProgressDialog(QWidget *parent) : ProgressView(parent)
{
    // Name and title are what this class changes; the title replaces the one set by the base
    // constructor.
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(tr("Sending mail ..."));
}
