/*
 * Delivers events inside a try block, so that an exception from a handler ends in a message box
 * instead of unwinding through Qt's event loop, and the event is reported as not handled. The
 * constructor also installs the application-wide helpers.
 */
#include "gui/platform/Application.h"

#include "gui/platform/AccessibleNames.h"
#include "core/platform/Exceptions.h"
#include "gui/platform/FocusFrame.h"
#include "gui/platform/HeldKeyGuard.h"
#include "gui/platform/MessageBox.h"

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
    // Tested here as well as in notify, because guarded() passes on whatever std::exception it
    // catches, EAbort included.
    if (dynamic_cast<const EAbort *>(&error))
        return;
    if (const auto *e = dynamic_cast<const Exception *>(&error))
        MessageBox::showMessage(e->message());
    else
        MessageBox::showMessage(QString::fromUtf8(error.what()));
}
