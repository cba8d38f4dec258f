// One QApplication for a whole GoogleTest binary, on the offscreen platform unless the
// caller chose another (the screenshot scripts run under Xvfb).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VemoKanzleiumstellung"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
