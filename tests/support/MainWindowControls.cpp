/*
 * Looks up the main window's controls by object name and stores them as typed pointers, so tests
 * can reach them without access to the window's members. All lookups happen in the constructor's
 * initializer list, and the window keeps ownership.
 */
#include "MainWindowControls.h"

#include "gui/platform/FileNameBox.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

namespace {

template <typename T>
T *named(const QWidget &window, const char *name)
{
    // Searches the whole tree of children and also matches subclasses of T, so a QListWidget
    // satisfies a QListView member.
    T *found = window.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("the main window has no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

} // namespace

// FIND(btnSend) becomes btnSend(named<QToolButton>(window, "btnSend")), so renaming a member
// changes the name searched for. FIND_NAMED serves members whose object name differs.
#define FIND(name) name(named<std::remove_pointer_t<decltype(name)>>(window, #name))
#define FIND_NAMED(name, text) name(named<std::remove_pointer_t<decltype(name)>>(window, text))

MainWindowControls::MainWindowControls(const QWidget &window)
    : FIND(ToolBar), FIND_NAMED(actToolbarText, "ToolbarText1"), FIND(btnSend), FIND(btnPreview), FIND(btnEdit), FIND(btnLog), FIND(btnFailures),
      FIND_NAMED(actExportFailures, "ExportFailures1"), FIND_NAMED(actRetryFailures, "RetryFailures1"), FIND(btnAudience), FIND_NAMED(actProcessMailbox, "ProcessMailbox1"), FIND_NAMED(actSuppressionList, "SuppressionList1"),
      FIND_NAMED(actMailingReport, "MailingReport1"), FIND(btnConfig), FIND(btnHelp), FIND(gbDatabase), FIND(lblSql), FIND(cbSql), FIND(lblCount),
      FIND(lbxResult), FIND_NAMED(mnuPopup, "PopupMenu1"), FIND_NAMED(actDelete, "Delete1"), FIND(gbMail), FIND(lblSubject), FIND(cbSubject), FIND(lblTextname),
      FIND(edTextname), FIND(memMail), FIND(paImage), FIND_NAMED(imgEditText, "Image1"), FIND(edAttachmentName), FIND(StatusBar), FIND(pmText),
      FIND_NAMED(actSave, "Save1"), FIND_NAMED(actClear, "Clear1")
{
}
