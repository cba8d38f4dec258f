/*
 * Tests that DatabaseWorker runs work on one thread of its own while the caller waits, still
 * handles events and receives the errors thrown there. The second test routes the database work of
 * real changeover steps through the worker by way of the harness context.
 */
#include "ChangeoverHarness.h"
#include "changeover/ChangeoverSteps.h"
#include "changeover/DatabaseWorker.h"
#include "support/TestDatabase.h"

#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(DatabaseWorker, RunsEachPieceOnItsThreadKeepsEventsFlowingAndRaisesItsErrors)
{
    DatabaseWorker worker;
    QThread *pieceThread = nullptr;
    bool timerFired = false;
    // Belongs to the calling thread, so it can fire during the 200 ms piece only if run() handles
    // events while waiting.
    QTimer::singleShot(10, [&] { timerFired = true; });
    worker.run([&] {
        pieceThread = QThread::currentThread();
        QThread::msleep(200);
    });
    EXPECT_NE(pieceThread, QThread::currentThread());
    EXPECT_TRUE(timerFired); // the waiting thread went on handling its events

    QThread *second = nullptr;
    worker.run([&] { second = QThread::currentThread(); });
    EXPECT_EQ(second, pieceThread); // one thread for all pieces

    try {
        worker.run([] { throw VbError(3021, QStringLiteral("Kein aktueller Datensatz.")); });
        FAIL() << "no error";
    } catch (const VbError &e) {
        EXPECT_EQ(e.number(), 3021);
    }
}

// The statement runner's command objects live and die on the worker thread.
TEST(DatabaseWorker, CarriesARealStepWithAFailureInTheMiddle)
{
    TestDatabase db;
    DatabaseWorker worker;
    ChangeoverHarness h;
    // Captures the worker by reference, which is therefore declared before the harness that keeps
    // this function.
    h.ctx.runDatabaseWork = [&](const std::function<void()> &work) { worker.run(work); };
    ChangeoverSteps steps(h.ctx);
    SelectionInput in = seedInput();
    steps.runCategory(5, in);
    in.mlKanzleiAuf = 999;
    steps.runCategory(6, in);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM tauftrag WHERE flkanzlei = 2").toInt(), 1 + 6);
    EXPECT_EQ(h.malAuftragIDs, (QVector<qint32>{5006, 5009, 5015, 5017, 5019}));
    EXPECT_EQ(h.mlFehlerAnzahl, 1);
    // One kind 2 entry, yet the last entry is kind 1: a statement after the failing one still ran
    // and changed 3 rows.
    EXPECT_EQ(h.entriesOfKind(2).size(), 1);
    EXPECT_EQ(h.entries.last(), (RecordedEntry{1, "ExecuteSql", "Umstellung: 3 Datensätze umgestellt"}));
}

} // namespace
