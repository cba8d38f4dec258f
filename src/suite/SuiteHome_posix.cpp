// The suite home's default on Linux: in the user's data directory.
#include "suite/SuiteHome.h"

#include <QStandardPaths>

QString SuiteHome::defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/VemoSuite");
}
