#include "platform/Application.h"

#include "platform/AccessibleNames.h"
#include "platform/Exceptions.h"
#include "platform/FocusFrame.h"
#include "platform/HeldKeyGuard.h"
#include "platform/MessageBox.h"

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    AccessibleNames::completeOnShow(*this);
    FocusFrame::follow(*this);
    installEventFilter(new HeldKeyGuard(this));
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const EAbort &) {
        return false;
    } catch (const std::exception &error) {
        showException(error);
        return false;
    }
}

void Application::showException(const std::exception &error)
{
    if (dynamic_cast<const EAbort *>(&error))
        return;
    if (const auto *e = dynamic_cast<const Exception *>(&error))
        MessageBox::showMessage(e->message());
    else
        MessageBox::showMessage(QString::fromUtf8(error.what()));
}
