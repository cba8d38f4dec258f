#pragma once

#include "changeover/ChangeoverContext.h"

class RunJournal;

// The synchronisation of a run (the portal, then the service agreements) on the context's id
// arrays, and how far it came, in the journal. The portal counts as told when it took the client
// numbers or had none to take; a portal that refuses them (its text is a kind 2 entry) is not
// told, and the run's synchronisation state stays where it was: the service agreements are still
// re-pointed, as every run does, but the run is left for a completion, which sends both again.
// Failures of the components are raised, with the state left where it was as well.
class RunSync {
public:
    struct Result {
        bool portalTold = true;
        bool agreementsDone = true;
        bool stopped = false; // a stop request between the two
        bool complete() const { return portalTold && agreementsDone && !stopped; }
    };

    // journal null: a run without journal. sendPortal false: the portal was told before (the
    // journal's state says so), only the service agreements are left. stopBetween: a stop request
    // of the context's run state takes effect after the portal.
    static Result run(const ChangeoverContext &ctx, RunJournal *journal, qint32 runId, qint32 kanzleiAuf,
                      bool sendPortal = true, bool stopBetween = false);
};
