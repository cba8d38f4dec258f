// One application object for a whole GoogleTest binary, on the offscreen platform unless the
// caller chose another (the screenshot scripts run under Xvfb). The tests of widgets and app get
// a QApplication with the window components installed, as the program has them; the layers
// below get a QGuiApplication and none of them.
#ifdef VK_TEST_WIDGETS
#include "widgets/WidgetComponents.h"

#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif
#include "errors/ProcessEnd.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    TestApplication::setApplicationName(QStringLiteral("VemoKanzleiumstellung"));
#ifdef VK_TEST_WIDGETS
    registerWidgetComponents();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return endProcess(RUN_ALL_TESTS());
}
