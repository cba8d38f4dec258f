// The changeover run of the window: "Ausführen", its progress window and the window's side of a
// run (WindowRunUi: message boxes, progress, pointer, previews). The run itself, from its checks
// to its closing message, is ChangeoverRun in src/changeover; mAction calls it inside its own
// error handler, so that the protocol and a problem report name the window's procedure.
#include "frmKanzleiumstellung.h"

#include "changeover/ChangeoverCategories.h"
#include "changeover/ChangeoverContext.h"
#include "changeover/ChangeoverRun.h"
#include "changeover/ChangeoverSteps.h"
#include "changeover/ChangeoverSync.h"
#include "changeover/DatabaseWorker.h"
#include "changeover/RunCounts.h"
#include "changeover/RunJournal.h"
#include "changeover/RunJournalStatements.h"
#include "changeover/RunSync.h"
#include "changeover/RunUi.h"
#include "changeover/StatementRunner.h"
#include "db/DatabaseCommand.h"
#include "db/RunLock.h"
#include "errors/BSErrorHandling.h"
#include "errors/VbProc.h"
#include "suite/BSToolsClass.h"
#include "suite/ComponentCheck.h"
#include "suite/CountText.h"
#include "suite/ServiceAgreements.h"
#include "suite/SystemParameters.h"
#include "widgets/CursorService.h"
#include "widgets/MessageBoxService.h"
#include "widgets/RowTableDialog.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>

namespace {
const QString kTitle = QStringLiteral("Vemo Kanzleiumstellung");
} // namespace

// The window that says what a run is doing: the category, step n of m and the rows moved so far.
// Its only way out is "Abbrechen" (also the window's close button and Escape): the statement that
// runs finishes, the next one is not sent, and what had moved is synchronised.
class RunProgressDialog : public QProgressDialog {
public:
    RunProgressDialog(QWidget *parent, std::function<void()> cancel)
        : QProgressDialog(parent), m_cancel(std::move(cancel))
    {
        setObjectName(QStringLiteral("dlgUmstellungLaeuft"));
        setWindowTitle(kTitle);
        auto *button = new QPushButton(QStringLiteral("Abbrechen"), this);
        button->setObjectName(QStringLiteral("cmdUmstellungAbbrechen"));
        setCancelButton(button);
        // The dialog's own cancel would reset and hide it: the run decides when it ends.
        disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
        connect(this, &QProgressDialog::canceled, this, [this] { requestCancel(); });
        setRange(0, 0);
        setMinimumDuration(0);
        setAutoClose(false);
        setAutoReset(false);
        setWindowModality(Qt::ApplicationModal);
        setMinimumWidth(480);
    }
    void reject() override { requestCancel(); }
    bool cancelRequested() const { return m_requested; }

    void requestCancel()
    {
        if (m_requested)
            return;
        m_requested = true;
        if (QPushButton *b = findChild<QPushButton *>(QStringLiteral("cmdUmstellungAbbrechen")))
            b->setEnabled(false);
        if (m_cancel)
            m_cancel();
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        requestCancel();
    }

private:
    std::function<void()> m_cancel;
    bool m_requested = false;
};

void frmKanzleiumstellung::connectChangeoverEvents()
{
    connect(cmdFertig, &QPushButton::clicked, this, [this] { cmdFertig_Click(); });
    connect(cmdUmstellungen, &QPushButton::clicked, this, [this] { cmdUmstellungen_Click(); });
}

QString frmKanzleiumstellung::previewStaleAfterRunText()
{
    return QStringLiteral("vor der Umstellung angezeigt, „Daten anzeigen“ zeigt den Stand danach");
}

QString frmKanzleiumstellung::changeoverProgressText(int index) const
{
    if (index >= 0 && index < CategoryCount)
        return QStringLiteral("Umstellung läuft: ") + chkSelection[index]->text() + QStringLiteral(" …");
    if (index == -2)
        return QStringLiteral("Umstellung läuft: Nachprüfung …");
    return QStringLiteral("Umstellung läuft: Synchronisation …");
}

ChangeoverContext &frmKanzleiumstellung::changeoverContext() { return moRun->changeoverContext(); }

// The window's side of a run: its message boxes, its progress window, its pointer, its previews.
class frmKanzleiumstellung::WindowRunUi : public RunUi {
public:
    explicit WindowRunUi(frmKanzleiumstellung &w) : m_w(w) {}
    Button show(const QString &text, Icon icon, Buttons buttons, Button defaultButton) override
    {
        return static_cast<Button>(MessageBoxService::show(
            &m_w, text, kTitle, static_cast<MessageBoxService::Icon>(icon),
            MessageBoxService::Buttons::fromInt(buttons), static_cast<MessageBoxService::Button>(defaultButton)));
    }
    Button askBeforeRun(const QString &text, const Details &details) override
    {
        for (;;) {
            const MessageBoxService::Button answer = MessageBoxService::show(
                &m_w, text, kTitle, MessageBoxService::Question,
                MessageBoxService::Yes | MessageBoxService::No | MessageBoxService::Details, MessageBoxService::No);
            if (answer != MessageBoxService::Details)
                return static_cast<Button>(answer);
            if (std::optional<RowTable> table = details())
                m_w.showRowTable(std::move(*table));
        }
    }
    void beginProgress(const QString &text) override { m_w.beginChangeoverUi(text); }
    void progress(int category, int step, int steps) override { m_w.setChangeoverProgress(category, step, steps); }
    void rowsMoved() override { m_w.showRowsMoved(); }
    void endProgress() override { m_w.endChangeoverUi(); }
    void hourglass(bool on) override
    {
        if (on)
            CursorService::setHourglass();
        else
            CursorService::restore();
    }
    void rowsChanged() override { m_w.markPreviewStale(previewStaleAfterRunText()); }
    bool schedulerAvailable() override { return m_w.mbCheckSchedulerBeforeRun(); }
    void showProtocol() override
    {
        if (!m_w.moProtokoll)
            throw VbError(ErrNo::ObjectMissing, QStringLiteral("Objektvariable nicht festgelegt (moProtokoll)"));
        m_w.moProtokoll->ShowProtocol(QStringLiteral("VemoKanzleiumstellung"),
                                      QStringLiteral("Protokoll VemoKanzleiumstellung"));
    }
    void quit() override { m_w.close(); }

private:
    frmKanzleiumstellung &m_w;
};

void frmKanzleiumstellung::showRowTable(RowTable table)
{
    const QString directory = moBSTools ? moBSTools->GetPath(BSToolsClass::PathProtocol, false) : QString();
    auto *dlg = new RowTableDialog(std::move(table), directory,
                                   QStringLiteral("Auswirkung_")
                                       + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmm")),
                                   this);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    moRowTable = dlg;
    // Looked at before the question comes again; where nobody can close it, it stays open.
    if (MessageBoxService::interactive())
        dlg->exec();
    else
        dlg->show();
}

void frmKanzleiumstellung::setUpChangeoverRun()
{
    moRunUi = std::make_unique<WindowRunUi>(*this);
    moRun->setUi(moRunUi.get());
}

void frmKanzleiumstellung::cmdFertig_Click()
{
    vbProc(__func__, this, OnError::Report, [&] {
        mbEingabeAbgelehnt = false;
        // An entry that names nothing must not widen the run to the whole office.
        if (!mbEntriesResolved(QStringLiteral("Umstellung nicht möglich.  ")))
            return;
        mAction();
    });
    mUpdateFertigHinweis();
}

void frmKanzleiumstellung::beginChangeoverUi(const QString &text)
{
    auto *dlg = new RunProgressDialog(this, [this] { requestRunCancel(false); });
    moChangeoverProgress = dlg;
    msProgressText = text.isEmpty() ? changeoverProgressText(-1) : text;
    mlProgressStep = 0;
    mbProgressLockWait = false;
    dlg->setLabelText(msProgressText);
    dlg->show();
    // A statement that waits for rows another program holds locked says so in the progress
    // window (the server is asked each second about the session of the run's thread).
    moLockWaitCheck = new QTimer(dlg);
    moLockWaitCheck->setInterval(ctlBrowser::LockCheckMs);
    connect(moLockWaitCheck, &QTimer::timeout, this, [this] { checkRunLockWait(); });
    moLockWaitCheck->start();
}

void frmKanzleiumstellung::setChangeoverProgress(int index, int step, int steps)
{
    if (!moChangeoverProgress)
        return;
    msProgressText = changeoverProgressText(index);
    mbProgressLockWait = false; // the wait was the last step's; the next check tells anew
    showProgressText();
    if (steps > 0) {
        // The bar shows the steps done; the step that runs is named in its text. (A bar full
        // while the only step still waits for a statement would say that it is done.)
        mlProgressStep = index >= 0 ? std::min(step, steps) : 0;
        moChangeoverProgress->setRange(0, steps);
        moChangeoverProgress->setValue(index >= 0 ? std::clamp(step - 1, 0, steps) : steps);
    }
    showRowsMoved();
}

void frmKanzleiumstellung::showProgressText()
{
    if (!moChangeoverProgress || moRun->moRunState->cancel)
        return; // after "Abbrechen" the window says that instead
    moChangeoverProgress->setLabelText(
        mbProgressLockWait ? msProgressText
                                 + QStringLiteral("\nDie Daten sind von einem anderen Programm gesperrt; es "
                                                  "wird gewartet …")
                           : msProgressText);
}

void frmKanzleiumstellung::checkRunLockWait()
{
    if (!moRun->worker() || !moChangeoverProgress)
        return;
    const bool waiting = runWaitsForLock();
    if (waiting == mbProgressLockWait)
        return;
    mbProgressLockWait = waiting;
    showProgressText();
}

void frmKanzleiumstellung::showRowsMoved()
{
    if (!moChangeoverProgress || moChangeoverProgress->maximum() == 0)
        return;
    if (auto *bar = moChangeoverProgress->findChild<QProgressBar *>()) {
        const qint64 rows = moRun->moAktiverLauf ? moRun->moAktiverLauf->rowsMoved : 0;
        const QString moved = QStringLiteral("bisher ")
                              + countText(rows, QStringLiteral("Datensatz"), QStringLiteral("Datensätze"))
                              + QStringLiteral(" umgestellt");
        bar->setFormat(
            mlProgressStep > 0
                ? QStringLiteral("Schritt %1 von %2, ").arg(mlProgressStep).arg(moChangeoverProgress->maximum()) + moved
                : QStringLiteral("Synchronisation, ") + moved);
    }
}

void frmKanzleiumstellung::endChangeoverUi()
{
    moLockWaitCheck = nullptr; // goes with the progress window
    endLockWaitChecks();
    mbProgressLockWait = false;
    if (moChangeoverProgress) {
        moChangeoverProgress->hide();
        moChangeoverProgress->deleteLater();
        moChangeoverProgress = nullptr;
    }
}

void frmKanzleiumstellung::requestRunCancel(bool quitAfterwards)
{
    if (!moRun->mbRunActive)
        return;
    ProgramSession::requestRunCancel(quitAfterwards);
    if (auto *dlg = static_cast<RunProgressDialog *>(moChangeoverProgress)) {
        if (!dlg->cancelRequested())
            dlg->requestCancel();
        dlg->setLabelText(QStringLiteral("Abbruch angefordert: die laufende Anweisung wird noch beendet, dann wird "
                                         "synchronisiert, was bis dahin umgestellt ist …"));
    }
}

void frmKanzleiumstellung::mAction()
{
    ProgramSession::mAction([this] {
        mlKanzleiVon = ctlKanzleiVon->SelectedId().toInt();
        mlKanzleiAuf = ctlKanzleiAuf->SelectedId().toInt();
        ChangeoverRun::Selection s;
        s.kanzleiVon = mlKanzleiVon;
        s.kanzleiAuf = mlKanzleiAuf;
        s.kanzleiVonText =
            ctlKanzleiVon->SelectedNr().toString() + QLatin1Char(' ') + ctlKanzleiVon->SelectedName().toString();
        s.kanzleiAufText =
            ctlKanzleiAuf->SelectedNr().toString() + QLatin1Char(' ') + ctlKanzleiAuf->SelectedName().toString();
        s.kanzleiVonNr = ctlKanzleiVon->SelectedNr().toLongLong();
        for (int index = 0; index < CategoryCount; ++index)
            if (chkSelection[index]->checkState() == Qt::Checked)
                s.categories.append(index);
        s.clientIds = [this] {
            malManIds = fGetManIds();
            return malManIds;
        };
        s.input = [this] { return selectionInput(); };
        s.benutzer = msBenutzer;
        s.mitId = mlMitId;
        if (auto *protocol = dynamic_cast<AEProtokollClass *>(moProtokoll.get()))
            s.protokoll = QFileInfo(protocol->filePath()).fileName();
        return s;
    });
    if (moRun->mbEingabeAbgelehnt)
        mbEingabeAbgelehnt = true;
}

void frmKanzleiumstellung::mSendMandantenToZez() { ChangeoverSync(changeoverContext()).mSendMandantenToZez(); }
void frmKanzleiumstellung::mSendKanzleiToServiceagreements()
{
    ChangeoverSync(changeoverContext()).mSendKanzleiToServiceagreements(mlKanzleiAuf);
}
