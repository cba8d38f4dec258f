// The operations of the run journal: the offer of interrupted runs and their completion, the
// journal's list of runs, the undo and the repetition of a run, each with its own protocol file.
#include "changeover/ChangeoverRun.h"

#include "changeover/RunCompletion.h"
#include "changeover/RunCounts.h"
#include "changeover/RunJournalStatements.h"
#include "changeover/RunSteps.h"
#include "changeover/RunUi.h"
#include "changeover/RunUndo.h"
#include "changeover/StatementRunner.h"
#include "db/RunLock.h"
#include "errors/BSErrorHandling.h"
#include "errors/ComponentFactory.h"
#include "errors/ErrorMapping.h"
#include "errors/VbProc.h"
#include "suite/AEProtokollClass.h"
#include "suite/BSToolsClass.h"
#include "suite/Clock.h"
#include "suite/SuiteSettings.h"
#include "suite/SystemParameters.h"

#include <QFileInfo>

namespace {
// The procedure name under which the statements of the run lock appear in the protocol.
const QString kLockProc = QStringLiteral("Umstellungssperre");

// The categories among the UPDATEs of a rest: the progress window counts in categories.
int categoryCount(const QList<RunPart> &parts)
{
    // Parts of the same category count once: parts of the categories 3, 3 and 5 give 2.
    QList<int> categories;
    for (const RunPart &p : parts)
        if (!categories.contains(p.category))
            categories.append(p.category);
    return int(categories.size());
}
} // namespace

// One completion or undo: its own protocol file, its own id arrays and problem count, and a
// context over them that shares the run's portal and service-agreement objects.
struct ChangeoverRun::Operation {
    QString what; // "Das Rückgängigmachen", "Der Abschluss": what stops when an error ends it
    std::unique_ptr<IAEProtokoll> protocol;
    QString fileName;
    // The braces make one element with the value 0, not an empty array; the same holds for the two
    // arrays below.
    QVector<qint32> mandantNrn{0};
    QVector<qint32> dauerAuftragIds{0};
    QVector<qint32> auftragIds{0};
    // Added to mlOperationProbleme by runOperation, and read by askToShowProtocol to decide
    // whether the closing text mentions problems.
    qint32 problems = 0;
    RunState state;
    // Declared last and so destroyed first: the context is built over the protocol, the arrays,
    // the counter and the state above and must not outlive them.
    std::unique_ptr<ChangeoverContext> ctx;
};

// The parameter becomes the ending of the protocol's file name, such as "_Abschluss_Nr12"; it is
// not stored in the field of the same name. The Operation lives on the heap, so the addresses
// given to its context stay valid when the unique_ptr is handed to the caller.
std::unique_ptr<ChangeoverRun::Operation> ChangeoverRun::makeOperation(const QString &what)
{
    auto op = std::make_unique<Operation>();
    // Without the tools there is no protocol directory and without the callback no file name, so
    // this ends with an error before a protocol is created.
    if (!m_program.bsTools || !m_program.protocolFileName)
        throw VbError(ErrNo::ObjectMissing, QStringLiteral("Objektvariable nicht festgelegt (moBSTools)"));
    op->fileName = m_program.protocolFileName(Clock::now()) + QLatin1Char('_') + what;
    op->protocol = ComponentFactory<IAEProtokoll>::create();
    op->protocol->SetDirectory(m_program.bsTools->GetPath(BSToolsClass::PathProtocol, false));
    op->protocol->SetFileName(op->fileName);
    op->protocol->SetApplication(QStringLiteral("VemoKanzleiumstellung"));
    op->protocol->SetActive(true);
    // The writer captures the bare protocol pointer, so a copy of it may be called only as long as
    // the Operation exists.
    IAEProtokoll *protocol = op->protocol.get();
    op->ctx = makeContext(
        [protocol](qint32 kind, const QString &proc, const QString &msg) {
            // An entry has seven fields; only the first two, procedure and message, are filled and
            // the others stay empty.
            QStringList entry(7);
            entry[0] = proc;
            entry[1] = msg;
            protocol->WriteEntry(kind, entry);
        },
        op->problems, op->mandantNrn, op->dauerAuftragIds, op->auftragIds, &op->state);
    return op;
}

bool ChangeoverRun::journalSwitchedOff() const
{
    // Without the tools the answer is false, so checkInterruptedRuns then reports a missing
    // journal instead of passing over it silently.
    IBSTools *tools = m_program.bsTools;
    if (!tools)
        return false;
    return SuiteSettings::current().withoutJournal;
}

// Combines the present user with the choice of the old run: offices, selection, categories,
// options and year come from the journal entry. The protocol's name is not carried over;
// mRepeatRunLocked fills it in itself.
RunStart ChangeoverRun::operationStart(const RunInfo &run) const
{
    RunStart s = startedBy(m_program.benutzer, m_program.mitId, run.kanzleiVon, run.kanzleiVonText, run.kanzleiAuf,
                           run.kanzleiAufText);
    s.auswahl = run.auswahl;
    s.kategorien = run.kategorien;
    s.optionen = run.optionen;
    s.jahr = run.jahr;
    return s;
}

// The checks go from journal to scheduler to lock, and the first that fails decides the answer.
// Only with the lock in hand are the interrupted runs offered, because without it an entry that
// looks unfinished may belong to a run still at work.
ChangeoverRun::RunCheck ChangeoverRun::checkInterruptedRuns()
{
    std::unique_ptr<RunLock> lock; // outside the body: its handler gives it back
    // A failure here is reported and leaves the window usable: the next run checks again.
    const RunCheck result = vbProc("mCheckInterruptedRuns", m_className, OnError::Report, [&](VbProc &p) {
        // On an error the cause is written to the run's protocol first and the lock is given back
        // after that. The lock is captured by reference, which is why it has to be declared
        // outside the body.
        p.beforeRaise = [this, &lock](ErrorRecord &error) {
            ChangeoverRun::mWriteStopCause(
                [this](qint32 kind, const QString &proc, const QString &msg) { m_write(kind, proc, msg); },
                QStringLiteral("Der Abschluss unterbrochener Umstellungen"), error);
            releaseRunLock(lock);
        };
        // Both flags must be cleared here: mOfferInterruptedRuns returns before its first offer if
        // either is still set from an earlier operation.
        mbQuitAfterRun = false;
        mbLastRunCancelled = false;
        mlOperationProbleme = 0;
        if (!RunJournal(changeoverContext()).tablesExist()) {
            // A journal switched off by the settings is no reason for a message; one that is
            // missing although it is expected is.
            if (journalSwitchedOff())
                return RunCheck::Done;
            // The section from index 1 drops the first line of the text: "A", "B", "C" on three
            // lines becomes "B", "C".
            ui().show(RunJournal::tablesMissingText().section(QStringLiteral("\r\n"), 1), RunUi::Warning, RunUi::Ok);
            return RunCheck::JournalMissing;
        }
        // Without the scheduler the portal refuses every announcement: finishing waits for it.
        if (!schedulerAvailableAtStart())
            return RunCheck::SchedulerMissing;
        lock = std::make_unique<RunLock>();
        // Written before the attempt, so the protocol shows the statement even when the lock is
        // refused.
        m_write(1, kLockProc, lock->acquireStatement());
        // Someone runs just now: what looks unfinished is that run's own.
        if (!lock->tryAcquire()) {
            lock.reset();
            return RunCheck::Locked;
        }
        // A pointer that does not own: the lock belongs to the local variable, so the pointer is
        // good only until the lock is given back.
        moHeldLock = lock.get();
        mOfferInterruptedRuns();
        // The lock goes back before the program is told to quit.
        releaseRunLock(lock);
        if (mbQuitAfterRun)
            ui().quit();
        return RunCheck::Done;
    });
    // Reached on the early returns too, so releaseRunLock has to cope with a pointer that is still
    // null and with a lock already given back.
    releaseRunLock(lock);
    return result;
}

// The caller must hold the run lock, as checkInterruptedRuns and mbOnJournalRun do. The entries
// are taken in the journal's order: a dead completion is closed without a question, a dead undo is
// offered for continuation, and a changeover is offered for synchronisation alone or together with
// its rest. Errors are raised again so that the caller's handler gives the lock back.
void ChangeoverRun::mOfferInterruptedRuns()
{
    vbProc("mOfferInterruptedRuns", m_className, OnError::ReRaise, [&] {
        RunJournal journal(changeoverContext());
        const QList<RunInfo> runs = journal.interrupted();
        QList<StepRecord> records;
        // The step records are read once, at the first changeover in the list; a list with only
        // completions and undos does not load them.
        bool recordsRead = false;
        for (const RunInfo &run : runs) {
            // The program is to end, or the user stopped the last one: what is left is offered
            // again later.
            if (mbQuitAfterRun || mbLastRunCancelled)
                return;
            if (run.art == QLatin1Char('F')) {
                // A completion that died: its changeover is still listed as unfinished itself.
                journal.end(run.id, RunJournalStatements::Cancelled);
                continue;
            }
            if (run.art == QLatin1Char('R')) {
                // The entry of an undo points to its changeover through bezugLaufId. The
                // changeover may be absent from the journal; then a Yes only closes the undo's
                // entry.
                const std::optional<RunInfo> undone = journal.run(run.bezugLaufId);
                const QString text =
                    QStringLiteral("Das Rückgängigmachen einer Umstellung wurde nicht zu Ende geführt:") + kCrLf
                    + run.title() + kCrLf + QStringLiteral("für Umstellung Nr. ") + QString::number(run.bezugLaufId)
                    + QLatin1Char(' ') + run.offices() + QLatin1Char('.') + kCrLf + kCrLf
                    + QStringLiteral("Soll es jetzt fortgesetzt werden?");
                // A No leaves the entry untouched, so it is still listed as interrupted the next
                // time.
                if (ui().show(text, RunUi::Question, RunUi::Yes | RunUi::No, RunUi::Yes) != RunUi::Yes)
                    continue;
                // The undo is not picked up in the middle: its entry is closed, and mUndoRunLocked
                // begins anew with its own preview and its own question.
                journal.end(run.id, RunJournalStatements::Cancelled);
                if (undone)
                    mUndoRunLocked(*undone);
                continue;
            }
            // What became of each ticked category, and what is left of the run.
            if (!recordsRead) {
                records = journal.stepRecords();
                recordsRead = true;
            }
            // For a run without step records the outcomes, and with them the rest, stay empty,
            // which leads into the branch that only synchronises. There nullopt is handed on
            // instead of the empty list, so that "not known" is not mistaken for "nothing left".
            const bool known = RunSteps::known(run, records);
            const QList<CategoryOutcome> outcomes = known ? RunSteps::outcomes(run, records) : QList<CategoryOutcome>();
            const QList<RunPart> rest = RunSteps::rest(outcomes);
            QString text = QStringLiteral("Eine Kanzleiumstellung wurde nicht zu Ende geführt:") + kCrLf + run.title()
                           + kCrLf + run.offices() + kCrLf + QStringLiteral("umgestellt: ") + run.counts() + kCrLf
                           + kCrLf;
            if (known)
                text += QStringLiteral("Angekreuzte Bereiche:") + kCrLf + RunSteps::outcomeLines(outcomes).join(kCrLf)
                        + kCrLf + kCrLf;
            else
                text += QStringLiteral("Welche Schritte durchgeführt wurden, verzeichnet das Umstellungsjournal für "
                                       "diese Umstellung nicht (sie lief vor seiner Erweiterung); sie kann nur "
                                       "synchronisiert werden.")
                        + kCrLf + kCrLf;
            // Two cases end here: nothing is left to move, or mbOnlySynchronise forbids moving it.
            // In the second the text also names what stays undone and that the run will count as
            // cancelled.
            if (rest.isEmpty() || mbOnlySynchronise) {
                if (!rest.isEmpty())
                    text += QStringLiteral("Nicht umgestellt ist, was die Schritte dieser Bereiche umstellen sollten: ")
                            + RunSteps::restCaptions(rest)
                            + QStringLiteral(". Das wird jetzt nicht nachgeholt; die Umstellung gilt nach der "
                                             "Synchronisation als abgebrochen.")
                            + kCrLf + kCrLf;
                text +=
                    QStringLiteral("Die Synchronisation dieser Umstellung (Online-Portal und Servicevereinbarungen) "
                                   "fehlt noch. Soll sie jetzt nachgeholt werden?");
                // The final false means that no rows are moved, whatever the rest contains.
                if (ui().show(text, RunUi::Question, RunUi::Yes | RunUi::No, RunUi::Yes) == RunUi::Yes)
                    mCompleteRun(run, known ? std::optional<QList<RunPart>>(rest) : std::nullopt, false);
                continue;
            }
            // The rest, counted now for the run's own choice, as the question of a run counts.
            const SelectionInput in = RunSteps::inputOf(run);
            const std::optional<QStringList> counts =
                mCountLines(rest, in, QStringLiteral("Der Rest der Umstellung Nr. %1 wird gezählt …").arg(run.id));
            if (!counts)
                continue; // stopped: offered again later
            text += QStringLiteral("Nicht umgestellt ist noch, was die Schritte dieser Bereiche umstellen sollten; für "
                                   "die Auswahl der Umstellung sind das jetzt:")
                    + kCrLf + counts->join(kCrLf) + kCrLf + RunCounts::clientsLine(in) + kCrLf + kCrLf
                    + QStringLiteral("Ja: den Rest jetzt umstellen und danach alles synchronisieren.") + kCrLf
                    + QStringLiteral("Nein: nur synchronisieren, was die Umstellung umgestellt hat; sie gilt dann als "
                                     "abgebrochen.")
                    + kCrLf
                    + QStringLiteral("Abbrechen: jetzt nichts tun; sie wird beim nächsten Start erneut angeboten.");
            // Cancel is the default, so confirming without reading changes nothing. Yes and No
            // both lead to mCompleteRun and differ only in whether the rest is moved.
            const RunUi::Button answer =
                ui().show(text, RunUi::Question, RunUi::Yes | RunUi::No | RunUi::Cancel, RunUi::Cancel);
            if (answer == RunUi::Yes || answer == RunUi::No)
                mCompleteRun(run, rest, answer == RunUi::Yes);
        }
    });
}

// A completion or an undo under the run's state: the hourglass, the progress window whose
// "Abbrechen" stops the operation's own state, and all of it given back however the work ends.
// True when the work went to its end.
bool ChangeoverRun::runOperation(VbProc &p, Operation &op, const QString &progressText, bool movesRows,
                                 const std::function<bool()> &work)
{
    // Captured by value because beforeRaise keeps a copy and calls it when this function's frame
    // is gone. That copy also stays set after a normal end, so an error later in the caller's body
    // runs it a second time; each step in it has to bear that.
    const auto leave = [this, movesRows] {
        if (movesRows)
            ui().rowsChanged();
        endWork();
        mbRunActive = false;
        ui().hourglass(false);
    };
    p.beforeRaise = [leave](ErrorRecord &) { leave(); };
    op.state.ensureLock = runLockCheck(op.ctx->writeProtocol, true);
    ui().hourglass(true);
    mbRunActive = true;
    // From here on the cancel button acts on the operation's state instead of the run's, so the
    // pointer must be set back before the caller destroys the operation.
    moAktiverLauf = &op.state;
    bool finished = false;
    try {
        beginWork(progressText);
        finished = work();
    } catch (...) {
        // The operation belongs to the caller and is destroyed while the exception unwinds, so the
        // pointer is turned back first. The rest of the clean-up follows in beforeRaise.
        moAktiverLauf = moRunState.get();
        // Said while the operation and its protocol are still there.
        ChangeoverRun::mWriteStopCause(op.ctx->writeProtocol, op.what, errorRecordFromCurrentException());
        // One more than the recorded problems, for the error itself: two recorded problems and an
        // exception add 3.
        mlOperationProbleme += op.problems + 1;
        throw;
    }
    moAktiverLauf = moRunState.get();
    leave();
    // A false answer from the work counts as a cancellation. mOfferInterruptedRuns reads this flag
    // and then offers no further runs, so work must answer false only when that is meant, or the
    // caller must correct the flag afterwards.
    mbLastRunCancelled = !finished;
    mlOperationProbleme += op.problems;
    return finished;
}

// The operation's closing text, its problems named, and the offer to show its protocol (not when the
// program is to end after it).
void ChangeoverRun::askToShowProtocol(Operation &op, QString text, RunUi::Button defaultButton)
{
    if (op.problems != 0) {
        text += kCrLf + QStringLiteral("Es sind Probleme aufgetreten, die im Protokoll erfasst sind.");
    }
    text += kCrLf + QStringLiteral("Möchten Sie das Protokoll anzeigen?");
    // With mbQuitAfterRun set the whole message is left out, the closing text included, not only
    // the question about the protocol.
    if (!mbQuitAfterRun && ui().show(text, RunUi::Question, RunUi::Yes | RunUi::No, defaultButton) == RunUi::Yes)
        op.protocol->ShowProtocol(QStringLiteral("VemoKanzleiumstellung"),
                                  QStringLiteral("Protokoll VemoKanzleiumstellung"));
}

// The optional has three meanings: nullopt when the journal does not know the run's steps, an
// empty list when nothing is left, otherwise the parts still to be moved. With moveRest false a
// filled list is still handed to RunCompletion, which thus knows that something remains. The
// result decides the closing text, which goes into both protocols before it is shown.
void ChangeoverRun::mCompleteRun(const RunInfo &run, const std::optional<QList<RunPart>> &rest, bool moveRest)
{
    vbProc("mCompleteRun", m_className, OnError::ReRaise, [&](VbProc &p) {
        std::unique_ptr<Operation> op = makeOperation(QStringLiteral("Abschluss_Nr%1").arg(run.id));
        op->what = QStringLiteral("Der Abschluss");
        // The run's protocol names the file of the completion and the completion's protocol names
        // that of the changeover, so either can be found from the other.
        m_write(1, StatementRunner::JournalProc,
                QStringLiteral("Abschluss der unterbrochenen Umstellung Nr. %1: Protokoll %2")
                    .arg(run.id)
                    .arg(op->fileName));
        op->ctx->writeProtocol(
            1, StatementRunner::JournalProc,
            QStringLiteral("Abschluss der unterbrochenen Umstellung Nr. %1 (Protokoll der Umstellung: "
                           "%2)")
                .arg(run.id)
                .arg(run.protokoll));
        // The wish to move is not enough, there must also be something to move. This value selects
        // the progress text, the closing words and whether the window is told that rows changed.
        const bool movesRows = moveRest && rest && !rest->isEmpty();
        if (movesRows)
            op->ctx->writeProtocol(1, StatementRunner::JournalProc,
                                   QStringLiteral("Der Rest wird umgestellt: ") + RunSteps::restCaptions(*rest));
        int step = 0;
        // Counted in categories, not parts, to match categoryBegins: a rest with parts in the
        // categories 3, 3 and 5 runs as 1 of 2 and 2 of 2. The callback refers to the local
        // counter, so it must not be called after this body.
        const int steps = rest ? categoryCount(*rest) : 0;
        op->state.categoryBegins = [this, &step, steps](int category) { ui().progress(category, ++step, steps); };
        op->state.changed = [this] { ui().rowsMoved(); };
        // "Abbrechen" of the progress window stops between the statements of the rest and between
        // the portal and the service agreements: the run is offered again.
        RunCompletion::Result result = RunCompletion::Result::Stopped;
        runOperation(p, *op,
                     movesRows
                         ? QStringLiteral("Der Rest der Umstellung Nr. %1 wird umgestellt …").arg(run.id)
                         : QStringLiteral("Die unterbrochene Umstellung Nr. %1 wird synchronisiert …").arg(run.id),
                     movesRows, [&] {
                         result = RunCompletion(*op->ctx).complete(run, operationStart(run), rest, moveRest);
                         // Only Stopped counts as not finished. SyncOpen answers true here, so it
                         // is no cancellation and the next interrupted run is still offered.
                         return result != RunCompletion::Result::Stopped;
                     });
        // What is still not moved, after the rest too (one of its steps can fail again).
        const QString missing = result == RunCompletion::Result::Finished || result == RunCompletion::Result::Cancelled
                                    ? missingText(run.id)
                                    : QString();
        QString text;
        switch (result) {
        case RunCompletion::Result::Finished:
            // Three wordings: only synchronised; the rest moved with nothing missing; or the rest
            // sent while something is still missing, where the text avoids saying that everything
            // was moved.
            text = !movesRows ? QStringLiteral("Die Umstellung Nr. %1 ist jetzt abgeschlossen: ihre Synchronisation "
                                               "ist nachgeholt. ")
                                    .arg(run.id)
                   : missing.isEmpty() ? QStringLiteral("Die Umstellung Nr. %1 ist jetzt abgeschlossen: der Rest ist "
                                                        "umgestellt und alles synchronisiert. ")
                                             .arg(run.id)
                                       : QStringLiteral("Die Umstellung Nr. %1 ist jetzt abgeschlossen: der Rest ist "
                                                        "gesendet und alles synchronisiert, was umgestellt ist. ")
                                             .arg(run.id);
            break;
        case RunCompletion::Result::Cancelled:
            text = QStringLiteral("Die Umstellung Nr. %1 ist abgebrochen: was sie umgestellt hatte, ist jetzt "
                                  "synchronisiert. ")
                       .arg(run.id);
            break;
        case RunCompletion::Result::Stopped:
            text = QStringLiteral("Der Abschluss der Umstellung Nr. %1 wurde abgebrochen; sie wird beim nächsten Start "
                                  "erneut angeboten. ")
                       .arg(run.id);
            break;
        case RunCompletion::Result::SyncOpen:
            // An open synchronisation counts as one problem of its own, on top of those
            // runOperation has already added.
            ++mlOperationProbleme;
            text = QStringLiteral("Die Umstellung Nr. %1 ist noch nicht abgeschlossen. ").arg(run.id) + kCrLf
                   + ChangeoverRun::portalNotToldText(run.id);
            break;
        }
        if (!missing.isEmpty())
            text += kCrLf + missing;
        // The outcome in the words of the message, in both protocols.
        const QString entry = QString(text).replace(kCrLf, QStringLiteral(" ")).trimmed();
        op->ctx->writeProtocol(1, StatementRunner::JournalProc, entry);
        m_write(1, StatementRunner::JournalProc, entry);
        askToShowProtocol(*op, text, RunUi::No);
    });
}

// Only asks about the lock and does not take it. A failed query also answers false, so false means
// "none known of"; whoever wants to start work has to acquire the lock instead of relying on this.
bool ChangeoverRun::mbRunGoingOn()
{
    try {
        RunLock lock;
        m_write(1, kLockProc, lock.heldStatement());
        return lock.heldBySomeone();
    } catch (...) {
        Err().Clear(); // only a notice depends on it
        return false;
    }
}

// Prepares the list of changeovers: each known one that is not undone gets the captions of what it
// left unmoved, and the one at work is marked. Without the journal's tables the list is empty and
// no error is raised.
QList<RunInfo> ChangeoverRun::journalRuns()
{
    return vbProc("journalRuns", m_className, OnError::Report, [&] {
        RunJournal journal(changeoverContext());
        if (!journal.tablesExist())
            return QList<RunInfo>();
        QList<RunInfo> runs = journal.changeovers();
        const QList<StepRecord> records = journal.stepRecords();
        // Undone runs and runs without step records are passed over, so an empty nichtUmgestellt
        // does not prove that everything was moved.
        for (RunInfo &run : runs)
            if (run.zustand != RunJournalStatements::Undone && RunSteps::known(run, records))
                run.nichtUmgestellt = RunSteps::restCaptions(RunSteps::rest(RunSteps::outcomes(run, records)));
        // A run in state "läuft" is going on while some session holds the run lock (the newest
        // such run of the journal); otherwise its program died.
        if (std::any_of(runs.cbegin(), runs.cend(),
                        [](const RunInfo &r) { return r.zustand == RunJournalStatements::Running; })) {
            // The lock is queried only when some entry says it is running; a journal of ended runs
            // spares that query.
            RunLock lock;
            m_write(1, kLockProc, lock.heldStatement());
            if (lock.heldBySomeone()) {
                const QList<RunInfo> running = journal.interrupted();
                // Only the first entry of interrupted() can be the one at work, as there is a
                // single run lock. With 12 first and 9 behind it, 12 is marked and 9 is left as a
                // run whose program died.
                for (RunInfo &r : runs)
                    r.laeuft = !running.isEmpty() && r.id == running.first().id;
            }
        }
        return runs;
    });
}

// An undo or a repetition: the journal (never without it), the scheduler (both announce clients to
// the portal), the run lock and the interrupted runs first; then the changeover runId of the
// journal, on which `work` goes on under the lock. Answers what `work` answered, false when it
// never came to it.
bool ChangeoverRun::mbOnJournalRun(VbProc &p, std::unique_ptr<RunLock> &lock, qint32 runId, const QString &what,
                                   const std::function<bool(const RunInfo &)> &work)
{
    // The lock is captured by reference, as it belongs to journalOperation and outlives this body;
    // the name of the operation is copied into the handler.
    p.beforeRaise = [this, &lock, what](ErrorRecord &error) {
        ChangeoverRun::mWriteStopCause(
            [this](qint32 kind, const QString &proc, const QString &msg) { m_write(kind, proc, msg); }, what, error);
        releaseRunLock(lock);
    };
    // The flags tell the caller why the answer is false, so all of them start afresh before the
    // first check can return.
    mbLockRefused = false;
    mbJournalRefused = false;
    mbSchedulerRefused = false;
    mbLastRunCancelled = false;
    mbEingabeAbgelehnt = false;
    mlOperationProbleme = 0;
    mbQuitAfterRun = false;
    bool withJournal = true;
    if (!mbRunJournalReady(withJournal))
        return false;
    // mbRunJournalReady can answer true and still report through its argument that there is no
    // journal. An undo or a repetition reads its run from the journal, so that case ends here.
    if (!withJournal) {
        mbJournalRefused = true;
        ui().show(RunJournal::tablesMissingText(), RunUi::Warning, RunUi::Ok);
        return false;
    }
    if (!ui().schedulerAvailable())
        return false;
    lock = std::make_unique<RunLock>();
    // On a refusal the lock object already exists; journalOperation clears it away after the
    // return.
    if (!mbAcquireRunLock(*lock, true))
        return false;
    mOfferInterruptedRuns();
    if (mbQuitAfterRun) {
        releaseRunLock(lock);
        ui().quit();
        return false;
    }
    // Read only after the interrupted runs were offered, because those offers may have completed
    // or undone this very run. The work must judge the state as it is now.
    const std::optional<RunInfo> run = RunJournal(changeoverContext()).run(runId);
    bool done = false;
    // Completions and undos have numbers in the journal too. Only an entry of kind U can be undone
    // or repeated, so the others are turned down like an unknown number.
    if (!run || run->art != QLatin1Char('U')) {
        mbEingabeAbgelehnt = true;
        ui().show(QStringLiteral("Eine Umstellung Nr. %1 gibt es im Umstellungsjournal nicht.").arg(runId),
                  RunUi::Warning, RunUi::Ok);
    } else {
        done = work(*run);
    }
    // Given back after the work and before a possible quit, also when the number was turned down.
    releaseRunLock(lock);
    if (mbQuitAfterRun)
        ui().quit();
    return done;
}

// Always answers false, so that a check can show its reason and leave in one return statement.
bool ChangeoverRun::refused(const QString &text)
{
    ui().show(text, RunUi::Information, RunUi::Ok);
    return false;
}

// Sets the flag as well, which lets the caller tell a choice that cannot be carried out from an
// operation that was declined or stopped.
bool ChangeoverRun::refusedInput(const QString &text)
{
    mbEingabeAbgelehnt = true;
    return refused(text);
}

// The frame shared by undoRun and repeatRun. The lock is held through the preview, the question
// and the work, so no other holder of the run lock can change the journal between what the user
// was shown and what is done.
bool ChangeoverRun::journalOperation(const char *procName, qint32 runId, const QString &what,
                                     const std::function<bool(const RunInfo &)> &work)
{
    std::unique_ptr<RunLock> lock; // outside the body: its handler gives it back
    const bool done = vbProc(procName, m_className, OnError::Report,
                             [&](VbProc &p) { return mbOnJournalRun(p, lock, runId, what, work); });
    releaseRunLock(lock);
    return done;
}

// Apart from an undone run and one that moved nothing, no state is refused. A partly undone run
// therefore passes, which is how a second undo can make up for what the first left open.
bool ChangeoverRun::undoRun(qint32 runId)
{
    return journalOperation("mUndoRun", runId, QStringLiteral("Das Rückgängigmachen"), [this](const RunInfo &run) {
        if (run.zustand == RunJournalStatements::Undone)
            return refused(QStringLiteral("Die Umstellung Nr. %1 ist bereits rückgängig gemacht.").arg(run.id));
        if (run.movedNothing()) {
            return refused(QStringLiteral("Die Umstellung Nr. %1 hat nichts umgestellt; es gibt nichts "
                                          "rückgängig zu machen.")
                               .arg(run.id));
        }
        return mUndoRunLocked(run);
    });
}

// Needs the run lock from its caller, either undoRun or the offer of an interrupted undo. It shows
// a preview and asks, and only then writes. A stopped count, a No and an undo that did not reach
// its end all answer false.
bool ChangeoverRun::mUndoRunLocked(const RunInfo &run)
{
    return vbProc("mUndoRunLocked", m_className, OnError::ReRaise, [&](VbProc &p) {
        // Counted on the worker, with the progress window and its "Abbrechen": on a large office
        // the count takes seconds.
        RunUndo::Preview what;
        if (!mbCountAside(QStringLiteral("Die Umstellung Nr. %1 wird geprüft: was zurückgesetzt würde, wird gezählt …")
                              .arg(run.id),
                          [&](const RunState &) { what = RunUndo(changeoverContext()).preview(run); }))
            return false;
        QString question = QStringLiteral("Soll die ") + run.title() + kCrLf + run.offices() + kCrLf
                           + QStringLiteral("rückgängig gemacht werden?") + kCrLf + kCrLf;
        // With nothing to set back the question is still asked, because a Yes also goes through
        // the announcement to the portal and the service agreements.
        if (what.setBack.isEmpty())
            question += QStringLiteral("Zurückgesetzt wird nichts: jede Zeile der Umstellung wurde seitdem geändert "
                                       "oder schon zurückgesetzt.");
        else
            question +=
                QStringLiteral("Zurückgesetzt wird, was die Umstellung geändert hat und seitdem unverändert ist:")
                + kCrLf + what.setBack.join(kCrLf);
        if (!what.kept.isEmpty())
            question += kCrLf + kCrLf
                        + QStringLiteral("Seitdem geändert oder von einer späteren Umstellung wieder umgestellt; das "
                                         "bleibt, wie es ist, und wird im Protokoll als Problem genannt:")
                        + kCrLf + what.kept.join(kCrLf);
        // Kept apart from the group above because these rows are already as the undo would leave
        // them and so do not count as problems.
        if (!what.alreadyBack.isEmpty())
            question += kCrLf + kCrLf
                        + QStringLiteral("Schon wieder auf dem Stand vor der Umstellung; das bleibt, wie es ist, und "
                                         "wird im Protokoll genannt, aber nicht als Problem:")
                        + kCrLf + what.alreadyBack.join(kCrLf);
        question += kCrLf + kCrLf
                    + QStringLiteral("Danach werden die Mandanten erneut an das Online-Portal gemeldet und die "
                                     "Servicevereinbarungen wieder der Kanzlei Nr. ")
                    + run.kanzleiVonText + QStringLiteral(" zugeordnet.");
        // No is the default, so the undo needs a deliberate choice.
        if (ui().show(question, RunUi::Question, RunUi::Yes | RunUi::No, RunUi::No) != RunUi::Yes)
            return false;

        // Made only after the Yes, so a declined undo sets up no protocol of its own.
        std::unique_ptr<Operation> op = makeOperation(QStringLiteral("Rueckgaengig_Nr%1").arg(run.id));
        op->what = QStringLiteral("Das Rückgängigmachen");
        m_write(1, StatementRunner::JournalProc,
                QStringLiteral("Rückgängig: Umstellung Nr. %1, Protokoll %2").arg(run.id).arg(op->fileName));
        op->ctx->writeProtocol(1, StatementRunner::JournalProc,
                               QStringLiteral("Rückgängig: ") + run.title() + QLatin1Char(' ') + run.offices()
                                   + QStringLiteral(" (Protokoll der Umstellung: ") + run.protokoll + QLatin1Char(')'));
        // "Abbrechen" of the progress window stops the undo between its steps.
        bool portalTold = true;
        const bool finished = runOperation(
            p, *op, QStringLiteral("Die Umstellung Nr. %1 wird rückgängig gemacht …").arg(run.id), true, [&] {
                RunUndo undo(*op->ctx);
                const bool done = undo.undo(run, operationStart(run));
                // The RunUndo object ends with the callback, so its answer is copied out while it
                // still exists; the closing text needs it.
                portalTold = undo.portalTold();
                return done;
            });
        // runOperation has taken the false answer for a cancellation. Left that way,
        // mOfferInterruptedRuns would not offer the remaining runs.
        if (!finished && !portalTold)
            mbLastRunCancelled = false; // not stopped: a problem, as a refused handover after a run

        // The order of the cases matters: an undo that did not finish is first checked for the
        // refused announcement, where the rows are already set back, and only what remains is
        // described as stopped by the user.
        QString text =
            finished ? QStringLiteral("Die Umstellung Nr. %1 ist rückgängig gemacht. ").arg(run.id)
            : !portalTold
                ? QStringLiteral("Die Zeilen der Umstellung Nr. %1 sind zurückgesetzt, aber das Online-Portal "
                                 "wurde über die zurückgesetzten Mandanten nicht informiert (siehe "
                                 "Protokoll). Die Umstellung bleibt deshalb „teilweise rückgängig gemacht“; "
                                 "sobald der Scheduler-Dienst erreichbar ist, holt ein erneutes "
                                 "Rückgängigmachen unter „Umstellungen …“ die Meldung nach. ")
                      .arg(run.id)
                : QStringLiteral("Das Rückgängigmachen der Umstellung Nr. %1 wurde abgebrochen; was "
                                 "bis dahin zurückgesetzt war, bleibt zurückgesetzt. ")
                      .arg(run.id);
        askToShowProtocol(*op, text, RunUi::NoButton);
        return finished;
    });
}

bool ChangeoverRun::repeatRun(qint32 runId)
{
    return journalOperation("mRepeatRun", runId, QStringLiteral("Die Wiederholung"), [this](const RunInfo &run) {
        if (run.zustand == RunJournalStatements::Undone) {
            return refusedInput(QStringLiteral("Die Umstellung Nr. %1 ist rückgängig gemacht; ihre Schritte "
                                               "lassen sich nicht mehr wiederholen.")
                                    .arg(run.id));
        }
        // An unfinished run is completed under its own number through mOfferInterruptedRuns, which
        // has just had its turn; a repetition would open a second number for the same rest.
        if (run.zustand == RunJournalStatements::Running) {
            return refusedInput(QStringLiteral("Die Umstellung Nr. %1 ist nicht zu Ende geführt; sie wird beim "
                                               "Start des Programms und vor jeder Umstellung zum Abschluss "
                                               "angeboten, mit dem, was noch fehlt.")
                                    .arg(run.id));
        }
        return mRepeatRunLocked(run);
    });
}

// Needs the run lock. Unlike mCompleteRun, which ends the old entry, this carries out the missing
// steps as a new changeover with its own number, so the two can be undone separately.
bool ChangeoverRun::mRepeatRunLocked(const RunInfo &run)
{
    return vbProc("mRepeatRunLocked", m_className, OnError::ReRaise, [&](VbProc &p) {
        RunJournal journal(changeoverContext());
        const QList<StepRecord> records = journal.stepRecords();
        // Asked before the outcomes are derived: without step records no rest can be determined,
        // and that must not be reported as "nothing to repeat".
        if (!RunSteps::known(run, records)) {
            return refusedInput(QStringLiteral("Welche Schritte der Umstellung Nr. %1 durchgeführt wurden, "
                                               "verzeichnet das Umstellungsjournal nicht (sie lief vor seiner "
                                               "Erweiterung); sie lassen sich nicht wiederholen.")
                                    .arg(run.id));
        }
        const QList<CategoryOutcome> outcomes = RunSteps::outcomes(run, records);
        const QList<RunPart> rest = RunSteps::rest(outcomes);
        if (rest.isEmpty())
            return refusedInput(QStringLiteral("Bei der Umstellung Nr. %1 ist nichts zu wiederholen: jeder ihrer "
                                               "Schritte ist durchgeführt.")
                                    .arg(run.id));
        // The original selection is applied to the present data, so the numbers shown can differ
        // from those of the first run.
        const SelectionInput in = RunSteps::inputOf(run);
        const std::optional<QStringList> counts = mCountLines(
            rest, in, QStringLiteral("Die Wiederholung der Umstellung Nr. %1 wird vorbereitet …").arg(run.id));
        if (!counts)
            return false;
        const QString question =
            QStringLiteral("Sollen die nicht durchgeführten Schritte der ") + run.title() + kCrLf + run.offices()
            + kCrLf + QStringLiteral("jetzt wiederholt werden?") + kCrLf + kCrLf
            + QStringLiteral("Angekreuzte Bereiche:") + kCrLf + RunSteps::outcomeLines(outcomes).join(kCrLf) + kCrLf
            + kCrLf + QStringLiteral("Für die Auswahl der Umstellung würden jetzt umgestellt:") + kCrLf
            + counts->join(kCrLf) + kCrLf + RunCounts::clientsLine(in) + kCrLf + kCrLf
            + QStringLiteral("Die Wiederholung ist eine Umstellung mit eigener Nummer, eigenem Protokoll und eigener "
                             "Synchronisation; beide lassen sich einzeln rückgängig machen.");
        if (ui().show(question, RunUi::Question, RunUi::Yes | RunUi::No, RunUi::No) != RunUi::Yes)
            return false;

        std::unique_ptr<Operation> op = makeOperation(QStringLiteral("Wiederholung_Nr%1").arg(run.id));
        m_write(1, StatementRunner::JournalProc,
                QStringLiteral("Wiederholung der Schritte von Umstellung Nr. %1: Protokoll %2")
                    .arg(run.id)
                    .arg(op->fileName));
        op->ctx->writeProtocol(1, StatementRunner::JournalProc,
                               QStringLiteral("Wiederholung der Schritte von ") + run.title() + QLatin1Char(' ')
                                   + run.offices() + QStringLiteral(": ") + RunSteps::restCaptions(rest)
                                   + QStringLiteral(" (Protokoll der Umstellung: ") + run.protokoll + QLatin1Char(')'));
        // The present user with the old choice; the name of the new protocol is added below.
        RunStart start = operationStart(run);
        // The file path is reachable only through the concrete class. With another implementation
        // of the interface the field stays as operationStart left it. Only the bare name is taken,
        // so "dir/a.txt" is stored as "a.txt".
        if (auto *protocol = dynamic_cast<AEProtokollClass *>(op->protocol.get()))
            start.protokoll = QFileInfo(protocol->filePath()).fileName();
        int step = 0;
        const int steps = categoryCount(rest);
        op->state.categoryBegins = [this, &step, steps](int category) { ui().progress(category, ++step, steps); };
        op->state.changed = [this] { ui().rowsMoved(); };
        RunCompletion::Repeat repeat;
        // "Abbrechen" stops between statements; what moved is synchronised, as after "Ausführen".
        const bool finished = runOperation(
            p, *op, QStringLiteral("Die Schritte der Umstellung Nr. %1 werden wiederholt …").arg(run.id), true, [&] {
                // Stored outside the callback because the closing text needs the new number and
                // the portal's answer after a stop as well.
                repeat = RunCompletion(*op->ctx).repeat(run, start, rest);
                return !repeat.stopped;
            });
        QString text = finished ? QStringLiteral("Die Wiederholung Nr. %1 der Umstellung Nr. %2 ist abgeschlossen. ")
                                      .arg(repeat.runId)
                                      .arg(run.id)
                                : QStringLiteral("Die Wiederholung Nr. %1 der Umstellung Nr. %2 wurde abgebrochen; "
                                                 "was bis dahin umgestellt war, ist synchronisiert. ")
                                      .arg(repeat.runId)
                                      .arg(run.id);
        const QString missing = missingText(run.id);
        if (!missing.isEmpty())
            text += kCrLf + missing;
        // Independent of whether the repetition finished or was stopped, since what moved is
        // synchronised in both cases. The refused announcement adds one problem, and the text
        // names the new run's number because it is that run's synchronisation which is open.
        if (!repeat.portalTold) {
            ++mlOperationProbleme;
            text += kCrLf + ChangeoverRun::portalNotToldText(repeat.runId);
        }
        const QString entry = QString(text).replace(kCrLf, QStringLiteral(" ")).trimmed();
        op->ctx->writeProtocol(1, StatementRunner::JournalProc, entry);
        m_write(1, StatementRunner::JournalProc, entry);
        askToShowProtocol(*op, text, RunUi::No);
        return finished;
    });
}
