// "Umstellungen …" and the window's side of the run journal: the list of runs, from which one is
// undone or repeated, and the forwarders to the journal's operations, which ChangeoverRun holds
// (src/changeover/ChangeoverRunJournal.cpp).
#include "frmKanzleiumstellung.h"

#include "RunsDialog.h"
#include "changeover/ChangeoverRun.h"
#include "errors/VbProc.h"

bool frmKanzleiumstellung::mUndoRun(qint32 runId)
{
    const bool done = moRun->undoRun(runId);
    mbEingabeAbgelehnt = moRun->mbEingabeAbgelehnt;
    return done;
}

bool frmKanzleiumstellung::mRepeatRun(qint32 runId)
{
    const bool done = moRun->repeatRun(runId);
    mbEingabeAbgelehnt = moRun->mbEingabeAbgelehnt;
    return done;
}

void frmKanzleiumstellung::cmdUmstellungen_Click()
{
    vbProc(__func__, this, OnError::Report, [&] {
        auto *dlg = new RunsDialog(journalRuns(), this);
        connect(dlg, &RunsDialog::undoRequested, this, [this, dlg](qint32 runId) {
            // Also after an undo that stopped or whose clients the portal refused: the list shows
            // the state the journal has now.
            mUndoRun(runId);
            if (!moRun->mbQuitAfterRun && !isUnloaded())
                dlg->setRuns(journalRuns());
        });
        connect(dlg, &RunsDialog::repeatRequested, this, [this, dlg](qint32 runId) {
            mRepeatRun(runId);
            if (!moRun->mbQuitAfterRun && !isUnloaded())
                dlg->setRuns(journalRuns());
        });
        connect(dlg, &RunsDialog::checkRequested, this, [this, dlg](qint32 runId) {
            moRun->checkRun(runId);
            if (!moRun->mbQuitAfterRun && !isUnloaded())
                dlg->setRuns(journalRuns());
        });
        dlg->open();
    });
}
