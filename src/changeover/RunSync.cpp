/*
 * Sends a run's clients to the portal, then its service agreements to the office kanzleiAuf, and
 * checks the lock before each of the two.
 */
#include "changeover/RunSync.h"

#include "changeover/ChangeoverSync.h"
#include "changeover/RunJournal.h"
#include "changeover/RunJournalStatements.h"

namespace RJ = RunJournalStatements;

RunSync::Result RunSync::run(const ChangeoverContext &ctx, RunJournal *journal, qint32 runId, qint32 kanzleiAuf,
                             bool sendPortal, bool stopBetween)
{
    Result r;
    r.agreementsDone = false;
    ChangeoverSync sync(ctx);
    if (ctx.run && ctx.run->ensureLock)
        ctx.run->ensureLock();
    if (sendPortal) {
        r.portalTold = sync.mSendMandantenToZez();
        if (r.portalTold && journal)
            journal->setSyncStand(runId, RJ::SyncPortal);
    }
    if (stopBetween && ctx.cancelled()) {
        r.stopped = true;
        return r;
    }
    if (ctx.run && ctx.run->ensureLock)
        ctx.run->ensureLock();
    sync.mSendKanzleiToServiceagreements(kanzleiAuf);
    r.agreementsDone = true;
    // With sendPortal false, portalTold keeps its default of true, so sending the agreements alone
    // still brings the journal to SyncDone.
    if (r.portalTold && journal)
        journal->setSyncStand(runId, RJ::SyncDone);
    return r;
}
