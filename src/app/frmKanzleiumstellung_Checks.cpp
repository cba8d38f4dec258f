// The two checks at the end of start-up: the scheduler service and the search path.
#include "frmKanzleiumstellung.h"

#include "SearchPath.h"
#include "errors/ComponentFactory.h"
#include "errors/VbProc.h"
#include "suite/ComponentCheck.h"
#include "suite/SystemParameters.h"
#include "widgets/CursorService.h"

bool frmKanzleiumstellung::mbCheckKSDSchedulerIsAvailable()
{
    return vbProc(__func__, this, OnError::ReRaise, [&](VbProc &p) {
        p.beforeRaise = [this](ErrorRecord &err) {
            if (moKsd)
                err.source = moKsd->LastErrorSource();
            CursorService::restore();
        };
        bool result = true;
        if (numericValue(SystemParameters::GetParameter(156)) < 2)
            return result;

        if (moBSTools->ReadIniValue(moBSTools->GetIniFileName(), QStringLiteral("Sonderfunktion"),
                                    QStringLiteral("IgnoreSchedulerStatusOnProgStart"))
            == QLatin1String("1")) {
            mWriteProtocol(3, QStringLiteral("mbCheckKSDSchedulerIsAvailable"),
                           QStringLiteral("Scheduler-Dienst wird nicht geprüft --> ini-Schalter "
                                          "IgnoreSchedulerStatusOnProgStart gesetzt"));
            return result;
        }

        CursorService::setHourglass();
        if (!moKsd) {
            p.statementText = ComponentCheck::DescribeCreate(
                QStringLiteral("QVR_Applications_Global_PortalCOM.dll"),
                QStringLiteral("Set moKsd = New QVR_Applications_Global_PortalCOM.ROTEntrypoint"));
            moKsd = ComponentFactory<IROTEntrypoint>::create();
            p.statementText.clear();
        }
        qint16 state = 0;
        qint32 age = 0;
        QString service;
        QString text;
        const bool reachable = moKsd->CheckLmgIsReachable(state, age, service, text);
        mWriteProtocol(1, QStringLiteral("mbCheckKSDSchedulerIsAvailable"),
                       QStringLiteral("Aufruf von moKsd.CheckLmgIsReachable: ")
                           + (reachable ? QStringLiteral("Wahr") : QStringLiteral("Falsch")));
        result = reachable;
        CursorService::restore();
        return result;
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
        const QChar sep = SearchPath::NativeWindows ? QLatin1Char('\\') : QLatin1Char('/');
        const QString dataDirWithSep = dataDir.endsWith(sep) ? dataDir : dataDir + sep;
        const QString ngPath = moBSTools->ReadIniValue(dataDirWithSep + QStringLiteral("daten.ini"),
                                                       QStringLiteral("RELATIV"), QStringLiteral("NGPath"));
        const std::optional<QString> newPath =
            SearchPath::extended(oldPath, dataDir, ngPath, SearchPath::NativeWindows);
        if (!newPath)
            return false;
        if (!SearchPath::setProcessPath(*newPath))
            throw VbError(ErrNo::Internal, QStringLiteral("Die Umgebungsvariable PATH konnte nicht gesetzt werden."));
        return true;
    });
}
