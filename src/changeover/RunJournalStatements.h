#pragma once

#include "changeover/ChangeoverStatements.h"

#include <QString>

// The statements of the run journal (db/journal.sql), as T-SQL texts that the database layer
// adapts like every other statement. Pure: run ids, step numbers, counts and the tables'
// own names are the only things written into them; every text that comes from outside (names,
// the selection, the collected ids) is a bound value, marked "?".
namespace RunJournalStatements {

// Run states (tUmstellungLauf.Zustand) and how far the synchronisation came (SyncStand).
enum State : qint32 { Running = 1, Finished = 2, Cancelled = 3, Undone = 4 };
enum SyncStand : qint32 { SyncNone = 0, SyncPortal = 1, SyncDone = 2 };
// What became of one UPDATE of a run (tUmstellungSchritt.Ergebnis): it went through (its rows and
// its journal committed together) or it failed (rolled back, a kind 2 entry). An UPDATE without a
// row never ran (the run stopped or died before it, or in it). StepsUnknown marks, in a database
// whose journal is older than the table, a run that was journalled before it: what its steps did is
// not known.
enum StepResult : qint32 { StepsUnknown = 0, StepDone = 1, StepFailed = 2 };

// The number of the journal's tables that exist: JournalTableCount when it is complete.
inline constexpr qint32 JournalTableCount = 5;
QString tablesPresent();

// A new run row in state Running with the next free id (the caller holds the run lock, so no
// other run row can come in between); art U changeover, F completion, R undo. Bound values, in
// this order: Benutzer, Rechner, KanzleiVonText, KanzleiAufText, Auswahl, Kategorien, Optionen,
// Protokoll.
QString insertRun(QChar art, qint32 bezugLaufId, qint32 mitId, qint32 kanzleiVon, qint32 kanzleiAuf,
                  qint32 jahr /* 0 = none */);
QString newestRunId();
// The result of a check after a run (0 in Ordnung, 1 Abweichungen) as its next check; bound value:
// Benutzer.
QString insertCheck(qint32 runId, qint32 result, qint32 deviations);
QString setSyncStand(qint32 runId, qint32 stand);
// Every ticked step has been sent: what follows is the synchronisation. A run that died before
// this was stopped half-way; finished later, it counts as cancelled, not as done.
QString setStepsDone(qint32 runId);
QString endRun(qint32 runId, qint32 state);

// The runs with their counts, newest first. filter: a condition on l (the run row), e.g. the one
// of interruptedRuns().
QString selectRuns(const QString &filter);
QString changeovers();     // every changeover (Art U)
QString interruptedRuns(); // runs still in state Running: nobody holds the lock, so they died
QString runningRuns();     // the same, read while another session holds the lock
QString oneRun(qint32 runId);
QString completionsOf(qint32 runId); // the completions (Art F) of a run

// Step of a changeover: the rows that the UPDATE will change, with their values before and after,
// read by the UPDATE's own selection in the same transaction.
QString insertRows(qint32 runId, qint32 step, const ChangeoverStatements::ChangedRows &rows);
// The counts of the run row that this table feeds (clients, orders, standing orders); empty for
// the other tables.
QString addToCounts(qint32 runId, const ChangeoverStatements::MovedTable &table, qint32 rows);
// The ids a step collected ('M' client numbers, 'D' standing orders, 'A' orders); bound value:
// the ids joined by ",".
QString insertIds(qint32 runId, qint32 step, QChar art, qint32 count);
// The ids of a run's steps after afterStep (0: all of them), in step order.
QString selectIds(qint32 runId, qint32 afterStep = 0);

// What became of one UPDATE of a run: its category (0 to 6), its part (1; 2 for the mandates'
// statement of the customer master), the result and the rows it changed. Bound value: the
// failure's text (empty when it went through).
QString insertStep(qint32 runId, qint32 step, qint32 category, qint32 part, qint32 result, qint64 rows);
// The step rows of every changeover (Art U), with the run's link and state, in run and step order.
QString selectSteps();
// The highest step number a run has used so far (0 when none): its next UPDATE is the one after.
QString lastStep(qint32 runId);

// Counts before the question: the rows each UPDATE of the choice will change.
QString countRows(const ChangeoverStatements::ChangedRows &rows);

// Undo, step by step from the last: the steps with their table and row count, the rows changed
// since the run or moved again by a later changeover that is not undone (each reported, none set
// back), the UPDATE that sets back exactly the other rows, and the note of how far the undo came.
QString undoSteps(qint32 runId);
QString undoRowsChangedSince(qint32 runId, qint32 step, const ChangeoverStatements::MovedTable &table);
// The rows of a step that an undo set back and left alone: those that do not hold their value from
// before the run now (or are gone), and those a later changeover moved again; named once more when
// the undo's list of them was cut (a full disk, the end of the program).
QString undoRowsLeftAlone(qint32 runId, qint32 step, const ChangeoverStatements::MovedTable &table);
QString undoUpdate(qint32 runId, qint32 step, const ChangeoverStatements::MovedTable &table);
// For the synchronisation after an undo (also one that stopped or went on later), from what the
// rows hold now: the numbers of the clients set back, and the keys of a table's rows that were
// not set back.
QString undoClientsSetBack(qint32 runId);
QString undoKeysNotSetBack(qint32 runId, const ChangeoverStatements::MovedTable &table);
QString undoMark(qint32 runId, qint32 step);
// The rows a step left alone are all in the protocol (after undoMark and the list).
QString undoListed(qint32 runId, qint32 step);
// What an undo would do now, by moved table in a fixed order: the rows it would set back
// (Anzahl), those it leaves because they changed since or a later changeover moved them
// (Bleibt), and those that hold their value from before the run again (Schon). Only the steps
// before setBackFrom count (0: all): the later ones a stopped undo has set back already.
QString undoTableCounts(qint32 runId, qint32 setBackFrom = 0);

// The check after a run (RunCheckAfter), from the database and the journal only:
// the journal rows of run runId that name table t and whose row no longer holds what the run wrote
// (or is gone), with the first later changeover, not undone, that moved it again (SpaeterLauf);
QString checkRowsChanged(qint32 runId, const ChangeoverStatements::MovedTable &table);
// the keys that an UPDATE's own selection still selects (Schluessel, Schluessel2);
QString checkRowsSelected(const ChangeoverStatements::ChangedRows &rows);
// the client numbers that went into the portal's outbox since the run began;
QString checkPortalSince(qint32 runId);
// the service agreements that do not point to the office of their standing order or order, and
// whether the run moved that standing order or order (Umgestellt).
QString checkAgreements(qint32 runId);

} // namespace RunJournalStatements
