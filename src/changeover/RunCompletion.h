#pragma once

#include "changeover/ChangeoverContext.h"
#include "changeover/RunJournal.h"
#include "changeover/RunSteps.h"

#include <QList>
#include <optional>

// Finishing a run that did not end (its program died, it stopped in a problem report, or its
// portal refused the clients) and repeating the UPDATEs of an ended run that did not go through.
// The caller holds the run lock and gives a context whose protocol is the operation's own file,
// whose id arrays and problem count are the operation's own and whose run state is the
// operation's (its stop request, its lock check). Every statement goes into the protocol before it
// is sent; failures of the synchronisation components are raised, and the run then stays as it was
// for the next completion.
//
// What the rest moves: the steps' own UPDATEs of the categories that did not go through, built from
// the run's own choice as its journal row records it (offices, client id list or the whole office,
// the two client flags, the option boxes, the year). For a run of chosen clients that is exactly
// their id list. For a whole-office run it is the whole-office statement again: none of the
// categories after the clients' own one selects its rows by the client's office (each selects by
// its own row's office and the client's end date and files), so they still find exactly the rows
// the run would have moved, also those of clients of other offices whose order types, standing
// orders and orders lie with the source office; and the clients' own category is only ever in the
// rest when it moved no client. A list of the clients step 0 moved would leave those rows behind.
class RunCompletion {
public:
    explicit RunCompletion(const ChangeoverContext &ctx) : m_ctx(ctx), m_journal(ctx) {}

    enum class Result {
        Finished,  // nothing of the run is left unmoved and it is synchronised: "abgeschlossen"
        Cancelled, // synchronised without its rest: "abgebrochen"
        Stopped,   // a stop request: the run stays as it was (less what moved) and is offered again
        SyncOpen,  // the portal refused the clients: the run stays open and is offered again
    };

    // Completes an interrupted run with its own run row (Art F). rest: the UPDATEs that did not go
    // through (nullopt: not known, for a run journalled before the step rows existed). With
    // moveRest, they go first, journalled under the run's own id (so that its undo sets them back
    // too), then the whole run is synchronised; without, only what the run moved is synchronised.
    // A stop request takes effect between statements of the rest (nothing is synchronised then)
    // and between the portal and the service agreements.
    Result complete(const RunInfo &run, RunStart op, const std::optional<QList<RunPart>> &rest, bool moveRest);

    // A new changeover (Art U, BezugLaufId = the run) that sends the given UPDATEs for the run's own
    // choice, with its own synchronisation, as "Ausführen" does: a stop request takes effect
    // between statements and what moved is synchronised (the new run is then "abgebrochen"); a
    // portal that refuses the clients leaves the new run open for a completion. op.protokoll: the
    // caller's protocol file.
    struct Repeat {
        qint32 runId = 0;
        bool stopped = false;
        bool syncComplete = true;
        bool portalTold = true;
    };
    Repeat repeat(const RunInfo &run, RunStart op, const QList<RunPart> &parts);

    // Sends the given UPDATEs with the context's run state (journal on, its run id and step count
    // set by the caller); false when a stop request ended them early.
    bool sendParts(const SelectionInput &in, const QList<RunPart> &parts);

private:
    const ChangeoverContext &m_ctx;
    RunJournal m_journal;
};
