#pragma once

#include "XServer.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

namespace TestSupport {

// The main() of a window test that needs a real X server: starts a private Xvfb, points Qt's
// xcb plugin at it, then runs the test class with an application object of the given kind.
template <typename Test, typename App = QApplication>
int execOnPrivateXServer(int argc, char **argv)
{
    XServer server;
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.errorText()));
        return 1;
    }
    qputenv("DISPLAY", server.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    App app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace TestSupport
