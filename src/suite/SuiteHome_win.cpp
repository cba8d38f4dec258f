// The suite home's default on Windows: where the suite keeps it for every user of the PC,
// %ProgramData%\VemoSuite (the installer gives the users the right to write its protocols).
#include "suite/SuiteHome.h"

#include <QDir>

QString SuiteHome::defaultRoot()
{
    QString programData = qEnvironmentVariable("ProgramData");
    if (programData.isEmpty())
        programData = QStringLiteral("C:\\ProgramData");
    return QDir::fromNativeSeparators(programData) + QStringLiteral("/VemoSuite");
}
