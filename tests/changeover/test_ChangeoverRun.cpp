// A whole changeover without a window: ChangeoverRun from its checks to its closing message,
// answered by a scripted RunUi on the real database.
#include "ScriptedRun.h"
#include "changeover/ChangeoverRun.h"
#include "changeover/RunJournalStatements.h"
#include "changeover/RunUi.h"
#include "db/RunLock.h"
#include "errors/VbProc.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

qint64 journalRuns(const TestDatabase &db) { return db.scalar("SELECT count(*) FROM dbo.tUmstellungLauf").toLongLong(); }

} // namespace

TEST(ChangeoverRunWithoutWindow, AsksWithTheCountsMovesEverythingSynchronisesAndSaysSo)
{
    TestDatabase db;
    // The scheduler is alive, so the portal takes the clients.
    db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'");
    ScriptedRun r;
    r.ui.answers = {RunUi::Yes, RunUi::Yes}; // the question, then the offer of the protocol
    r.action();

    ASSERT_EQ(r.ui.shown.size(), 2) << r.ui.shown.join("\n---\n").toStdString();
    EXPECT_TRUE(r.ui.shown[0].startsWith("Soll die Kanzleiumstellung\r\nvon Kanzlei Nr. 1 Kanzlei A\r\nauf Kanzlei "
                                         "Nr. 2 Kanzlei B\r\nausgeführt werden?\r\n\r\n"));
    EXPECT_TRUE(r.ui.shown[0].contains("Kundenstamm: 3 Kunden, 3 Bankkontomandate"));
    // What stays at the source office, before the question: the ended standing order, for the
    // option box that leaves it.
    EXPECT_TRUE(r.ui.shown[0].contains("\r\n\r\nEs bleiben bei Kanzlei Nr. 1: ")) << r.ui.shown[0].toStdString();
    // The check after the run: category 1 collected the ended standing order 1003 that category 2
    // left at office 1, so its service agreement went to office 2 without it.
    EXPECT_EQ(r.ui.shown[1].toStdString(),
              "Die Umstellung ist abgeschlossen. \r\nNachprüfung der Umstellung Nr. 1: 1 Abweichung (1 "
              "Servicevereinbarung bei anderer Kanzlei); siehe Protokoll.\r\n– tServicevereinbarung Id 2 zeigt auf "
              "Kanzlei 2, ihr Dauerauftrag idDA 1003 liegt bei Kanzlei 1.\r\nMöchten Sie das Protokoll anzeigen?");
    EXPECT_TRUE(r.ui.protocolShown);
    EXPECT_EQ(r.ui.progressCategories, (QList<int>{0, 1, 2, 3, 4, 5, 6, -1, -2}));
    EXPECT_EQ(r.ui.rowsChangedCalls, 1);
    EXPECT_EQ(r.run.mlFehlerAnzahl, 0);
    EXPECT_TRUE(r.run.malMandantNrn.isEmpty() && r.run.malAuftragIDs.isEmpty() && r.run.malDauAuftragIDs.isEmpty());
    EXPECT_FALSE(r.run.mbRunActive);

    // Moved, journalled, finished, and the lock given back.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tUmstellungZeile WHERE Tabelle = 'Person_v4'").toInt(), 4);
    EXPECT_EQ(db.scalar("SELECT Zustand FROM dbo.tUmstellungLauf").toInt(), RunJournalStatements::Finished);
    EXPECT_GT(db.scalar("SELECT count(*) FROM dbo.tUmstellungZeile").toInt(), 0);
    EXPECT_FALSE(RunLock().heldBySomeone());
    EXPECT_EQ(r.entries.last().proc, "Umstellungssperre");
}

TEST(ChangeoverRunWithoutWindow, NoToTheQuestionOrARefusedChoiceMovesNothing)
{
    TestDatabase db;
    const QString before = db.scalar("SELECT string_agg(Ps_Id || ':' || flZustKanzlei, ',' ORDER BY Ps_Id) FROM "
                                     "dbo.Person_v4")
                               .toString();
    struct Case {
        const char *name;
        std::function<void(ChangeoverRun::Selection &)> choose;
        const char *told; // the end of the only box; nullptr: the question, answered No
    };
    const Case cases[] = {
        {"no target office", [](auto &s) { s.kanzleiAuf = 0; }, "Wählen Sie die Kanzleien für die Umstellung."},
        {"the same office", [](auto &s) { s.kanzleiAuf = 1; },
         "Wählen Sie unterschiedliche Kanzleien für die Umstellung."},
        {"nothing ticked", [](auto &s) { s.categories.clear(); },
         "Kreuzen Sie mindestens einen Bereich an, der umgestellt werden soll."},
        {"Nein", [](auto &) {}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRun r;
        c.choose(r.s);
        r.ui.answers = {RunUi::No};
        r.action();
        ASSERT_EQ(r.ui.shown.size(), 1);
        if (c.told) {
            EXPECT_TRUE(r.ui.shown[0].endsWith(QString::fromUtf8(c.told)));
            EXPECT_TRUE(r.run.mbEingabeAbgelehnt);
            EXPECT_TRUE(r.entries.isEmpty());
        } else {
            EXPECT_TRUE(r.ui.shown[0].startsWith("Soll die Kanzleiumstellung"));
            EXPECT_FALSE(r.run.mbEingabeAbgelehnt);
        }
        EXPECT_EQ(journalRuns(db), 0);
        EXPECT_FALSE(RunLock().heldBySomeone());
    }
    EXPECT_EQ(db.scalar("SELECT string_agg(Ps_Id || ':' || flZustKanzlei, ',' ORDER BY Ps_Id) FROM dbo.Person_v4")
                  .toString(),
              before);
}
