/*
 * Builds the main window, routes its controls' events to handlers, and keeps the settings, the SQL
 * history and the state that decides which buttons work. Construction has a fixed order: password
 * store, controls, connections, then the saved settings and histories, which need the controls to
 * be there. The database, log, help and configuration buttons emit signals rather than open those
 * windows here. The destructor saves the histories and last file names while the controls still
 * exist. m_running blocks both ways of closing during a run, and m_haveResult governs the database
 * button.
 */
#include "gui/app/MainWindow.h"

#include "core/run/MailingJournal.h"
#include "core/settings/SettingsFile.h"
#include "core/recipients/RecipientListModel.h"
#include "core/recipients/RecipientTableModel.h"
#include "gui/app/StatusTextKeeper.h"
#include "gui/app/ProgressDialog.h"
#include "gui/editor/MailTextEditor.h"
#include "core/keychain/KeychainPasswordStore.h"
#include "core/smtp/SmtpPasswords.h"
#include "gui/app/PasswordPrompt.h"
#include "core/platform/AppPaths.h"
#include "gui/platform/Application.h"
#include "core/platform/Exceptions.h"
#include "gui/platform/FileNameBox.h"
#include "gui/platform/HourGlass.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/ObjectName.h"
#include "gui/platform/ShortcutHint.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The desktop's icon of that name; without an icon theme, the program's own SVG (crisp at any scale).
QIcon themedIcon(const char *name, const char *fallback)
{
    // The two names may differ: "x-office-spreadsheet" comes from the desktop's theme, and without
    // it the "database" fallback loads ":/icons/database.svg".
    return QIcon::fromTheme(QString::fromLatin1(name), QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(fallback))));
}

// label: the short text shown beside the icon when the tool bar shows texts.
QToolButton *toolButton(QToolBar *bar, const char *name, const QString &hint, const QIcon &icon, const QString &label)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setText(label);
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(32, 26);
    button->setAutoRaise(true);
    bar->addWidget(button);
    return button;
}

// The key of a tool-bar button, which its tool tip names. A button that only opens its menu
// has its key elsewhere.
void giveKey(QToolButton *button, const QKeySequence &key)
{
    // The popup mode is read here, so it has to be set before the key is given. btnFailures
    // (InstantPopup) gets the key in its tool tip but no shortcut; btnAudience (MenuButtonPopup)
    // gets both.
    if (button->popupMode() != QToolButton::InstantPopup)
        button->setShortcut(key);
    // The tool tip is extended from its present text, so a second call would add a second key. The
    // status tip keeps the plain hint.
    button->setToolTip(shortcutHint(button->toolTip(), key));
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    SetPasswordStore(std::make_unique<KeychainPasswordStore>(QStringLiteral("Lettrovia")));
    createControls();
    connectHandlers();
    FormCreate();
}

MainWindow::~MainWindow()
{
    // From here on, controls losing the focus as they go must not reach the handlers.
    m_destroying = true;
    // The file boxes report through their own signals, which do not pass through eventFilter, so
    // m_destroying alone would not hold them back.
    edTextname->disconnect(this);
    edAttachmentName->disconnect(this);
    // The child widgets are deleted by the base class destructors, after this body has ended, so
    // FormDestroy can still read the boxes and lists.
    FormDestroy();
}

// Takes ownership of the store and builds a new SmtpPasswords around it. The old object goes, so a
// reference taken earlier from Passwords() is no longer valid.
void MainWindow::SetPasswordStore(std::unique_ptr<PasswordStore> store)
{
    m_passwords = std::make_unique<SmtpPasswords>(std::move(store));
    // The callback looks m_passwords up when it is called, not when it is set, and passes on
    // whether this account is being asked for again. It captures the window, which owns the object
    // that holds the callback.
    m_passwords->OnAskPassword = [this](const QString &account) {
        return PasswordPrompt::Ask(account, m_passwords->AskingAgain(), this);
    };
}

QString MainWindow::smtpServer() const
{
    return m_settings.Server;
}

// Changes the value in force and writes nothing to the settings file; the same goes for the
// sender's name and address below. A later applySettings replaces all three.
void MainWindow::setSmtpServer(const QString &server)
{
    m_settings.Server = server;
}

QString MainWindow::senderName() const
{
    return m_settings.SenderName;
}

void MainWindow::setSenderName(const QString &name)
{
    m_settings.SenderName = name;
}

QString MainWindow::senderAddress() const
{
    return m_settings.SenderAddress;
}

void MainWindow::setSenderAddress(const QString &address)
{
    m_settings.SenderAddress = address;
}

QString MainWindow::settingsPath()
{
    return AppPaths::settingsFile();
}

// Returns a copy: a caller that keeps it does not see settings applied afterwards.
MailSettings MainWindow::settingsInForce() const
{
    return m_settings;
}

void MainWindow::applySettings(const MailSettings &settings)
{
    m_settings = settings;
    // The rest of the value is taken as given, but the delivery settings are replaced by their
    // bounded form, so the runs work with those and not with the numbers passed in.
    m_settings.Delivery = settings.Delivery.Bounded();
    // Rows already read stay where they are; only the next query uses the new data source.
    HdbcDatabase.Disconnect();
    // The old connection is closed before the name changes. Nothing connects here, so a wrong data
    // source shows up at the next query and not while settings are applied.
    HdbcDatabase.SetDataSource(settings.Datasource);
}

// Applying comes first: if writing the file throws, the new settings are already in force for this
// session. The file is handed the value as edited, not the bounded copy that applySettings keeps.
void MainWindow::takeSettings(const MailSettings &edited)
{
    applySettings(edited);
    SettingsFile(settingsPath()).writeSettings(edited);
}

quint16 MainWindow::smtpDefaultPort() const
{
    return m_smtpTuning.DefaultPort;
}

int MainWindow::smtpTimeOut() const
{
    return m_smtpTuning.TimeOut;
}

void MainWindow::createControls()
{
    // CustomizeWindowHint switches the default title bar buttons off, so the wanted ones are
    // listed. There is no maximize button, which fits the fixed size set at the end of this
    // method.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

    ToolBar = named(new QToolBar(this), "ToolBar");
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    pmToolBar = named(new QMenu(this), "pmToolBar");
    actToolbarText = named(pmToolBar->addAction(tr("Show &text beside the icons")), "ToolbarText1");
    actToolbarText->setCheckable(true);
    ToolBar->setContentsMargins(4, 1, 1, 1);
    addToolBar(Qt::TopToolBarArea, ToolBar);
    btnSend = toolButton(ToolBar, "btnSend", tr("Start Mailing"),
                         themedIcon("mail-send", "mail-send"), tr("Send"));
    ToolBar->addSeparator();
    btnPreview = toolButton(ToolBar, "btnPreview", tr("Preview and test mail"),
                            themedIcon("document-print-preview", "preview"), tr("Preview"));
    ToolBar->addSeparator();
    btnEdit = toolButton(ToolBar, "btnEdit", tr("View/Edit Database"),
                         themedIcon("x-office-spreadsheet", "database"), tr("Database"));
    ToolBar->addSeparator();
    btnLog = toolButton(ToolBar, "btnLog", tr("View Logfile"),
                        themedIcon("text-x-generic", "log"), tr("Log"));
    btnLog->setCheckable(true);
    btnFailures = toolButton(ToolBar, "btnFailures", tr("Failed recipients"),
                             themedIcon("dialog-warning", "failures"), tr("Failures"));
    pmFailures = named(new QMenu(btnFailures), "pmFailures");
    actExportFailures = named(pmFailures->addAction(tr("Export failed recipients ...")), "ExportFailures1");
    actRetryFailures = named(pmFailures->addAction(tr("Send again to failed recipients")), "RetryFailures1");
    btnFailures->setMenu(pmFailures);
    // InstantPopup makes a press open the menu at once, so connectHandlers connects the two menu
    // actions and no click of the button.
    btnFailures->setPopupMode(QToolButton::InstantPopup);
    btnFailures->setEnabled(false);
    btnAudience = toolButton(ToolBar, "btnAudience", tr("Process mailbox (bounces and replies)"),
                             themedIcon("mail-receive", "mailbox"), tr("Mailbox"));
    pmAudience = named(new QMenu(btnAudience), "pmAudience");
    actProcessMailbox = named(pmAudience->addAction(tr("Process mailbox")), "ProcessMailbox1");
    actSuppressionList = named(pmAudience->addAction(tr("Suppression list ...")), "SuppressionList1");
    actMailingReport = named(pmAudience->addAction(tr("Report of a mailing ...")), "MailingReport1");
    btnAudience->setMenu(pmAudience);
    // The button's face acts at once and the arrow beside it opens the menu. The arrow needs room,
    // hence a width of 44 instead of the usual 32.
    btnAudience->setPopupMode(QToolButton::MenuButtonPopup);
    btnAudience->setFixedSize(44, 26);
    btnConfig = toolButton(ToolBar, "btnConfig", tr("Configuration"),
                           themedIcon("preferences-system", "configure"), tr("Configure"));
    ToolBar->addSeparator();
    btnHelp = toolButton(ToolBar, "btnHelp", tr("Help"),
                         themedIcon("help-contents", "help"), tr("Help"));
    btnSend->setEnabled(false);
    btnEdit->setEnabled(false);
    // Keys are given after toolButton has set the texts, because QAbstractButton::setText replaces
    // the shortcut and clears it when the text has no mnemonic. Code that changes a button's text
    // later has to set the key again.
    giveKey(btnSend, QKeySequence(Qt::CTRL | Qt::Key_M));
    giveKey(btnPreview, QKeySequence(Qt::CTRL | Qt::Key_P));
    giveKey(btnEdit, QKeySequence(Qt::CTRL | Qt::Key_D));
    giveKey(btnLog, QKeySequence(Qt::CTRL | Qt::Key_L));
    const QKeySequence failuresKey(Qt::CTRL | Qt::SHIFT | Qt::Key_F);
    giveKey(btnFailures, failuresKey);
    giveKey(btnAudience, QKeySequence(Qt::CTRL | Qt::Key_B));
    giveKey(btnConfig, QKeySequence(Qt::CTRL | Qt::Key_Comma));
    giveKey(btnHelp, QKeySequence(Qt::Key_F1));
    // The failures button only opens its menu: its key opens the menu.
    connect(new QShortcut(failuresKey, this), &QShortcut::activated, this, [this] {
        // The shortcut belongs to the window and still fires when the button is disabled, so the
        // state is checked here.
        if (btnFailures->isEnabled())
            btnFailures->showMenu();
    });

    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *columns = new QHBoxLayout(central);
    columns->setContentsMargins(4, 4, 4, 4);
    columns->setSpacing(7);

    // Left half: the recipient query.
    gbDatabase = named(new QGroupBox(tr(" Database "), central), "gbDatabase");
    gbDatabase->setMinimumWidth(260);
    auto *db = new QVBoxLayout(gbDatabase);
    lblSql = named(new QLabel(tr("&SQL"), gbDatabase), "lblSql");
    cbSql = named(new QComboBox(gbDatabase), "cbSql");
    cbSql->setEditable(true);
    // Enter in the box must not add what was typed: statements enter the list through
    // insertSqlHistoryEntry, which keeps it sorted. The subject box has the same policy, since
    // each of its entries needs a record in m_mails.
    cbSql->setInsertPolicy(QComboBox::NoInsert);
    cbSql->setMinimumWidth(234);
    lblSql->setBuddy(cbSql);
    lblResult = named(new QLabel(tr("&Result"), gbDatabase), "lblResult");
    lbxResult = named(new QListView(gbDatabase), "lbxResult");
    m_resultLines = new RecipientListModel(EmailListe, lbxResult);
    lbxResult->setModel(m_resultLines);
    // Every line is one line of text: the view need not measure each of them.
    lbxResult->setUniformItemSizes(true);
    lbxResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbxResult->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbxResult->setMinimumSize(234, 203);
    lbxResult->setContextMenuPolicy(Qt::CustomContextMenu);
    lblResult->setBuddy(lbxResult);
    mnuPopup = named(new QMenu(this), "PopupMenu1");
    actDelete = named(mnuPopup->addAction(tr("&Delete")), "Delete1");
    db->addWidget(lblSql);
    db->addWidget(cbSql);
    db->addSpacing(6);
    lblCount = named(new QLabel(gbDatabase), "lblCount");
    lblCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *resultRow = new QHBoxLayout;
    resultRow->addWidget(lblResult);
    resultRow->addWidget(lblCount, 1);
    db->addLayout(resultRow);
    db->addWidget(lbxResult, 1);
    columns->addWidget(gbDatabase);

    // Right half: subject, mail text and attachment.
    gbMail = named(new QGroupBox(tr(" Mailing "), central), "gbMail");
    gbMail->setMinimumWidth(260);
    auto *mail = new QGridLayout(gbMail);
    lblSubject = named(new QLabel(tr("S&ubject"), gbMail), "lblSubject");
    cbSubject = named(new QComboBox(gbMail), "cbSubject");
    cbSubject->setEditable(true);
    cbSubject->setInsertPolicy(QComboBox::NoInsert);
    cbSubject->setMinimumWidth(234);
    lblSubject->setBuddy(cbSubject);
    lblTextname = named(new QLabel(tr("&Textfile"), gbMail), "lblTextname");
    edTextname = named(new FileNameBox(gbMail), "edTextname");
    edTextname->setButtonHint(tr("Open Textfile"));
    edTextname->setDialogTitle(tr("Text"));
    edTextname->setFilter(tr("Mail texts (*.txt *.rtf)|*.txt;*.rtf|Textfiles (*.txt)|*.txt|"
                                         "RTF files (*.rtf)|*.rtf|All files (*.*)|*.*"),
                          1);
    edTextname->setTypingAllowed(true);
    lblTextname->setBuddy(edTextname);
    memMail = named(new QTextEdit(gbMail), "memMail");
    memMail->setReadOnly(true);
    // This has to follow setReadOnly, which sets the interaction flags itself. Naming the keyboard
    // flag lets the text be selected without a mouse.
    memMail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    memMail->setMinimumSize(233, 136);
    memMail->setContextMenuPolicy(Qt::CustomContextMenu);
    memMail->setAccessibleName(tr("Mail text"));
    memMail->setAccessibleDescription(tr("The text of the text file, as each recipient gets it with the placeholders filled in"));
    paImage = named(new QFrame(gbMail), "paImage");
    paImage->setFixedSize(23, 22);
    paImage->setFrameShape(QFrame::NoFrame);
    auto *imageLayout = new QVBoxLayout(paImage);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    imgEditText = named(new QLabel(paImage), "Image1");
    imgEditText->setPixmap(themedIcon("accessories-text-editor", "edit-text").pixmap(16, 16));
    imgEditText->setAlignment(Qt::AlignCenter);
    imgEditText->setCursor(Qt::PointingHandCursor);
    // The picture answers a click; the same key works wherever the focus is in the window.
    const QKeySequence editKey(Qt::CTRL | Qt::Key_E);
    imgEditText->setToolTip(shortcutHint(tr("Edit Textfile"), editKey));
    connect(new QShortcut(editKey, this), &QShortcut::activated, this, guarded([this] {
                // Disabling the central widget during a run does not disable a shortcut of the
                // window. Without this check the key could open the editor while the mailing
                // works.
                if (centralWidget()->isEnabled())
                    EditTextClick();
            }));
    imageLayout->addWidget(imgEditText);
    lblAttachment = named(new QLabel(tr("&Attachment"), gbMail), "lblAttachment");
    edAttachmentName = named(new FileNameBox(gbMail), "edAttachmentName");
    edAttachmentName->setButtonHint(tr("Open Attachmentfile"));
    edAttachmentName->setDialogTitle(tr("Attachment"));
    edAttachmentName->setFilter(tr("All files (*.*)|*.*"), 1);
    edAttachmentName->setTypingAllowed(true);
    lblAttachment->setBuddy(edAttachmentName);
    mail->addWidget(lblSubject, 0, 0);
    mail->addWidget(cbSubject, 1, 0);
    mail->addWidget(lblTextname, 2, 0);
    mail->addWidget(edTextname, 3, 0);
    mail->addWidget(memMail, 4, 0);
    // The picture sits at the right end of the label's row, above the text view's top right
    // corner: over the view it would hide the letter's first line.
    mail->addWidget(paImage, 2, 0, Qt::AlignBottom | Qt::AlignRight);
    mail->addWidget(lblAttachment, 5, 0);
    mail->addWidget(edAttachmentName, 6, 0);
    // The text view takes the spare height, so when the left half is the taller one the boxes and
    // labels on this side keep their own height.
    mail->setRowStretch(4, 1);
    columns->addWidget(gbMail);

    StatusBar = named(new QStatusBar(this), "StatusBar");
    StatusBar->setSizeGripEnabled(false);
    setStatusBar(StatusBar);
    // The run's and the query's status texts stay while the pointer passes over the tool bar.
    new StatusTextKeeper(this, StatusBar);

    pmText = named(new QMenu(this), "pmText");
    actSave = named(pmText->addAction(tr("Save")), "Save1");
    pmText->addSeparator();
    actClear = named(pmText->addAction(tr("Clear")), "Clear1");

    // The order is a chain: each call starts with the widget that the call before ended with. The
    // file boxes take part with their inner line edits.
    setTabOrder(cbSql, lbxResult);
    setTabOrder(lbxResult, cbSubject);
    setTabOrder(cbSubject, edTextname->edit());
    setTabOrder(edTextname->edit(), memMail);
    setTabOrder(memMail, edAttachmentName->edit());

    // A fixed single border: the window keeps the size its controls need.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The size must be settled before the window is centred, as rect() is read for it. On an
    // available area of 1920 x 1040 at 0,0 the centre is 959,519; a window of 600 x 500 has its
    // centre at 299,249, so it moves to 660,270. Without a primary screen no position is set here.
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_placement = std::make_unique<FormPlacement>(this, QStringLiteral("Window"), FormPlacement::PositionOnly);
}

void MainWindow::connectHandlers()
{
    connect(btnSend, &QToolButton::clicked, this, guarded([this] { btnSendClick(); }));
    connect(btnPreview, &QToolButton::clicked, this, guarded([this] { btnPreviewClick(); }));
    connect(btnEdit, &QToolButton::clicked, this, guarded([this] { btnEditClick(); }));
    connect(btnLog, &QToolButton::clicked, this, guarded([this] { btnLogClick(); }));
    connect(btnConfig, &QToolButton::clicked, this, guarded([this] { btnConfigClick(); }));
    connect(btnHelp, &QToolButton::clicked, this, guarded([this] { btnHelpClick(); }));
    connect(ToolBar, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmToolBar->popup(ToolBar->mapToGlobal(pos)); });
    connect(actToolbarText, &QAction::toggled, this, [this](bool on) { setToolBarText(on); });
    connect(actExportFailures, &QAction::triggered, this, guarded([this] { ExportFailuresClick(); }));
    connect(actRetryFailures, &QAction::triggered, this, guarded([this] { RetryFailuresClick(); }));
    // The button's face and the first entry of its menu lead to the same handler.
    connect(btnAudience, &QToolButton::clicked, this, guarded([this] { ProcessMailboxClick(); }));
    connect(actProcessMailbox, &QAction::triggered, this, guarded([this] { ProcessMailboxClick(); }));
    connect(actSuppressionList, &QAction::triggered, this, guarded([this] { SuppressionListClick(); }));
    connect(actMailingReport, &QAction::triggered, this, guarded([this] { MailingReportClick(); }));

    // QComboBox emits activated when the user picks an entry, not when code changes the box.
    // Filling the history or setting the edit text therefore runs no query. The subject box below
    // relies on the same.
    connect(cbSql, qOverload<int>(&QComboBox::activated), this, guarded([this] { cbSqlClick(); }));
    // dispatchEvent accepts a key from the combo box or from its line edit, so both are watched.
    // Replacing the line edit later would need the filter installed again.
    cbSql->installEventFilter(this);
    cbSql->lineEdit()->installEventFilter(this);
    lbxResult->installEventFilter(this);
    connect(lbxResult, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        PopupMenuShown();
        // For a scroll area such as this list the requested position is in viewport coordinates,
        // so the viewport maps it; the tool bar above maps its own. PopupMenuShown runs before the
        // menu appears. The mail text's menu below follows the same pattern.
        mnuPopup->popup(lbxResult->viewport()->mapToGlobal(pos));
    });
    connect(actDelete, &QAction::triggered, this, guarded([this] { DeleteClick(); }));

    connect(cbSubject, qOverload<int>(&QComboBox::activated), this, guarded([this] { cbSubjectClick(); }));
    cbSubject->installEventFilter(this);
    cbSubject->lineEdit()->installEventFilter(this);
    connect(edTextname, &FileNameBox::afterDialog, this, guarded([this] { edTextnameAfterDialog(); }));
    connect(edTextname, &FileNameBox::left, this, guarded([this] { edTextnameExit(); }));
    connect(edAttachmentName, &FileNameBox::afterDialog, this, guarded([this] { edAttachmentNameAfterDialog(); }));
    connect(edAttachmentName, &FileNameBox::left, this, guarded([this] { edAttachmentNameExit(); }));
    edAttachmentName->edit()->installEventFilter(this);
    edTextname->edit()->installEventFilter(this);
    imgEditText->installEventFilter(this);
    connect(memMail, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        pmTextPopup();
        pmText->popup(memMail->viewport()->mapToGlobal(pos));
    });
    connect(actSave, &QAction::triggered, this, guarded([this] { SaveClick(); }));
    connect(actClear, &QAction::triggered, this, guarded([this] { ClearClick(); }));
}

// Watches the controls that connectHandlers registered. An exception must not travel on into Qt's
// event loop, so it is shown here, and the event then counts as consumed: the control does not go
// on to handle a key whose handler failed.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (m_destroying)
        return QMainWindow::eventFilter(watched, event);
    try {
        if (dispatchEvent(watched, event))
            return true;
    } catch (const std::exception &error) {
        Application::showException(error);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Key presses can be consumed, as their handlers return whether the key was used. Key releases,
// the loss of focus and the mouse events on the picture are observed and still reach their
// control, because those branches end in the false at the bottom.
bool MainWindow::dispatchEvent(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == cbSql || watched == cbSql->lineEdit())
            return cbSqlKeyPress(key);
        if (watched == cbSubject || watched == cbSubject->lineEdit())
            return cbSubjectKeyPress(key);
        if (watched == edAttachmentName->edit())
            return edAttachmentNameKeyPress(key);
        if (watched == edTextname->edit())
            return edTextnameKeyPress(key);
    } else if (type == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == lbxResult)
            lbxResultKeyUp(key);
        else if (watched == edAttachmentName->edit())
            edAttachmentNameKeyUp(key);
    } else if (type == QEvent::FocusOut && watched == cbSubject) {
        // The combo box holds the focus for its line edit (the line edit's focus events
        // come from the combo by a direct call that no event filter sees).
        cbSubjectFocusOut(static_cast<QFocusEvent *>(event)->reason());
    } else if (watched == imgEditText) {
        if (type == QEvent::MouseButtonPress) {
            EditTextPressed();
        } else if (type == QEvent::MouseButtonRelease) {
            EditTextReleased();
            // The label gets the release even when the pointer has left it with the button held
            // down. The frame is reset in either case, but the editor opens just for a release
            // inside the picture, so a press can be called off by dragging away.
            if (imgEditText->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
                EditTextClick();
        }
    }
    return false;
}

void MainWindow::FormCreate()
{
    QApplication::setApplicationName(QStringLiteral("Lettrovia"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lettrovia"));
    setWindowTitle(tr("Lettrovia"));

    // Settings come before the histories, so whatever loading the last subject sets off already
    // finds them in force.
    applySettings(SettingsFile(settingsPath()).readSettings());

    loadSubjectHistory();
    loadSqlHistory();
    // The list is sorted, so this is the alphabetically last statement, not the one run last. It
    // is shown in the box but not run.
    if (cbSql->count() > 0)
        cbSql->setEditText(cbSql->itemText(cbSql->count() - 1));
    // The texts beside the icons unless the file says otherwise.
    setToolBarText(SettingsFile(settingsPath()).readToolbarText().value_or(true));
}

bool MainWindow::FormCloseQuery()
{
    return MessageBox::confirm(tr("Do you really want to quit?")) == MessageBox::Answer::Yes;
}

void MainWindow::FormDestroy()
{
    try {
        // The shown subject and its files go into the history first; saved in the other order, the
        // latest change would be missing from the file.
        keepShownSubject();
        saveSubjectHistory();
        saveSqlHistory();
        SettingsFile(settingsPath()).writeLastFiles(edTextname->fileName(), edAttachmentName->fileName());
        SettingsFile(settingsPath()).writeToolbarText(m_toolBarText);
    } catch (const Exception &error) {
        // The program still ends: the keys written so far stay, the rest keep their old values.
        MessageBox::showMessage(error.message());
    }
}

// m_running is what closeEvent and closeWithoutAsking look at, so a run that ends has to call this
// with false or the window can no longer be closed.
void MainWindow::setRunning(bool running)
{
    m_running = running;
    centralWidget()->setEnabled(!running);
    for (QToolButton *button : {btnSend, btnPreview, btnAudience, btnConfig, btnHelp})
        button->setEnabled(!running);
    // A run switches the failures button off, but its end does not switch it on here, since not
    // every run leaves failures behind.
    if (running)
        btnFailures->setEnabled(false);
    // btnEdit once a query has run; btnLog stays usable so the log can be watched during a run.
    btnEdit->setEnabled(!running && m_haveResult);
}

void MainWindow::closeWithoutAsking()
{
    if (m_running)
        return;
    // The placement is stored while the window is still visible. close() is not used, as
    // closeEvent would ask its question; the histories are written later, by the destructor.
    m_placement->store();
    hide();
    emit closed();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The run is checked before the question, so the user is not asked about quitting when the
    // answer could not be followed.
    if (m_running) {
        event->ignore();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    m_placement->store();
    event->accept();
    emit closed();
}

void MainWindow::loadSqlHistory()
{
    const QStringList statements = SettingsFile(settingsPath()).readSqlHistory();
    // Each statement is put at its sorted place, whatever the order in the file. The limit is not
    // applied, so a longer history from the file is kept whole.
    for (const QString &statement : statements)
        insertSqlHistoryEntry(statement);
}

void MainWindow::saveSqlHistory()
{
    SettingsFile(settingsPath()).writeSqlHistory(sqlHistory());
}

// The comparison ignores case, and an equal entry is passed over, so a duplicate lands behind it.
// With "Select a" and "select c" in the list, "SELECT b" passes the first, stops at the second and
// goes in at index 1.
void MainWindow::insertSqlHistoryEntry(const QString &statement)
{
    int at = 0;
    while (at < cbSql->count() && cbSql->itemText(at).compare(statement, Qt::CaseInsensitive) <= 0)
        ++at;
    cbSql->insertItem(at, statement);
}

// A history that the program builds itself holds at most this many statements.
static constexpr int MaxSqlHistory = 8;

void MainWindow::rememberSqlStatement(const QString &statement)
{
    if (statement.isEmpty())
        return;
    for (int i = 0; i < cbSql->count(); ++i) {
        const QString entry = cbSql->itemText(i);
        if (entry.compare(statement, Qt::CaseInsensitive) != 0)
            continue;
        // The spelling just run is the one that works on a case-sensitive database.
        if (entry != statement) {
            // "select * from T" in the list gives way to "select * from t" when that has run.
            // Removing an entry shifts the indexes, which does no harm because the method returns
            // right after.
            cbSql->removeItem(i);
            insertSqlHistoryEntry(statement);
        }
        return;
    }
    // With eight entries the first one goes and the ninth takes its sorted place, so the count
    // stays at eight. A list that came longer from the file does not match and is not cut.
    if (cbSql->count() == MaxSqlHistory)
        cbSql->removeItem(0);
    insertSqlHistoryEntry(statement);
}

QStringList MainWindow::sqlHistory() const
{
    QStringList entries;
    for (int i = 0; i < cbSql->count(); ++i)
        entries << cbSql->itemText(i);
    return entries;
}

// The table model is built at the first click after a query and kept, so further clicks show the
// same one. Looking up primary keys may ask the database, hence the hourglass and the wait until
// the table is really wanted.
void MainWindow::btnEditClick()
{
    if (!m_resultTable && m_haveResult) {
        HourGlass hourGlass;
        // A reason in m_resultReadOnly settles the matter without asking for keys. Otherwise the
        // columns' origins decide, with the primary key looked up through the callback.
        const TableOrigin origin = m_resultReadOnly.isEmpty()
                                       ? TableOrigin::Of(m_resultOrigins, [this](const QString &schema, const QString &table) {
                                             return HdbcDatabase.PrimaryKey(schema, table);
                                         })
                                       : TableOrigin::ReadOnly(m_resultReadOnly);
        // The field names are those in force at this moment. A result that cannot be edited gets
        // an empty writer, so there is nothing that could write a cell back.
        m_resultTable = std::make_unique<RecipientTableModel>(
            EmailListe, m_resultColumns, origin,
            RecipientTableModel::Fields{m_settings.FieldFirstname, m_settings.FieldLastname, m_settings.FieldEmail, m_settings.FieldInfo},
            origin.Editable() ? OdbcCellWriter(HdbcDatabase, origin) : RecipientTableModel::Writer());
        // An edit in the table also has to show in the recipient list, whose line is refreshed by
        // row. The connection ends with the model when it is replaced.
        connect(m_resultTable.get(), &RecipientTableModel::recipientChanged, this, &MainWindow::refreshRecipientLine);
    }
    // The window keeps ownership of the model. Without a query result the pointer is null, and a
    // receiver has to allow for that.
    emit databaseWindowRequested(m_resultTable.get());
}

void MainWindow::btnConfigClick()
{
    emit configurationRequested();
}

void MainWindow::btnHelpClick()
{
    emit helpRequested();
}

void MainWindow::btnLogClick()
{
    emit logWindowRequested();
}

void MainWindow::setLogWindowOpen(bool open)
{
    // A click toggles the checkable button by itself; this call puts it back in step with the log
    // window. setChecked emits no clicked signal, so it does not request the window again.
    btnLog->setChecked(open);
}

void MainWindow::useEditor(MailTextEditor *editor)
{
    // m_editor is a QPointer and does not own the editor: it turns null if the editor is deleted
    // elsewhere. The progress dialog is held the same way.
    m_editor = editor;
}

void MainWindow::useProgressDialog(ProgressDialog *progress)
{
    m_progress = progress;
}

void MainWindow::EditTextPressed()
{
    // The sunken frame makes the picture look like a pressed button. paImage has a fixed size, so
    // the frame coming and going does not move the other controls.
    paImage->setFrameShape(QFrame::Panel);
    paImage->setFrameShadow(QFrame::Sunken);
}

void MainWindow::EditTextReleased()
{
    paImage->setFrameShape(QFrame::NoFrame);
}
