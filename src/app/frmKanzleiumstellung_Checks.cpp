// The two checks at the end of start-up: the scheduler service and the search path.
#include "frmKanzleiumstellung.h"

#include "SearchPath.h"
#include "errors/ComponentFactory.h"
#include "errors/VbProc.h"
#include "suite/ComponentCheck.h"
#include "suite/SuiteSettings.h"
#include "suite/SystemParameters.h"
#include "widgets/CursorService.h"
#include "widgets/MessageBoxService.h"

// The check itself, for start-up and before a run: its protocol entries under proc, the call's
// entry beginning with prefix; the hourglass while the portal answers, when asked for.
bool frmKanzleiumstellung::schedulerCheck(VbProc &p, const QString &proc, const QString &prefix, bool hourglass)
{
    p.beforeRaise = [this, hourglass](ErrorRecord &err) {
        if (moRun->moKsd)
            err.source = moRun->moKsd->LastErrorSource();
        if (hourglass)
            CursorService::restore();
    };
    if (numericValue(SystemParameters::GetParameter(156)) < 2)
        return true;
    if (SuiteSettings::current().ignoreSchedulerStatusOnProgStart) {
        mWriteProtocol(3, proc,
                       QStringLiteral("Scheduler-Dienst wird nicht geprüft --> ini-Schalter "
                                      "IgnoreSchedulerStatusOnProgStart gesetzt"));
        return true;
    }
    if (hourglass)
        CursorService::setHourglass();
    if (!moRun->moKsd) {
        p.statementText = ComponentCheck::DescribeCreate(
            QStringLiteral("QVR_Applications_Global_PortalCOM.dll"),
            QStringLiteral("Set moKsd = New QVR_Applications_Global_PortalCOM.ROTEntrypoint"));
        moRun->moKsd = ComponentFactory<IROTEntrypoint>::create();
        p.statementText.clear();
    }
    qint16 state = 0;
    qint32 age = 0;
    QString service;
    QString text;
    const bool reachable = moRun->moKsd->CheckLmgIsReachable(state, age, service, text);
    mWriteProtocol(1, proc,
                   prefix + QStringLiteral("Aufruf von moKsd.CheckLmgIsReachable: ")
                       + (reachable ? QStringLiteral("Wahr") : QStringLiteral("Falsch")));
    if (hourglass)
        CursorService::restore();
    return reachable;
}

bool frmKanzleiumstellung::mbCheckKSDSchedulerIsAvailable()
{
    return vbProc(__func__, this, OnError::ReRaise, [&](VbProc &p) {
        return schedulerCheck(p, QStringLiteral("mbCheckKSDSchedulerIsAvailable"), QString(), true);
    });
}

bool frmKanzleiumstellung::mbCheckSchedulerBeforeRun()
{
    return vbProc(__func__, this, OnError::ReRaise, [&](VbProc &p) {
        mbSchedulerRefused = false;
        // The switch that lets an office start without the scheduler lets it run without it too.
        if (schedulerCheck(p, QStringLiteral("Scheduler-Prüfung"), QStringLiteral("Vor der Umstellung: "), false))
            return true;
        // Refused as at start-up, with its text; the check box and the button stay disabled.
        mbSchedulerVerfuegbar = false;
        mbSchedulerRefused = true;
        MessageBoxService::show(this, schedulerWarningText(), QStringLiteral("Achtung"), MessageBoxService::Warning,
                                MessageBoxService::Ok);
        chkDatensicherung->setEnabled(false);
        cmdFertig->setEnabled(false);
        mUpdateFertigHinweis();
        return false;
    });
}

bool frmKanzleiumstellung::mbCheckAndSetEnvironmentVariable()
{
    return vbProc(__func__, this, OnError::ReRaise, [&] {
        if (numericValue(SystemParameters::GetParameter(156)) < 2)
            return false;
        // The whole value, however long: a value cut at some buffer size and written back
        // would lose the rest of the search path.
        const QString oldPath = SearchPath::processPath();
        const QString dataDir = moBSTools->GetPath(BSToolsClass::PathData, false);
        const QString ngPath = SuiteSettings::current().ngPath;
        const std::optional<QString> newPath =
            SearchPath::extended(oldPath, dataDir, ngPath, SearchPath::NativeWindows);
        if (!newPath)
            return false;
        if (!SearchPath::setProcessPath(*newPath))
            throw VbError(ErrNo::Internal, QStringLiteral("Die Umgebungsvariable PATH konnte nicht gesetzt werden."));
        return true;
    });
}
