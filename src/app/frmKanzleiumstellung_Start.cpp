// Start-up, login and shutdown of the window.
#include "frmKanzleiumstellung.h"

#include "errors/ComponentFactory.h"
#include "errors/VbProc.h"
#include "suite/Clock.h"
#include "suite/ComponentCheck.h"
#include "suite/SystemParameters.h"
#include "widgets/LoginInterop.h"
#include "widgets/MessageBoxService.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

namespace {
const QString kApplication = QStringLiteral("VemoKanzleiumstellung");
}

QString frmKanzleiumstellung::protocolFileName(const QDateTime &start)
{
    return kApplication + QLatin1Char('_') + start.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QString frmKanzleiumstellung::schedulerWarningText()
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

void frmKanzleiumstellung::connectShellEvents()
{
    // A check box's handler runs whenever its value changes, also when the program sets it;
    // setting the value it already has runs nothing.
    connect(chkPapierkorb, &QCheckBox::toggled, this, [this] { chkPapierkorb_Click(); });
    connect(chkMandantBis, &QCheckBox::toggled, this, [this] { chkMandantBis_Click(); });
    connect(chkDatensicherung, &QCheckBox::toggled, this, [this] { chkDatensicherung_Click(); });
    connect(ctlMandant, &SelectionField::Validate, this, [this](bool &cancel) {
        qint16 c = cancel ? -1 : 0;
        ctlMandant_Validate(c);
        cancel = c != 0;
    });
    connect(ctlMandant, &SelectionField::Changed, this, [this] { ctlMandant_Changed(); });
    // The line beside the buttons follows what it names.
    for (QCheckBox *box : chkSelection)
        connect(box, &QCheckBox::toggled, this, [this] { mUpdateFertigHinweis(); });
    for (SelectionField *field : {ctlKanzleiVon, ctlKanzleiAuf, ctlMandant}) {
        connect(field, &SelectionField::Changed, this, [this] { mUpdateFertigHinweis(); });
        connect(field, &SelectionField::unresolvedChanged, this, [this] { mUpdateFertigHinweis(); });
    }
    connect(cmdLog, &QPushButton::clicked, this, [this] { cmdLog_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

void frmKanzleiumstellung::Form_Load()
{
    bool loggedIn = false;
    vbProc(__func__, this, OnError::Report, [&](VbProc &p) {
        // Before the login succeeded a failed start-up ends the program; later the window
        // opens in the state reached.
        p.afterReport = [&] {
            if (loggedIn)
                show();
            else
                unloadWindow();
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
            return; // the window has been unloaded: the program ends without showing it
        loggedIn = true;
        mSetRunProgram();
        mWriteProtocol(1, QStringLiteral("Login"), QStringLiteral("mlMitId = ") + QString::number(mlMitId));

        moRun->mbKanzleiOnline = numericValue(SystemParameters::GetParameter(159)) == 2;
        mSetHeader();

        mShowKanzleien();
        if (isUnloaded())
            return;

        if (!mbCheckKSDSchedulerIsAvailable()) {
            mbSchedulerVerfuegbar = false;
            show();
            MessageBoxService::show(this, schedulerWarningText(), QStringLiteral("Achtung"), MessageBoxService::Warning,
                                    MessageBoxService::Ok);
            chkDatensicherung->setEnabled(false);
            cmdFertig->setEnabled(false);
        }
        mUpdateFertigHinweis();

        mbCheckAndSetEnvironmentVariable();
        show();
        // A changeover that died half-way is offered to be finished.
        if (mbOfferAtStart)
            mCheckInterruptedRuns();
    });
}

bool frmKanzleiumstellung::mbLogin()
{
    return vbProc(__func__, this, OnError::ReRaise, [&](VbProc &p) {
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
            unloadWindow();
        return succeeded;
    });
}

void frmKanzleiumstellung::mSetHeader()
{
    vbProc(__func__, this, OnError::ReRaise, [&] {
        if (moRun->mbKanzleiOnline) {
            lblHeadlineInfo->setText(lblHeadlineInfo->text()
                                     + QStringLiteral(" Automatische Anpassung KORVANT Online, Kanzlei Online."));
            mWriteProtocol(1, QStringLiteral("Mit automatischer Anpassung KORVANT Online, Kanzlei Online"), QString());
        } else if (numericValue(SystemParameters::GetParameter(156)) >= 2) {
            lblHeadlineInfo->setText(lblHeadlineInfo->text()
                                     + QStringLiteral(" Automatische Anpassung KORVANT Online."));
            mWriteProtocol(1, QStringLiteral("Mit automatischer Anpassung KORVANT Online"), QString());
        }
        fitHeaderText();
    });
}

void frmKanzleiumstellung::OpenTL() {}

void frmKanzleiumstellung::CloseTL()
{
    vbProc(__func__, this, OnError::ReRaise, [&] {
        if (moTL) {
            moTL->Close();
            moTL.reset();
        }
    });
}

void frmKanzleiumstellung::cmdCancel_Click() { mShutdown(); }

void frmKanzleiumstellung::Form_Unload(qint16 &)
{
    // The cancel flag stays as it is: the window always closes.
    mShutdown();
}

void frmKanzleiumstellung::mShutdown()
{
    // Each step stands on its own; a failing one does not keep the window open.
    const auto step = [](auto &&f) {
        try {
            f();
        } catch (...) {
        }
    };
    step([&] {
        if (!moAk)
            throw VbError(ErrNo::ObjectMissing, QStringLiteral("Objektvariable nicht festgelegt"));
        moAk->Terminate();
    });
    step([&] { moAk.reset(); });
    step([&] { moRun->moAuftragCPM.reset(); });
    step([&] { moRun->moKsd.reset(); });
    step([&] { CloseTL(); });
    step([&] { unloadWindow(); });
}

void frmKanzleiumstellung::unloadWindow()
{
    if (meUnloadState != UnloadState::Loaded)
        return; // already unloading: nothing more to do
    meUnloadState = UnloadState::Unloading;
    qint16 cancel = 0;
    Form_Unload(cancel);
    hide();
    meUnloadState = UnloadState::Unloaded;
    Q_EMIT unloaded();
}

void frmKanzleiumstellung::closeEvent(QCloseEvent *event)
{
    // During a run, closing is "Abbrechen": the run stops between statements, synchronises what
    // moved, and the window closes afterwards.
    if (moRun->mbRunActive) {
        requestRunCancel(true);
        event->ignore();
        return;
    }
    if (meUnloadState == UnloadState::Loaded) {
        meUnloadState = UnloadState::Unloading;
        qint16 cancel = 0;
        Form_Unload(cancel);
        meUnloadState = UnloadState::Unloaded;
        Q_EMIT unloaded();
    }
    event->accept();
}
