#include "MainWindowControls.h"

#include "platform/FileNameBox.h"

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
    T *found = window.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("the main window has no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

} // namespace

#define FIND(name) name(named<std::remove_pointer_t<decltype(name)>>(window, #name))

MainWindowControls::MainWindowControls(const QWidget &window)
    : FIND(ToolBar), FIND(ToolbarText1), FIND(btnSend), FIND(btnPreview), FIND(btnEdit), FIND(btnLog), FIND(btnFailures),
      FIND(ExportFailures1), FIND(RetryFailures1), FIND(btnAudience), FIND(ProcessMailbox1), FIND(SuppressionList1),
      FIND(MailingReport1), FIND(btnConfig), FIND(btnHelp), FIND(gbDatabase), FIND(lblSql), FIND(cbSql), FIND(lblCount),
      FIND(lbxResult), FIND(PopupMenu1), FIND(Delete1), FIND(gbMail), FIND(lblSubject), FIND(cbSubject), FIND(lblTextname),
      FIND(edTextname), FIND(memMail), FIND(paImage), FIND(Image1), FIND(edAttachmentName), FIND(StatusBar), FIND(pmText),
      FIND(Save1), FIND(Clear1)
{
}
