// BSHelpClass: the help component (says that there is no help file).
#include "widgets/BSHelpClass.h"

#include "widgets/MessageBoxService.h"

#include <QApplication>

namespace {
QList<BSHelpClass::Call> &callList()
{
    static QList<BSHelpClass::Call> c;
    return c;
}
} // namespace

void BSHelpClass::ShowHelp(qint32 a, qint32 b, qint32 c, qint32 d)
{
    callList().append({a, b, c, d});
    MessageBoxService::show(QApplication::activeWindow(), QStringLiteral("Zu diesem Thema ist keine Hilfe verfügbar."),
                            QStringLiteral("Hilfe"), MessageBoxService::Information, MessageBoxService::Ok,
                            MessageBoxService::Ok);
}

const QList<BSHelpClass::Call> &BSHelpClass::calls() { return callList(); }

void BSHelpClass::clearCalls() { callList().clear(); }
