#include "changeover/RunCompletion.h"

#include "changeover/ChangeoverCategories.h"
#include "changeover/ChangeoverSteps.h"
#include "changeover/RunJournalStatements.h"
#include "changeover/RunSync.h"

namespace RJ = RunJournalStatements;

namespace {
bool none(const QVector<qint32> &ids) { return RunState::filled(ids) == 0; }
} // namespace

bool RunCompletion::sendParts(const SelectionInput &in, const QList<RunPart> &parts)
{
    RunState &state = *m_ctx.run;
    const qint32 first = state.step;
    ChangeoverSteps steps(m_ctx);
    QList<int> categories;
    for (const RunPart &p : parts)
        if (!categories.contains(p.category))
            categories.append(p.category);
    for (int category : categories) {
        if (m_ctx.cancelled())
            break;
        // The customer master's two statements: only the one that is left, when one went through.
        int only = 0;
        int count = 0;
        for (const RunPart &p : parts)
            if (p.category == category) {
                ++count;
                only = p.part;
            }
        if (count == ChangeoverCategories::partCount(category))
            only = 0;
        if (state.categoryBegins)
            state.categoryBegins(category);
        steps.runCategory(category, in, only);
    }
    // Every UPDATE was sent (each has a step number), whatever a late stop request says.
    return state.step - first == parts.size();
}

RunCompletion::Result RunCompletion::complete(const RunInfo &run, RunStart op,
                                              const std::optional<QList<RunPart>> &rest, bool moveRest)
{
    op.art = QLatin1Char('F');
    op.bezugLaufId = run.id;
    const qint32 opId = m_journal.begin(op);
    const qint32 before = m_journal.lastStep(run.id);
    const bool restLeft = rest && !rest->isEmpty();
    if (moveRest && restLeft) {
        RunState &state = *m_ctx.run;
        state.journal = true;
        state.runId = run.id;
        state.step = before;
        m_ctx.redimIdArrays();
        if (!sendParts(RunSteps::inputOf(run), *rest)) {
            // Stopped: what moved stands in the run's journal; the run is offered again.
            m_journal.end(opId, RJ::Cancelled);
            return Result::Stopped;
        }
        m_journal.setStepsDone(run.id);
    }

    // The synchronisation of everything the run moved that it had not done yet: all its ids for
    // what it had not sent at all, the rest's ids for what it had.
    const bool portalDone = run.syncStand >= RJ::SyncPortal;
    const RunIds all = m_journal.ids(run.id);
    const RunIds added = portalDone ? m_journal.ids(run.id, before) : all;
    m_ctx.malMandantNrn = portalDone ? added.mandantNrn : all.mandantNrn;
    m_ctx.malDauAuftragIDs = run.syncStand >= RJ::SyncDone ? added.dauerAuftragIds : all.dauerAuftragIds;
    m_ctx.malAuftragIDs = run.syncStand >= RJ::SyncDone ? added.auftragIds : all.auftragIds;
    const RunSync::Result sync =
        RunSync::run(m_ctx, &m_journal, run.id, run.kanzleiAuf, !portalDone || !none(m_ctx.malMandantNrn), true);
    if (!sync.complete()) {
        m_journal.end(opId, RJ::Cancelled);
        return sync.stopped ? Result::Stopped : Result::SyncOpen;
    }
    // Whole when nothing of it is left: its rest moved now, or nothing left; a run whose steps are
    // not known counts as whole once all its steps were sent.
    const bool whole = rest ? (!restLeft || moveRest) : run.schritteFertig;
    m_journal.end(run.id, whole ? RJ::Finished : RJ::Cancelled);
    m_journal.end(opId, RJ::Finished);
    return whole ? Result::Finished : Result::Cancelled;
}

RunCompletion::Repeat RunCompletion::repeat(const RunInfo &run, RunStart op, const QList<RunPart> &parts)
{
    QStringList categories;
    for (const RunPart &p : parts)
        if (!categories.contains(QString::number(p.category)))
            categories << QString::number(p.category);
    op.art = QLatin1Char('U');
    op.bezugLaufId = run.id;
    op.kategorien = categories.join(QLatin1Char(','));
    Repeat r;
    r.runId = m_journal.begin(op);
    RunState &state = *m_ctx.run;
    state.journal = true;
    state.runId = r.runId;
    state.step = 0;
    m_ctx.redimIdArrays();
    r.stopped = !sendParts(RunSteps::inputOf(run), parts);
    if (!r.stopped)
        m_journal.setStepsDone(r.runId);
    // What moved is synchronised, also after a stop, as after "Ausführen".
    const RunSync::Result sync = RunSync::run(m_ctx, &m_journal, r.runId, run.kanzleiAuf);
    r.portalTold = sync.portalTold;
    r.syncComplete = sync.complete();
    if (r.syncComplete)
        m_journal.end(r.runId, r.stopped ? RJ::Cancelled : RJ::Finished);
    return r;
}
