#include "frmKanzleiumstellung.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VemoKanzleiumstellung"));
    frmKanzleiumstellung w;
    w.show();
    return app.exec();
}
