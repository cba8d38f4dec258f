#pragma once

#include "changeover/ChangeoverContext.h"
#include "changeover/DatabaseWorker.h"
#include "changeover/RunCheckAfter.h"
#include "changeover/RunImpact.h"
#include "changeover/RunJournal.h"
#include "changeover/RunState.h"
#include "changeover/RunSteps.h"
#include "changeover/RunUi.h"
#include "suite/ROTEntrypoint.h"
#include "suite/SelectionInput.h"
#include "suite/ServiceAgreements.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

class IBSTools;
class RunLock;
struct ErrorRecord;
struct VbProc;

// One changeover from its checks to its end, and the state that the run, the completion of an
// interrupted run, its repetition and its undo share: the id arrays, the problem count, the run
// state that "Abbrechen" stops, the run lock, the database worker of the run and the portal and
// service-agreement objects of the synchronisation. Everything a person answers or sees goes
// through a RunUi (the window's message boxes and progress window, or the headless driver's
// answers); the protocol through the writer given.
//
// The procedures keep the window's names and its class name in the error context
// ("frmKanzleiumstellung.mAction"): the window calls them from its handlers, inside its own
// procedure's error handler, which gets the run's hooks (VbProc::beforeRaise, afterReport).
class ChangeoverRun {
public:
    using ProtocolWriter = ChangeoverContext::ProtocolWriter;

    ChangeoverRun(QString className, ProtocolWriter write);
    ~ChangeoverRun();
    ChangeoverRun(const ChangeoverRun &) = delete;
    ChangeoverRun &operator=(const ChangeoverRun &) = delete;

    void setUi(RunUi *ui) { m_ui = ui; }
    RunUi &ui() const;

    // What the operations of the journal need of the program, given once after the login: who
    // works, the program's tools (the protocol directory, the setting OhneJournal), how its
    // protocol files are named, and whether the start-up check found the scheduler service.
    struct Program {
        QString benutzer;
        qint32 mitId = 0;
        IBSTools *bsTools = nullptr;
        std::function<QString(const QDateTime &)> protocolFileName;
        std::function<bool()> schedulerAvailable; // unset: available
        RunCheckAfter::ProtocolReader protocolReader; // for the check; unset: the protocol directory's files
    };
    void setProgram(Program program) { m_program = std::move(program); }

    // ---- The state of the runs -------------------------------------------------------------
    qint32 mlFehlerAnzahl = 0;
    bool mbKanzleiOnline = false;
    // Collected during a run: one element 0 at its start (= empty), erased at its end.
    QVector<qint32> malMandantNrn;
    QVector<qint32> malDauAuftragIDs;
    QVector<qint32> malAuftragIDs;
    // Created on first use (the scheduler check, the synchronisation), released at the end.
    std::unique_ptr<ICAuftragCPM> moAuftragCPM;
    std::unique_ptr<IROTEntrypoint> moKsd;

    std::unique_ptr<RunState> moRunState = std::make_unique<RunState>();
    RunState *moAktiverLauf = moRunState.get(); // the state that "Abbrechen" stops: the run's or an undo's
    RunLock *moHeldLock = nullptr;              // the run lock while an action holds it
    bool mbRunActive = false;                   // a run, count, completion or undo works
    bool mbQuitAfterRun = false;                // the program is to end when it is through
    bool mbLockRefused = false;
    bool mbJournalRefused = false;
    bool mbLastRunCancelled = false;
    bool mbEingabeAbgelehnt = false; // the run was refused for what was chosen
    bool mbSchedulerRefused = false; // the scheduler check before the question refused the run
    qint32 mlOperationProbleme = 0;

    // The context of the run over this state.
    ChangeoverContext &changeoverContext();
    // A context over other id arrays, problem count and run state (an operation of the journal)
    // that shares the worker, the portal and the service-agreement objects.
    std::unique_ptr<ChangeoverContext> makeContext(ChangeoverContext::ProtocolWriter write, qint32 &problems,
                                                   QVector<qint32> &mandantNrn, QVector<qint32> &dauerAuftragIds,
                                                   QVector<qint32> &auftragIds, RunState *run);
    DatabaseWorker *worker() const { return moDatabaseWorker.get(); }

    // ---- "Ausführen" -------------------------------------------------------------------------
    // What a run is started with, as the window's fields give it.
    struct Selection {
        qint32 kanzleiVon = 0;
        qint32 kanzleiAuf = 0;
        QString kanzleiVonText; // "1 Müller & Söhne", for the question and the journal
        qint64 kanzleiVonNr = 0; // the number of the source office, for what stays behind
        QString kanzleiAufText;
        QList<int> categories;                // the ticked ones, in the order of the run
        std::function<ClientIds()> clientIds; // the client id list, read after the office checks
        std::function<SelectionInput()> input;
        QString benutzer;
        qint32 mitId = 0;
        QString protokoll; // the file name of the program's protocol
    };
    // The run: the checks, the lock, the offer of interrupted runs, the counts, the question, the
    // steps, the synchronisation and the closing message. Sets p's hooks; call endAction() after
    // the procedure (its handler included).
    void mAction(VbProc &p, const Selection &s);
    void endAction();

    // ---- What a run leaves behind, and the check after it (ChangeoverRunCheck.cpp) -----------
    // The rows of these clients (or of the office's clients) that a run of these categories with
    // this choice leaves at the source office, one reason each, as a table (Kategorie, Mandant,
    // Name, Schlüssel, Grund) with the summary line; listed on the worker with the progress window,
    // nullopt when "Abbrechen" stopped it. `counted`: the counts the question was asked with, not
    // counted again.
    std::optional<RowTable> impactTable(const QList<int> &ticked, const SelectionInput &in, qint64 kanzleiVonNr,
                                        const QList<RunImpact::Count> *counted = nullptr);
    // The check after a run ("Nachprüfung") with its own progress window: its result goes into
    // the protocol (kind 3 when in order, kind 2 per deviation) and, for a run it could check, into
    // the journal for the list of runs, and it is shown (a warning when it found deviations). A
    // failure is reported (nullopt), so is a missing journal.
    std::optional<RunCheckResult> checkRun(qint32 runId);
    // The result for a closing message: the summary and the first deviations by name.
    static QString checkText(const RunCheckResult &result);

    // ---- The operations of the journal (ChangeoverRunJournal.cpp) ---------------------------
    // A run (also an undo or the completion of an interrupted run) holds the run lock of the
    // database for its whole duration; the run journal records every row it moves together with
    // the move itself.

    // Runs left unfinished (their program died, no one holds the lock): offered to be finished.
    // Takes the lock itself and answers what came of it; a failure is reported.
    enum class RunCheck { Failed, Done, JournalMissing, SchedulerMissing, Locked };
    RunCheck checkInterruptedRuns();
    // The changeovers of the journal, newest first, with what each did not move and which one is
    // going on now.
    QList<RunInfo> journalRuns();
    // Undoes a run after a confirmation that names what will move back; true when it was undone.
    bool undoRun(qint32 runId);
    // The UPDATEs of an ended run that did not go through, for the run's own choice, as a new run
    // linked to it, after a confirmation; true when the repetition ran to its end.
    bool repeatRun(qint32 runId);
    // An interrupted run whose steps did not all go through is offered with its rest; with this
    // set, it is offered to be synchronised only (the run is then "abgebrochen").
    void setOnlySynchroniseInterruptedRuns(bool only) { mbOnlySynchronise = only; }
    // The last run, undo or repetition was refused because the scheduler service was not reachable.
    bool lastRunRefusedForScheduler() const { return mbSchedulerRefused; }
    // Some program holds the run lock now. Asked on the server, the question in the protocol;
    // false when it cannot be asked.
    bool mbRunGoingOn();
    // The setting OhneJournal: a run may go on without the journal's tables.
    bool journalSwitchedOff() const;

    // ---- The pieces the operations of the journal share ---------------------------------------
    // The journal's tables are there, or the setting OhneJournal lets a run go on without them
    // (withJournal false then); otherwise the person is told which script to run.
    bool mbRunJournalReady(bool &withJournal);
    static QString noJournalText();
    // Takes the lock, or tells who runs and answers false.
    bool mbAcquireRunLock(RunLock &lock, bool withJournal);
    void releaseRunLock(std::unique_ptr<RunLock> &lock);
    // For a run state's ensureLock: checks that the held lock is still ours and takes it again on
    // a new session when a server restart ended the old one. When another program has it by now,
    // a run with journal stops (a VbError; that program finishes it as an interrupted run); one
    // without journal writes a problem and goes on, since nothing could finish it later.
    std::function<void()> runLockCheck(ProtocolWriter write, bool stopWhenLost);
    // The worker and the progress window of a run, a count or an operation.
    void beginWork(const QString &text = {});
    void endWork();
    // Counts, on the worker with the progress window and its "Abbrechen", what these UPDATEs would
    // move now, as the lines of a question; nullopt when stopped.
    // A count before a question (`count`, which looks at the state it is given between its
    // statements), on the worker with the progress window; false when "Abbrechen" stopped it.
    bool mbCountAside(const QString &progressText, const std::function<void(const RunState &)> &count);
    // `alsoCount` counts something more in the same pass.
    std::optional<QStringList> mCountLines(const QList<RunPart> &parts, const SelectionInput &in,
                                           const QString &progressText, const std::function<void()> &alsoCount = {});
    // "Nicht umgestellt:" and the categories of a run that did not go through, with the way to
    // repeat them; empty when everything went through.
    QString missingText(qint32 runId);
    static QString portalNotToldText(qint32 runId);
    // After a problem report during a run's synchronisation: what is missing, and that the run
    // stays open for its completion.
    QString syncFailedText(qint32 runId);
    // An action stopped by an error: its cause as a problem of its protocol (through `write`), or
    // on stderr when the protocol cannot take it either.
    static void mWriteStopCause(const ProtocolWriter &write, const QString &what, const ErrorRecord &error);
    // "Abbrechen" (also the end of the program): the active state stops between statements.
    void requestCancel(bool quitAfterwards);

    void writeProtocol(qint32 kind, const QString &proc, const QString &msg) const { m_write(kind, proc, msg); }
    const QString &className() const { return m_className; }

private:
    RunStart runStart(const Selection &s) const;
    // The check of a run on the current worker, its result in the protocol and the journal.
    RunCheckResult mCheckRun(qint32 runId);
    // Who starts a run (this computer) and between which offices, as the journal records it.
    static RunStart startedBy(const QString &benutzer, qint32 mitId, qint32 kanzleiVon, const QString &kanzleiVonText,
                              qint32 kanzleiAuf, const QString &kanzleiAufText);

    // One completion, undo or repetition with its own protocol file.
    struct Operation;
    std::unique_ptr<Operation> makeOperation(const QString &what);
    bool runOperation(VbProc &p, Operation &op, const QString &progressText, bool movesRows,
                      const std::function<bool()> &work);
    void askToShowProtocol(Operation &op, QString text, RunUi::Button defaultButton);
    RunStart operationStart(const RunInfo &run) const;
    bool schedulerAvailableAtStart() const { return !m_program.schedulerAvailable || m_program.schedulerAvailable(); }
    // With the lock ours: offers each interrupted run to be finished.
    void mOfferInterruptedRuns();
    void mCompleteRun(const RunInfo &run, const std::optional<QList<RunPart>> &rest, bool moveRest);
    // An undo or a repetition of a journalled run: the checks, the lock and the offer of interrupted
    // runs, then `work` on the run; an error stops it with its cause ("Das Rückgängigmachen …", `what`)
    // in the protocol.
    bool mbOnJournalRun(VbProc &p, std::unique_ptr<RunLock> &lock, qint32 runId, const QString &what,
                        const std::function<bool(const RunInfo &)> &work);
    // Says why an operation of the journal does not go on (refusedInput: for the run that was
    // chosen); false.
    bool refused(const QString &text);
    bool refusedInput(const QString &text);
    // An undo or a repetition under its procedure name, its problems reported; the lock given back.
    bool journalOperation(const char *procName, qint32 runId, const QString &what,
                          const std::function<bool(const RunInfo &)> &work);
    bool mUndoRunLocked(const RunInfo &run);
    bool mRepeatRunLocked(const RunInfo &run);

    Program m_program;
    bool mbOnlySynchronise = false;

    QString m_className;
    ProtocolWriter m_write;
    RunUi *m_ui = nullptr;
    std::unique_ptr<ChangeoverContext> moChangeover;
    std::unique_ptr<DatabaseWorker> moDatabaseWorker; // exists while a run works
    // Of the action that runs, for its error handler, which runs after its body has gone.
    std::unique_ptr<RunLock> m_lock;
    bool m_stepsBegan = false; // rows may have moved: a preview shown before is out of date
    bool m_syncBegan = false;  // a failure now leaves the synchronisation open
    qint32 m_runId = 0;
};
