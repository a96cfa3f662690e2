/*
 * Edits the domain, selector and key file for DKIM signatures and shows at once what they lead to.
 * A change in any of the three boxes runs refresh, which reads them through settings(), tries to
 * load a signer from them and fills the record box and the status line. The outcome is that
 * messages go unsigned, a DNS record to publish, or the reason why loading failed, which m_problem
 * keeps as well.
 */
#include "gui/config/SigningPage.h"

#include "core/mail/DkimSigner.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Returns the widget in its own type, so that creating, naming and storing it fit in one
// expression.
template <typename Widget>
Widget *named(Widget *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

SigningPage::SigningPage(QWidget *parent) : QWidget(parent)
{
    edDkimDomain = named(new QLineEdit(this), "edDkimDomain");
    edDkimDomain->setPlaceholderText(QStringLiteral("example.org"));
    edDkimDomain->setToolTip(tr("The domain that signs (d=); it should be the domain of the sender address. "
                                            "Empty fields: messages go unsigned."));
    edDkimSelector = named(new QLineEdit(this), "edDkimSelector");
    edDkimSelector->setPlaceholderText(QStringLiteral("mail2026"));
    edDkimSelector->setToolTip(tr("The name the public key is published under (s=)"));
    edDkimKeyFile = named(new QLineEdit(this), "edDkimKeyFile");
    edDkimKeyFile->setToolTip(tr("The private key, PEM: RSA of 2048 bits or more, or Ed25519 "
                                             "(openssl genpkey -algorithm ed25519 -out dkim.pem). Readable by you only."));
    btnDkimKeyFile = named(new QPushButton(QStringLiteral("..."), this), "btnDkimKeyFile");
    btnDkimKeyFile->setAutoDefault(false);
    auto *keyRow = new QHBoxLayout;
    keyRow->addWidget(edDkimKeyFile, 1);
    keyRow->addWidget(btnDkimKeyFile);
    memDkimRecord = named(new QPlainTextEdit(this), "memDkimRecord");
    memDkimRecord->setReadOnly(true);
    memDkimRecord->setFixedHeight(memDkimRecord->fontMetrics().lineSpacing() * 5);
    memDkimRecord->setToolTip(tr("Publish this TXT record in your domain's DNS before signed mail goes out"));
    lblDkimStatus = named(new QLabel(this), "lblDkimStatus");
    // One line that never widens the dialog; a longer reason is read whole in the box above.
    lblDkimStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    auto *form = new QFormLayout;
    form->addRow(tr("DKIM domain:"), edDkimDomain);
    form->addRow(tr("Selector:"), edDkimSelector);
    form->addRow(tr("Private key file:"), keyRow);
    form->addRow(tr("DNS TXT record:"), memDkimRecord);
    form->addRow(lblDkimStatus);
    // The rows stay together at the top of a page that a larger one makes tall.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);

    // textChanged fires for setText as well as for typing, so a file chosen with the button and
    // values from setSettings reach refresh too.
    for (QLineEdit *edit : {edDkimDomain, edDkimSelector, edDkimKeyFile})
        connect(edit, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(btnDkimKeyFile, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, tr("DKIM private key"), edDkimKeyFile->text(),
                                                          tr("PEM files (*.pem *.key);;All files (*)"));
        // A cancelled file dialog returns an empty name; the path already entered then stays.
        if (!file.isEmpty())
            edDkimKeyFile->setText(file);
    });
    // The boxes are still empty and have sent no signal, so the first status has to be set by
    // hand. This needs the record box and the label to exist.
    refresh();
}

void SigningPage::setSettings(const DkimSettings &settings)
{
    edDkimDomain->setText(settings.Domain);
    edDkimSelector->setText(settings.Selector);
    edDkimKeyFile->setText(settings.KeyFile);
    // The setText calls above may each run refresh on a mix of old and new values; by now all
    // three are new. A text equal to the one shown sends no signal, so this call also makes sure
    // that the key is loaded anew when nothing changed.
    refresh();
}

// Trims all three, so a space pasted along with a value is dropped. refresh works on the same
// trimmed values that callers get.
DkimSettings SigningPage::settings() const
{
    return {edDkimDomain->text().trimmed(), edDkimSelector->text().trimmed(), edDkimKeyFile->text().trimmed()};
}

void SigningPage::refresh()
{
    const DkimSettings s = settings();
    // Clears what the previous run left, so that the early return below keeps neither an old
    // record nor an old problem.
    m_problem.clear();
    memDkimRecord->clear();
    if (!s.Wanted()) {
        lblDkimStatus->setText(tr("Messages go unsigned."));
        return;
    }
    try {
        const std::shared_ptr<DkimSigner> signer = DkimSigner::Load(s.Domain, s.Selector, s.KeyFile);
        // The dot after the name marks it as complete in a zone file; without it the zone's own
        // name would be appended.
        memDkimRecord->setPlainText(QStringLiteral("%1. IN TXT \"%2\"").arg(signer->DnsName(), signer->DnsRecord()));
        const QString exposure = DkimSigner::KeyFileExposure(s.KeyFile);
        lblDkimStatus->setText(exposure.isEmpty() ? tr("Messages are signed for %1.").arg(QString::fromLatin1(signer->Domain()))
                                                  : exposure + QLatin1Char('.'));
        // An exposure is a remark, not a failure: m_problem stays empty and the record stays in
        // the box, with the remark below it after an empty line.
        if (!exposure.isEmpty())
            memDkimRecord->appendPlainText(QStringLiteral("\n") + exposure + QLatin1Char('.'));
    } catch (const EDkimError &error) {
        // setPlainText replaces the whole box, so no record remains beside the reason, even if the
        // error came after one was shown.
        m_problem = error.message();
        lblDkimStatus->setText(m_problem + QLatin1Char('.'));
        memDkimRecord->setPlainText(m_problem + QLatin1Char('.'));
    }
}
