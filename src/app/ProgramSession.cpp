// The program behind its window: start-up and login, the protocol, the start-up checks, the office
// list and the previews in the grid, and "Ausführen" around the changeover run.
#include "ProgramSession.h"

#include "SearchPath.h"
#include "changeover/ChangeoverCategories.h"
#include "db/DatabaseCommand.h"
#include "db/DbSettings.h"
#include "db/LockWaitProbe.h"
#include "errors/BSErrorHandling.h"
#include "errors/ComponentFactory.h"
#include "errors/VbProc.h"
#include "preview/PreviewStatements.h"
#include "suite/Clock.h"
#include "suite/ComponentCheck.h"
#include "suite/SuiteSettings.h"
#include "suite/SystemParameters.h"
#include "widgets/CursorService.h"
#include "widgets/LoginInterop.h"
#include "widgets/MessageBoxService.h"
#include "widgets/ctlBrowser.h"

#include <QCoreApplication>

namespace {
const QString kApplication = QStringLiteral("VemoKanzleiumstellung");
namespace PS = PreviewStatements;
} // namespace

ProgramSession::ProgramSession(QString className) : m_className(std::move(className))
{
    moRun = std::make_unique<ChangeoverRun>(
        m_className, [this](qint32 kind, const QString &proc, const QString &msg) { mWriteProtocol(kind, proc, msg); });
}

ProgramSession::~ProgramSession() = default;

QString ProgramSession::protocolFileName(const QDateTime &start)
{
    return kApplication + QLatin1Char('_') + start.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QString ProgramSession::schedulerWarningText()
{
    const QString crlf2 = QStringLiteral("\r\n\r\n");
    return QStringLiteral("Der KORVANT Scheduler-Dienst ist nicht erreichbar und wird nicht ausgeführt.") + crlf2
           + QStringLiteral(
               "Alle Aktionen oder Speicherungen von Stammdatenänderungen, die für die Synchronisation nach "
               "KORVANT Online erforderlich sind, können nur bei gestartetem Dienst durchgeführt werden.")
           + crlf2
           + QStringLiteral(
               "Der Dienst muss für die Synchronisation nach KORVANT Online sowie zum Versenden und Empfangen "
               "von KORVANT Sendora Daten gestartet werden.")
           + crlf2
           + QStringLiteral("Bitte wenden Sie sich schnellstmöglich an Ihren Systemadministrator, um den KORVANT "
                            "Scheduler-Dienst wieder zu starten. ")
           + QStringLiteral("Sobald der KORVANT Scheduler wieder erreichbar ist und ausgeführt wird, können Sie die "
                            "Umstellung durchführen. Das Ansehen der Daten ist weiterhin möglich.")
           + crlf2
           + QStringLiteral("Die Checkbox zur Datensicherung und die Schaltfläche 'Ausführen' werden deaktiviert.");
}

QString ProgramSession::previewLockedText(int seconds)
{
    return QStringLiteral("Anzeige nicht möglich.  \r\nDie Daten sind von einem anderen Programm gesperrt. "
                          "Nach %1 Sekunden Wartezeit wurde die Anzeige abgebrochen.\r\n\r\n"
                          "Versuchen Sie es später noch einmal, wenn das andere Programm fertig ist.")
        .arg(seconds);
}

// ---- start-up -------------------------------------------------------------------------------------

void ProgramSession::Form_Load()
{
    bool loggedIn = false;
    vbProc("Form_Load", m_className, OnError::Report, [&](VbProc &p) {
        // Before the login succeeded a failed start-up ends the program; later the window
        // opens in the state reached.
        p.afterReport = [&] {
            if (loggedIn)
                showWindow();
            else
                endWithoutWindow();
        };

        p.statementText = ComponentCheck::DescribeCreate(QStringLiteral("srvBS.dll"),
                                                         QStringLiteral("Set moBSTools = New srvBS.BSToolsClass"));
        moBSTools = ComponentFactory<IBSTools>::create();
        p.statementText.clear();

        p.statementText =
            ComponentCheck::DescribeCreate(QStringLiteral("srvAEProtokoll.dll"),
                                           QStringLiteral("Set moProtokoll = New srvAEProtokoll.AEProtokollClass"));
        moProtokoll = ComponentFactory<IAEProtokoll>::create();
        p.statementText.clear();

        moProtokoll->SetDirectory(moBSTools->GetPath(BSToolsClass::PathProtocol, false));
        moProtokoll->SetFileName(protocolFileName(Clock::now()));
        moProtokoll->SetApplication(kApplication);
        moProtokoll->SetActive(true);

        mWriteProtocol(1, QStringLiteral("OpenTL"), QString());
        OpenTL();

        if (!mbLogin())
            return; // the program ends without showing its window
        loggedIn = true;
        mSetRunProgram();
        mWriteProtocol(1, QStringLiteral("Login"), QStringLiteral("mlMitId = ") + QString::number(mlMitId));

        moRun->mbKanzleiOnline = numericValue(SystemParameters::GetParameter(159)) == 2;
        mSetHeader();

        mShowKanzleien();
        if (isEnded())
            return;

        if (!mbCheckKSDSchedulerIsAvailable()) {
            mbSchedulerVerfuegbar = false;
            showWindow();
            MessageBoxService::show(dialogParent(), schedulerWarningText(), QStringLiteral("Achtung"),
                                    MessageBoxService::Warning, MessageBoxService::Ok);
            schedulerRefused();
        }
        startupChecked();

        mbCheckAndSetEnvironmentVariable();
        showWindow();
        startupDone();
    });
}

bool ProgramSession::mbLogin()
{
    return vbProc(__func__, m_className, OnError::ReRaise, [&](VbProc &p) {
        p.statementText =
            ComponentCheck::DescribeCreate(QStringLiteral("Tlx_Fenu_Sys_Login_Interop.dll"),
                                           QStringLiteral("Set oLogin = New Tlx_Fenu_Sys_Login_Interop.LoginInterop"));
        std::unique_ptr<ILoginInterop> oLogin = ComponentFactory<ILoginInterop>::create();
        p.statementText.clear();

        oLogin->Prepare(3);
        // Failed attempts go to this run's protocol (a problem entry that names the user, never the
        // password); they do not count as problems of a changeover.
        oLogin->SetFailureLog(
            [this](const QString &message) { mWriteProtocol(2, QStringLiteral("mbLogin"), message); });
        LoginResult result = oLogin->Login(0, 0);
        const bool succeeded = result.Succeeded();
        const qint32 id = succeeded ? result.MitId() : 0;
        const QString user = result.UserName();
        result = LoginResult();
        oLogin.reset();

        if (succeeded) {
            mlMitId = id;
            msBenutzer = user;
        } else
            endWithoutWindow();
        return succeeded;
    });
}

void ProgramSession::mSetHeader()
{
    vbProc(__func__, m_className, OnError::ReRaise, [&] {
        if (moRun->mbKanzleiOnline) {
            showOnlineMode(QStringLiteral(" Automatische Anpassung KORVANT Online, Kanzlei Online."));
            mWriteProtocol(1, QStringLiteral("Mit automatischer Anpassung KORVANT Online, Kanzlei Online"), QString());
        } else if (numericValue(SystemParameters::GetParameter(156)) >= 2) {
            showOnlineMode(QStringLiteral(" Automatische Anpassung KORVANT Online."));
            mWriteProtocol(1, QStringLiteral("Mit automatischer Anpassung KORVANT Online"), QString());
        }
    });
}

void ProgramSession::mSetRunProgram()
{
    ChangeoverRun::Program program;
    program.benutzer = msBenutzer;
    program.mitId = mlMitId;
    program.bsTools = moBSTools.get();
    program.protocolFileName = [](const QDateTime &start) { return protocolFileName(start); };
    program.schedulerAvailable = [this] { return mbSchedulerVerfuegbar; };
    moRun->setProgram(std::move(program));
}

void ProgramSession::OpenTL() {}

void ProgramSession::CloseTL()
{
    vbProc(__func__, m_className, OnError::ReRaise, [&] {
        if (moTL) {
            moTL->Close();
            moTL.reset();
        }
    });
}

void ProgramSession::releaseComponents()
{
    // Each step stands on its own; a failing one does not keep the others from running.
    const auto step = [](auto &&f) {
        try {
            f();
        } catch (...) {
        }
    };
    step([&] { moRun->moAuftragCPM.reset(); });
    step([&] { moRun->moKsd.reset(); });
    step([&] { CloseTL(); });
}

void ProgramSession::mShowKanzleien()
{
    try {
        const QString sql = PS::mShowKanzleien();
        mWriteProtocol(1, QStringLiteral("mShowKanzleien"), sql);
        ctlBrowser *g = grid();
        // BrowserFlags stays as it is.
        g->setMitarbeiterId(mlMitId);
        g->setModulId(0);
        g->setLayoutKey(QString::fromUtf16(PS::LayoutKeyKanzleien));
        g->setSql(sql);
        g->setCaption(QStringLiteral("Kanzleien"));
        g->LoadData();
    } catch (...) {
        // Without the office list the tool is of no use: say so and end, without a report
        // and without a protocol entry.
        Err().Clear();
        MessageBoxService::show(
            dialogParent(),
            QStringLiteral("Anmeldung am SQL-Server nicht möglich. Fehlende oder falsche Zugriffsrechte"),
            QCoreApplication::applicationName(), MessageBoxService::Information, MessageBoxService::Ok);
        endWithoutWindow();
    }
}

// ---- start-up checks --------------------------------------------------------------------------------

// The check itself, for start-up and before a run: its protocol entries under proc, the call's
// entry beginning with prefix; the hourglass while the portal answers, when asked for.
bool ProgramSession::schedulerCheck(VbProc &p, const QString &proc, const QString &prefix, bool hourglass)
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

bool ProgramSession::mbCheckKSDSchedulerIsAvailable()
{
    return vbProc(__func__, m_className, OnError::ReRaise, [&](VbProc &p) {
        return schedulerCheck(p, QStringLiteral("mbCheckKSDSchedulerIsAvailable"), QString(), true);
    });
}

bool ProgramSession::mbCheckSchedulerBeforeRun()
{
    return vbProc(__func__, m_className, OnError::ReRaise, [&](VbProc &p) {
        moRun->mbSchedulerRefused = false;
        // The switch that lets an office start without the scheduler lets it run without it too.
        if (schedulerCheck(p, QStringLiteral("Scheduler-Prüfung"), QStringLiteral("Vor der Umstellung: "), false))
            return true;
        // Refused as at start-up, with its text; the check box and the button stay disabled.
        mbSchedulerVerfuegbar = false;
        moRun->mbSchedulerRefused = true;
        MessageBoxService::show(dialogParent(), schedulerWarningText(), QStringLiteral("Achtung"),
                                MessageBoxService::Warning, MessageBoxService::Ok);
        schedulerRefused();
        return false;
    });
}

bool ProgramSession::mbCheckAndSetEnvironmentVariable()
{
    return vbProc(__func__, m_className, OnError::ReRaise, [&] {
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

// ---- protocol -------------------------------------------------------------------------------------

void ProgramSession::mWriteProtocol(qint32 kind, QString procedure, QString message)
{
    vbProc(__func__, m_className, OnError::ReRaise, [&] {
        QStringList entry(7);
        entry[0] = std::move(procedure);
        entry[1] = std::move(message);
        if (!moProtokoll)
            throw VbError(ErrNo::ObjectMissing, QStringLiteral("Objektvariable nicht festgelegt (moProtokoll)"));
        moProtokoll->WriteEntry(kind, entry);
    });
}

void ProgramSession::mProtocolBackup(bool made)
{
    mWriteProtocol(1, QStringLiteral("Datensicherung"),
                   QStringLiteral("Datensicherung wurde erstellt: = ")
                       + (made ? QStringLiteral("Ja") : QStringLiteral("Nein")));
}

bool ProgramSession::mbGridLogStatement(const QString &purpose, const QString &sql)
{
    bool written = false;
    vbProc(__func__, m_className, OnError::Report, [&] {
        mWriteProtocol(1, QStringLiteral("ctlBrowser ") + purpose, sql);
        written = true;
    });
    return written;
}

// ---- previews -------------------------------------------------------------------------------------

void ProgramSession::mShowPreviewInGrid(qint32 category, const SelectionInput &in, const QString &caption)
{
    const QByteArray procName = PS::procName(category).toLatin1();
    vbProc(procName.constData(), m_className, OnError::ReRaise, [&](VbProc &p) {
        const QString sql = PS::build(category, in);
        p.statementText = sql;
        // Into the protocol before the grid runs it, so that a rejected statement is recorded.
        mWriteProtocol(1, QString::fromLatin1(procName), sql);
        ctlBrowser *g = grid();
        g->setBrowserFlags(32);
        g->setMitarbeiterId(mlMitId);
        g->setModulId(0);
        g->setLayoutKey(PS::layoutKey(category));
        g->setSql(sql);
        g->setCaption(caption);
        mbPreviewLocked = false;
        try {
            g->LoadData();
        } catch (const VbError &e) {
            if (e.number() != ErrNo::LockTimeout)
                throw;
            // Rows locked by another program are no fault of the statement: the clerk is told in
            // plain words (no statement, no server text) and the protocol keeps what the server said.
            mbPreviewLocked = true;
            mWriteProtocol(2, QString::fromLatin1(procName),
                           QStringLiteral("Fehler: ") + QString::number(e.number()) + QLatin1Char(' ')
                               + e.record().description);
            MessageBoxService::show(dialogParent(), previewLockedText(DbSettings::current().lockTimeoutSeconds),
                                    QStringLiteral("Vemo Kanzleiumstellung"), MessageBoxService::Warning,
                                    MessageBoxService::Ok);
        }
    });
}

QString ProgramSession::previewCaption(qint32 category, const PreviewChoice &c)
{
    if (category < 0 || category >= ChangeoverCategories::Count)
        return QStringLiteral("Kanzleien");
    QString text = ChangeoverCategories::caption(category) + QStringLiteral(" der Kanzlei ") + c.officeNr
                   + QLatin1Char(' ') + c.officeName;
    if (c.clientNrs.isEmpty()) {
        text += QStringLiteral(", alle Mandanten");
        QStringList also;
        if (c.papierkorb)
            also << QStringLiteral("auch im Papierkorb");
        if (c.mandantBis)
            also << QStringLiteral("auch mit „Mandant bis“");
        if (!also.isEmpty())
            text += QStringLiteral(" (") + also.join(QStringLiteral(", ")) + QLatin1Char(')');
    } else {
        constexpr int Shown = 10;
        QStringList numbers;
        for (const qint32 nr : c.clientNrs.mid(0, Shown))
            numbers << QString::number(nr);
        text += (c.clientNrs.size() == 1 ? QStringLiteral(", Mandant ") : QStringLiteral(", Mandanten "))
                + numbers.join(QStringLiteral(", "));
        if (c.clientNrs.size() > Shown)
            text += QStringLiteral(" … (%1 Mandanten)").arg(c.clientNrs.size());
    }
    if ((category == PS::FaktNichtVerrechneteVorschuesse || category == PS::Auftrage) && c.year > 0)
        text += QStringLiteral(", ab Auftragsjahr %1").arg(c.year);
    return text;
}

QString ProgramSession::noSourceOfficeText()
{
    return QStringLiteral("Anzeige nicht möglich.  \r\nWählen Sie die Kanzlei von der umgestellt werden soll.");
}

// ---- the run --------------------------------------------------------------------------------------

void ProgramSession::mAction(const std::function<ChangeoverRun::Selection()> &choose)
{
    moRun->mbEingabeAbgelehnt = false;
    vbProc("mAction", m_className, OnError::Report, [&](VbProc &p) {
        const ChangeoverRun::Selection s = choose();
        moRun->mAction(p, s);
    });
    moRun->endAction();
}

bool ProgramSession::runWaitsForLock()
{
    DatabaseWorker *worker = moRun->worker();
    const qint64 session = worker ? DatabaseCommand::sessionOfThread(worker->thread()) : 0;
    if (session <= 0)
        return false;
    if (!moLockWaitProbe)
        moLockWaitProbe = std::make_unique<LockWaitProbe>(DbSettings::current());
    if (!mbLockProbeLogged) {
        // Once per program: the same question is asked each second while a run works.
        mbLockProbeLogged = true;
        mWriteProtocol(1, QStringLiteral("Sperrprüfung"), moLockWaitProbe->statementFor(session));
    }
    return moLockWaitProbe->isWaiting(session);
}

void ProgramSession::endLockWaitChecks() { moLockWaitProbe.reset(); }

void ProgramSession::requestRunCancel(bool quitAfterwards)
{
    if (moRun->mbRunActive)
        moRun->requestCancel(quitAfterwards);
}
