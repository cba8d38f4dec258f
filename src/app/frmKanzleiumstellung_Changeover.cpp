// The changeover run of the window: "Ausführen", the seven steps and the synchronisation. The
// statements, the runner and the steps live in src/changeover and work on the window's state
// through a ChangeoverContext; the window procedures here are the thin ends of them.
#include "frmKanzleiumstellung.h"

#include "changeover/ChangeoverContext.h"
#include "changeover/ChangeoverSteps.h"
#include "changeover/ChangeoverSync.h"
#include "changeover/DatabaseWorker.h"
#include "changeover/RunCounts.h"
#include "changeover/RunJournal.h"
#include "changeover/RunJournalStatements.h"
#include "changeover/RunSync.h"
#include "changeover/StatementRunner.h"
#include "db/DatabaseCommand.h"
#include "db/RunLock.h"
#include "errors/BSErrorHandling.h"
#include "errors/VbProc.h"
#include "suite/ComponentCheck.h"
#include "suite/CountText.h"
#include "suite/ServiceAgreements.h"
#include "suite/SystemParameters.h"
#include "widgets/CursorService.h"
#include "widgets/MessageBoxService.h"

#include <QCloseEvent>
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
    return QStringLiteral("Umstellung läuft: Synchronisation …");
}

// A context on the window's connections, worker and services; what differs between the run and
// an operation of the journal (completion, undo) is where its protocol goes, its problem count,
// its id arrays and its run state.
std::unique_ptr<ChangeoverContext> frmKanzleiumstellung::makeContext(ChangeoverContext::ProtocolWriter write,
                                                                     qint32 &problems, QVector<qint32> &mandantNrn,
                                                                     QVector<qint32> &dauerAuftragIds,
                                                                     QVector<qint32> &auftragIds, RunState *run)
{
    return std::make_unique<ChangeoverContext>(ChangeoverContext{
        .className = vbproc_detail::classNameOf(this),
        .writeProtocol = std::move(write),
        .getParameter = [](qint32 nr) { return SystemParameters::GetParameter(nr); },
        .describeCreate = [](const QString &library,
                             const QString &statement) { return ComponentCheck::DescribeCreate(library, statement); },
        .runDatabaseWork =
            [this](const std::function<void()> &work) {
                if (moDatabaseWorker)
                    moDatabaseWorker->run(work);
                else
                    work();
            },
        .mlFehlerAnzahl = problems,
        .mbKanzleiOnline = mbKanzleiOnline,
        .malMandantNrn = mandantNrn,
        .malDauAuftragIDs = dauerAuftragIds,
        .malAuftragIDs = auftragIds,
        .moKsd = moKsd,
        .moAuftragCPM = moAuftragCPM,
        .run = run,
    });
}

ChangeoverContext &frmKanzleiumstellung::changeoverContext()
{
    if (!moChangeover)
        moChangeover = makeContext(
            [this](qint32 kind, const QString &proc, const QString &msg) { mWriteProtocol(kind, proc, msg); },
            mlFehlerAnzahl, malMandantNrn, malDauAuftragIDs, malAuftragIDs, moRunState.get());
    return *moChangeover;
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
    moDatabaseWorker = std::make_unique<DatabaseWorker>();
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
    // The progress window is modal: the only input that reaches the program meanwhile is its own
    // "Abbrechen".
    moDatabaseWorker->setAcceptUserInput(true);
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
    if (!moChangeoverProgress || (moRunState && moRunState->cancel))
        return; // after "Abbrechen" the window says that instead
    moChangeoverProgress->setLabelText(
        mbProgressLockWait ? msProgressText
                                 + QStringLiteral("\nDie Daten sind von einem anderen Programm gesperrt; es "
                                                  "wird gewartet …")
                           : msProgressText);
}

void frmKanzleiumstellung::checkRunLockWait()
{
    if (!moDatabaseWorker || !moChangeoverProgress)
        return;
    const qint64 session = DatabaseCommand::sessionOfThread(moDatabaseWorker->thread());
    bool waiting = false;
    if (session > 0) {
        if (!moLockWaitProbe)
            moLockWaitProbe = std::make_unique<LockWaitProbe>(DbSettings::current());
        if (!mbLockProbeLogged) {
            // Once per program: the same question is asked each second while a run works.
            mbLockProbeLogged = true;
            mWriteProtocol(1, QStringLiteral("Sperrprüfung"), moLockWaitProbe->statementFor(session));
        }
        waiting = moLockWaitProbe->isWaiting(session);
    }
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
        const qint64 rows = moAktiverLauf ? moAktiverLauf->rowsMoved : 0;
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
    moLockWaitProbe.reset();
    mbProgressLockWait = false;
    if (moChangeoverProgress) {
        moChangeoverProgress->hide();
        moChangeoverProgress->deleteLater();
        moChangeoverProgress = nullptr;
    }
    moDatabaseWorker.reset();
}

void frmKanzleiumstellung::requestRunCancel(bool quitAfterwards)
{
    if (!mbRunActive)
        return;
    if (quitAfterwards)
        mbQuitAfterRun = true;
    if (moAktiverLauf)
        moAktiverLauf->cancel = true;
    if (auto *dlg = static_cast<RunProgressDialog *>(moChangeoverProgress)) {
        if (!dlg->cancelRequested())
            dlg->requestCancel();
        dlg->setLabelText(QStringLiteral("Abbruch angefordert: die laufende Anweisung wird noch beendet, dann wird "
                                         "synchronisiert, was bis dahin umgestellt ist …"));
    }
}

void frmKanzleiumstellung::mAction()
{
    // Held from before the question to the end of the run; the server frees it when the program
    // dies. Outside the procedure's body, so that its handler can still give it back.
    std::unique_ptr<RunLock> lock;
    // Outside the body as well: its handler reads them after the body has gone.
    bool stepsBegan = false; // rows may have moved: a preview shown before is out of date
    bool syncBegan = false;  // a failure now leaves the synchronisation open
    qint32 runId = 0;
    mbQuitAfterRun = false;
    vbProc(__func__, this, OnError::Report, [&](VbProc &p) {
        // The progress window goes before the problem report; the pointer after it.
        p.beforeRaise = [this, &lock, &stepsBegan](ErrorRecord &error) {
            mWriteStopCause(
                [this](qint32 kind, const QString &proc, const QString &msg) { mWriteProtocol(kind, proc, msg); },
                QStringLiteral("Die Umstellung"), error);
            ++mlFehlerAnzahl;
            if (stepsBegan)
                markPreviewStale(previewStaleAfterRunText());
            endChangeoverUi();
            mbRunActive = false;
            releaseRunLock(lock);
        };
        p.afterReport = [this, &syncBegan, &runId] {
            CursorService::restore();
            // The synchronisation failed: the journal keeps the run open for its completion.
            if (syncBegan && runId > 0)
                MessageBoxService::show(this, syncFailedText(runId), kTitle, MessageBoxService::Information,
                                        MessageBoxService::Ok);
        };
        mlKanzleiVon = ctlKanzleiVon->SelectedId().toInt();
        mlKanzleiAuf = ctlKanzleiAuf->SelectedId().toInt();
        if (mlKanzleiAuf == 0 || mlKanzleiVon == 0) {
            mbEingabeAbgelehnt = true;
            MessageBoxService::show(this,
                                    QStringLiteral("Umstellung nicht möglich.  ") + kCrLf
                                        + QStringLiteral("Wählen Sie die Kanzleien für die Umstellung."),
                                    kTitle, MessageBoxService::Warning, MessageBoxService::Ok);
            return;
        }
        if (mlKanzleiAuf == mlKanzleiVon) {
            mbEingabeAbgelehnt = true;
            MessageBoxService::show(this,
                                    QStringLiteral("Umstellung nicht möglich.  ") + kCrLf
                                        + QStringLiteral("Wählen Sie unterschiedliche Kanzleien für die Umstellung."),
                                    kTitle, MessageBoxService::Warning, MessageBoxService::Ok);
            return;
        }
        malManIds = fGetManIds();
        mbLockRefused = false;
        mbJournalRefused = false;
        mbSchedulerRefused = false;
        mbLastRunCancelled = false;

        // A run that would change nothing is refused instead of being reported as done.
        QList<int> ticked;
        for (int index = 0; index < CategoryCount; ++index)
            if (chkSelection[index]->checkState() == Qt::Checked)
                ticked.append(index);
        if (ticked.isEmpty()) {
            mbEingabeAbgelehnt = true;
            MessageBoxService::show(this,
                                    QStringLiteral("Umstellung nicht möglich.  ") + kCrLf
                                        + QStringLiteral("Kreuzen Sie mindestens einen Bereich an, der umgestellt "
                                                         "werden soll."),
                                    kTitle, MessageBoxService::Warning, MessageBoxService::Ok);
            return;
        }
        // The scheduler may have gone since start-up; without it the portal refuses the clients.
        if (!mbCheckSchedulerBeforeRun())
            return;

        // Trust in the run: the journal must be there (or be switched off on purpose), no other
        // run may be going on, and an interrupted one is offered to be finished first.
        bool withJournal = true;
        if (!mbRunJournalReady(withJournal))
            return;
        lock = std::make_unique<RunLock>();
        if (!mbAcquireRunLock(*lock, withJournal)) {
            lock.reset();
            return;
        }
        if (withJournal)
            mOfferInterruptedRuns();
        if (mbQuitAfterRun) {
            releaseRunLock(lock);
            close();
            return;
        }

        // What the run will move, counted with the statements' own selection, with every option
        // that decides it and the rows that the previews do not show.
        const SelectionInput in = selectionInput();
        QList<RunPart> parts;
        for (int index : ticked)
            for (int part = 1; part <= RunSteps::partCount(index); ++part)
                parts.append({index, part});
        const std::optional<QStringList> lines = mCountLines(
            parts, in, QStringLiteral("Die Umstellung wird vorbereitet: die betroffenen Datensätze werden gezählt …"));
        if (!lines) {
            releaseRunLock(lock);
            if (mbQuitAfterRun)
                close();
            return;
        }
        QStringList counts = *lines;
        counts << RunCounts::clientsLine(in);

        QString question = QStringLiteral("Soll die Kanzleiumstellung") + kCrLf + QStringLiteral("von Kanzlei Nr. ")
                           + ctlKanzleiVon->SelectedNr().toString() + QLatin1Char(' ')
                           + ctlKanzleiVon->SelectedName().toString() + kCrLf + QStringLiteral("auf Kanzlei Nr. ")
                           + ctlKanzleiAuf->SelectedNr().toString() + QLatin1Char(' ')
                           + ctlKanzleiAuf->SelectedName().toString() + kCrLf + QStringLiteral("ausgeführt werden?");
        question += kCrLf + kCrLf + counts.join(kCrLf);
        if (!withJournal)
            question += kCrLf + kCrLf + noJournalText();
        // "Nein" is the default: an Enter too many must not start a run.
        if (MessageBoxService::show(this, question, kTitle, MessageBoxService::Question,
                                    MessageBoxService::Yes | MessageBoxService::No, MessageBoxService::No)
            != MessageBoxService::Yes) {
            releaseRunLock(lock);
            return;
        }

        // The problems of this run, not of the runs before it in the same window.
        mlFehlerAnzahl = 0;
        CursorService::setHourglass();
        changeoverContext().redimIdArrays();
        mbRunActive = true;
        moRunState->reset(withJournal, 0);
        moRunState->changed = [this] { showRowsMoved(); };
        moRunState->ensureLock = runLockCheck(
            [this](qint32 kind, const QString &proc, const QString &msg) { mWriteProtocol(kind, proc, msg); },
            withJournal);
        beginChangeoverUi();
        if (withJournal) {
            runId = RunJournal(changeoverContext()).begin(runStart(ticked));
            moRunState->runId = runId;
        } else {
            mWriteProtocol(3, StatementRunner::JournalProc, noJournalText());
        }
        stepsBegan = true;
        int step = 0;
        for (int index : ticked) {
            // "Abbrechen" takes effect between statements; the steps check it themselves too.
            if (moRunState->cancel)
                break;
            setChangeoverProgress(index, ++step, int(ticked.size()));
            switch (index) {
            case 0: mConvertMandanten(); break;
            case 1: mConvertAufArtZust(); break;
            case 2: mConvertVorschusspauschale(); break;
            case 3: mConvertFaktNichtVerrechneteVorschuesse(); break;
            case 4: mConvertSerienAuftrage(); break;
            case 5: mConvertAuftrage(); break;
            case 6: mConvertKunden(); break;
            }
        }
        const bool cancelled = moRunState->cancel;
        mbLastRunCancelled = cancelled;
        RunJournal journal(changeoverContext());
        if (withJournal && !cancelled)
            journal.setStepsDone(runId);
        // What has moved is synchronised, also after "Abbrechen". A portal that refuses the
        // clients leaves the run open in the journal, to be completed once the scheduler is back.
        setChangeoverProgress(-1, step, int(ticked.size()));
        syncBegan = true;
        const RunSync::Result sync =
            RunSync::run(changeoverContext(), withJournal ? &journal : nullptr, runId, mlKanzleiAuf);
        syncBegan = false;
        if (withJournal && sync.complete())
            journal.end(runId, cancelled ? RunJournalStatements::Cancelled : RunJournalStatements::Finished);
        const QString missing = withJournal ? missingText(runId) : QString();
        moRunState->changed = nullptr;
        moRunState->ensureLock = nullptr;
        markPreviewStale(previewStaleAfterRunText());
        endChangeoverUi();
        mbRunActive = false;
        releaseRunLock(lock);
        CursorService::restore();
        changeoverContext().eraseIdArrays();

        QString closing = !cancelled        ? QStringLiteral("Die Umstellung ist abgeschlossen. ")
                          : sync.complete() ? QStringLiteral("Die Umstellung wurde abgebrochen; was bis dahin "
                                                             "umgestellt war, ist synchronisiert. ")
                                            : QStringLiteral("Die Umstellung wurde abgebrochen. ");
        if (mlFehlerAnzahl != 0)
            closing += kCrLf + QStringLiteral("Es sind Probleme aufgetreten, die im Protokoll erfasst sind.");
        if (!missing.isEmpty())
            closing += kCrLf + missing;
        if (!sync.portalTold)
            closing += kCrLf + portalNotToldText(runId);
        closing += kCrLf + QStringLiteral("Möchten Sie das Protokoll anzeigen?");
        if (!mbQuitAfterRun
            && MessageBoxService::show(this, closing, kTitle, MessageBoxService::Question,
                                       MessageBoxService::Yes | MessageBoxService::No)
                   == MessageBoxService::Yes) {
            if (!moProtokoll)
                throw VbError(ErrNo::ObjectMissing, QStringLiteral("Objektvariable nicht festgelegt (moProtokoll)"));
            moProtokoll->ShowProtocol(QStringLiteral("VemoKanzleiumstellung"),
                                      QStringLiteral("Protokoll VemoKanzleiumstellung"));
        }
        // The program was asked to end during the run: it ends now.
        if (mbQuitAfterRun)
            close();
    });
    moRunState->changed = nullptr;
    moRunState->ensureLock = nullptr;
    releaseRunLock(lock);
}

std::optional<QStringList> frmKanzleiumstellung::mCountLines(const QList<RunPart> &parts, const SelectionInput &in,
                                                             const QString &progressText)
{
    // A state of its own, so that "Abbrechen" of the progress window stops the counts only.
    RunState counting;
    mbRunActive = true;
    moAktiverLauf = &counting;
    const auto leave = [this] {
        endChangeoverUi();
        moAktiverLauf = moRunState.get();
        mbRunActive = false;
    };
    QStringList lines;
    try {
        beginChangeoverUi(progressText);
        QList<int> categories;
        for (const RunPart &p : parts)
            if (!categories.contains(p.category))
                categories.append(p.category);
        for (int category : categories) {
            if (counting.cancel)
                break;
            QList<qint64> counts = RunCounts::count(changeoverContext(), category, in);
            // Of the customer master only what is left: one of its two statements may be through.
            for (int part = 1; part <= counts.size(); ++part)
                if (!parts.contains(RunPart{category, part}))
                    counts[part - 1] = 0;
            lines << RunCounts::line(category, RunSteps::caption(category), counts, in,
                                     RunCounts::hidden(changeoverContext(), category, in));
        }
    } catch (...) {
        leave();
        throw;
    }
    leave();
    if (counting.cancel)
        return std::nullopt;
    return lines;
}

QString frmKanzleiumstellung::portalNotToldText(qint32 runId)
{
    if (runId <= 0)
        return QStringLiteral("Das Online-Portal wurde über die umgestellten Mandanten nicht informiert (siehe "
                              "Protokoll); ohne Umstellungsjournal lässt sich das nicht nachholen.");
    return QStringLiteral("Das Online-Portal wurde über die umgestellten Mandanten nicht informiert (siehe Protokoll). "
                          "Die Umstellung Nr. %1 bleibt deshalb offen: sobald der Scheduler-Dienst erreichbar ist, "
                          "wird ihre Synchronisation beim Start des Programms oder vor der nächsten Umstellung zum "
                          "Abschluss angeboten.")
        .arg(runId);
}

QString frmKanzleiumstellung::syncFailedText(qint32 runId)
{
    QString what = QStringLiteral("Das Online-Portal wurde nicht informiert, und die Servicevereinbarungen wurden "
                                  "nicht umgestellt.");
    try {
        if (const std::optional<RunInfo> run = RunJournal(changeoverContext()).run(runId);
            run && run->syncStand >= RunJournalStatements::SyncPortal)
            what =
                QStringLiteral("Das Online-Portal ist informiert, die Servicevereinbarungen wurden nicht umgestellt.");
    } catch (...) {
        // The journal cannot be read either: the general text stands.
    }
    return QStringLiteral("Die Synchronisation der Umstellung Nr. %1 ist nicht vollständig. ").arg(runId) + what + kCrLf
           + QStringLiteral("Die Umstellung bleibt offen und wird beim Start des Programms oder vor der nächsten "
                            "Umstellung zum Abschluss angeboten.");
}

void frmKanzleiumstellung::mConvertMandanten()
{
    ChangeoverSteps(changeoverContext()).mConvertMandanten(selectionInput());
}
void frmKanzleiumstellung::mConvertAufArtZust()
{
    ChangeoverSteps(changeoverContext()).mConvertAufArtZust(selectionInput());
}
void frmKanzleiumstellung::mConvertVorschusspauschale()
{
    ChangeoverSteps(changeoverContext()).mConvertVorschusspauschale(selectionInput());
}
void frmKanzleiumstellung::mConvertFaktNichtVerrechneteVorschuesse()
{
    ChangeoverSteps(changeoverContext()).mConvertFaktNichtVerrechneteVorschuesse(selectionInput());
}
void frmKanzleiumstellung::mConvertSerienAuftrage()
{
    ChangeoverSteps(changeoverContext()).mConvertSerienAuftrage(selectionInput());
}
void frmKanzleiumstellung::mConvertAuftrage()
{
    ChangeoverSteps(changeoverContext()).mConvertAuftrage(selectionInput());
}
void frmKanzleiumstellung::mConvertKunden() { ChangeoverSteps(changeoverContext()).mConvertKunden(selectionInput()); }
void frmKanzleiumstellung::mSendMandantenToZez() { ChangeoverSync(changeoverContext()).mSendMandantenToZez(); }
void frmKanzleiumstellung::mSendKanzleiToServiceagreements()
{
    ChangeoverSync(changeoverContext()).mSendKanzleiToServiceagreements(mlKanzleiAuf);
}
