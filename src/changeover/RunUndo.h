#pragma once

#include "changeover/ChangeoverContext.h"
#include "changeover/ChangeoverStatements.h"
#include "changeover/RunJournal.h"

#include <QList>
#include <QString>

// Undoing a run from the run journal (finishing an interrupted one: RunCompletion). The caller
// holds the run lock and gives a context whose protocol is the operation's own file and whose id
// arrays and problem count are the operation's own; the undo writes a run row of its own (R).
// Every statement goes into the protocol before it is sent; failures of the synchronisation
// components are raised (the operation stays unfinished and can be started again).
class RunUndo {
public:
    explicit RunUndo(const ChangeoverContext &ctx) : m_ctx(ctx), m_journal(ctx) {}

    // What an undo would do now, by table, for the confirmation ("7 Mandanten (Zust. Kanzlei
    // allgemein)" …): the rows it sets back, those it leaves as they are (changed since, or moved
    // again by a later changeover), and those that hold their value from before the run again,
    // which it leaves too but names as back already, not as problems.
    struct Preview {
        QStringList setBack;
        QStringList kept;
        QStringList alreadyBack;
    };
    Preview preview(const RunInfo &run);

    // Sets every journalled row that still holds what the run wrote back to its value before,
    // from the last step to the first, one transaction per step; a row changed since, or moved
    // again by a later changeover that is not undone, stays and is a kind 2 entry. Then the
    // clients set back go to the portal again and the service agreements of the standing orders
    // and orders set back to the source office; the run is marked undone. A stop request (the
    // context's run state) takes effect between steps: what was set back is synchronised, the undo
    // stays unfinished, and a later undo goes on from there. Answers false when it stopped early.
    // The run lock is checked before each step (the run state's ensureLock). A row that holds its
    // value from before the run again is named as back already (kind 1). The rows a step left alone
    // are named after its commit; when that list was cut (a full disk, the end of the program), the
    // undo that goes on names them again from the journal first.
    bool undo(const RunInfo &run, RunStart op);

    static const QString UndoProc; // "Rückgängig"

private:
    qint32 undoStep(const RunInfo &run, qint32 step, const ChangeoverStatements::MovedTable &table, qint32 rows);
    void nameLeftAloneAgain(const RunInfo &run, qint32 step, const ChangeoverStatements::MovedTable &table);
    void syncBack(const RunInfo &run);
    void ensureLock() const;

    const ChangeoverContext &m_ctx;
    RunJournal m_journal;
};
