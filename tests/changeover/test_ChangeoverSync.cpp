/*
 * Tests the synchronisation that follows the changeover steps: client numbers go to the portal,
 * and service agreements of collected orders are re-pointed to the target office. The fixture
 * tests register fakes with ComponentFactory, fill the harness arrays, call sync and compare what
 * the fakes recorded with the harness's entries and problem count. The two database tests at the
 * end register no fakes: real steps fill the arrays, and the synchronisation picks them up through
 * the same harness context, so the steps have to run first.
 */
#include "ChangeoverHarness.h"
#include "changeover/ChangeoverSteps.h"
#include "changeover/ChangeoverSync.h"
#include "errors/ComponentFactory.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Kept outside the fake because the code under test owns the component. A test sets answer and
// raise before the call and reads sent afterwards; created is counted by the factory's creator,
// not by the fake.
struct PortalLog {
    int created = 0;
    QList<QVector<qint32>> sent;
    QString answer;
    bool raise = false;
};

class FakePortal : public IROTEntrypoint {
public:
    explicit FakePortal(PortalLog &log) : m_log(log) {}
    bool CheckLmgIsReachable(qint16 &, qint32 &, QString &, QString &) override { return true; }
    QString LastErrorSource() override { return {}; }
    QString SendMandanten(const QVector<qint32> &nrn) override
    {
        // Thrown before the append, so a failed send leaves no batch in the log.
        if (m_log.raise)
            throw VbError(-2147217900, QStringLiteral("Portal-Ausgang nicht beschreibbar"),
                          QStringLiteral("ROTEntrypoint.SendMandanten"));
        m_log.sent.append(nrn);
        return m_log.answer;
    }

private:
    PortalLog &m_log;
};

struct AgreementLog {
    int created = 0;
    // The ids of one call with its dauer flag: true for standing orders, false for orders.
    QList<std::pair<QVector<qint32>, bool>> calls;
};

class RecordingAgreements : public ICAuftragCPM {
public:
    explicit RecordingAgreements(AgreementLog &log) : m_log(log) {}
    bool ChangeServiceagreementsKanzlei(const QVector<qint32> &ids, qint32 kanzleiAuf, bool dauer) override
    {
        // The office is fixed here, so each test using this fake has to pass 2. A mismatch fails
        // the test, but the call is still recorded.
        EXPECT_EQ(kanzleiAuf, 2);
        m_log.calls.append({ids, dauer});
        return true;
    }

private:
    AgreementLog &m_log;
};

class SyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ComponentFactory<IROTEntrypoint>::setCreator([this] {
            ++portal.created;
            return std::make_unique<FakePortal>(portal);
        });
        ComponentFactory<ICAuftragCPM>::setCreator([this] {
            ++agreements.created;
            return std::make_unique<RecordingAgreements>(agreements);
        });
    }
    void TearDown() override
    {
        // The creators are static state and capture this fixture; left in place, they would be
        // called with a dangling pointer by a later test.
        ComponentFactory<IROTEntrypoint>::setCreator({});
        ComponentFactory<ICAuftragCPM>::setCreator({});
    }

    // Declaration order matters: sync is built from h.ctx and so follows h, and the logs come
    // first so that they are destroyed after the objects whose components refer to them.
    PortalLog portal;
    AgreementLog agreements;
    ChangeoverHarness h;
    ChangeoverSync sync{h.ctx};
};

TEST_F(SyncTest, PortalGetsTheClientNumbersAndItsAnswerIsLogged)
{
    // The repeated 10101 is deliberate: numbers are neither merged nor sorted, so three are sent
    // and the entry says 3.
    h.malMandantNrn = {10101, 10102, 10101};
    struct Case {
        const char *answer;
        RecordedEntry entry;
        qint32 problems;
    };
    // An answer that is empty or only blanks means success and gives a kind 1 entry. Other text
    // becomes a kind 2 entry, with its outer blanks kept, and counts as one problem.
    const Case cases[] = {
        {"", {1, "mSendMandantenToZez", "Umstellung: 3 Mandanten synchronisiert."}, 0},
        {"   ", {1, "mSendMandantenToZez", "Umstellung: 3 Mandanten synchronisiert."}, 0},
        {" Scheduler nicht erreichbar ", {2, "mSendMandantenToZez", " Scheduler nicht erreichbar "}, 1},
    };
    for (const Case &c : cases) {
        // All cases share one harness, so entries and the problem count start afresh, while
        // portal.sent goes on growing to one batch per case.
        h.entries.clear();
        h.mlFehlerAnzahl = 0;
        portal.answer = QString::fromUtf8(c.answer);
        sync.mSendMandantenToZez();
        EXPECT_EQ(h.entries, QList<RecordedEntry>{c.entry});
        EXPECT_EQ(h.mlFehlerAnzahl, c.problems);
    }
    EXPECT_EQ(portal.sent.size(), 3);
    EXPECT_EQ(portal.sent.first(), (QVector<qint32>{10101, 10102, 10101}));
    EXPECT_EQ(portal.created, 1); // kept for the life of the window
}

TEST_F(SyncTest, NothingToSendOrPortalNotInUse)
{
    sync.mSendMandantenToZez();   // only the initial 0
    h.malMandantNrn = {0, 10101}; // element 0 decides, not the upper bound
    sync.mSendMandantenToZez();
    // With a sendable number in element 0, parameter156 alone can now hold the call back.
    h.malMandantNrn = {10101};
    for (const char *wert : {"1", "", "nein"}) {
        h.parameter156 = QString::fromUtf8(wert);
        sync.mSendMandantenToZez();
    }
    // Zero created objects shows that both conditions are tested before the portal is made.
    EXPECT_EQ(portal.created, 0);
    EXPECT_TRUE(portal.sent.isEmpty());
    EXPECT_TRUE(h.entries.isEmpty());
}

TEST_F(SyncTest, ServiceAgreementsGetTheCollectedIdsOnceEach)
{
    // Office online, nothing collected: the object is made (once) but not called.
    sync.mSendKanzleiToServiceagreements(2);
    sync.mSendKanzleiToServiceagreements(2);
    EXPECT_EQ(agreements.created, 1);
    EXPECT_TRUE(agreements.calls.isEmpty());
    EXPECT_TRUE(h.entries.isEmpty());

    // Three standing orders from one step and two from another: one call with all five.
    h.malDauAuftragIDs = {1001, 1002, 1003, 1002, 1013};
    sync.mSendKanzleiToServiceagreements(2);
    ASSERT_EQ(agreements.calls.size(), 1);
    // 1002 is passed on twice, and the 5 in the entry is the array's length, not the number of
    // distinct orders.
    EXPECT_EQ(agreements.calls[0].first, h.malDauAuftragIDs);
    EXPECT_TRUE(agreements.calls[0].second);
    EXPECT_EQ(h.entries,
              (QList<RecordedEntry>{{1, "mSendKanzleiToServiceagreements",
                                     "Umstellung: Servicevereinbarung(en) für 5 Daueraufträge umgestellt"}}));

    // Both kinds: standing orders first, then orders; a leading 0 with more elements counts.
    h.entries.clear();
    agreements.calls.clear();
    // Unlike the client numbers, where a 0 in element 0 stops the call, this array is sent whole
    // and the 0 is included in the count of 2. The standing orders are still filled, hence two
    // calls.
    h.malAuftragIDs = {0, 5002};
    sync.mSendKanzleiToServiceagreements(2);
    ASSERT_EQ(agreements.calls.size(), 2);
    EXPECT_FALSE(agreements.calls[1].second);
    EXPECT_EQ(agreements.calls[1].first, (QVector<qint32>{0, 5002}));
    EXPECT_EQ(h.entries.last(), (RecordedEntry{1, "mSendKanzleiToServiceagreements",
                                               "Umstellung: Servicevereinbarung(en) für 2 Aufträge umgestellt"}));

    // Office not online: nothing at all, not even the object.
    ChangeoverHarness offline;
    offline.mbKanzleiOnline = false;
    offline.malDauAuftragIDs = {1001};
    ChangeoverSync(offline.ctx).mSendKanzleiToServiceagreements(2);
    EXPECT_FALSE(offline.moAuftragCPM);
    // Still the one object from the first call of this test; the second harness has its own
    // moAuftragCPM, which stays empty.
    EXPECT_EQ(agreements.created, 1);
}

TEST_F(SyncTest, AComponentThatCannotBeMadeRaisesWithTheCreationDiagnosis)
{
    // Replaces the diagnosis with a plain join of its two arguments, so the checks below can see
    // which library and statement were handed over.
    h.ctx.describeCreate = [](const QString &lib, const QString &stmt) { return lib + " | " + stmt; };
    ComponentFactory<ICAuftragCPM>::setCreator([] { return std::unique_ptr<ICAuftragCPM>(); });
    try {
        // No ids are needed to get the error, because the object is made before the arrays are
        // looked at.
        sync.mSendKanzleiToServiceagreements(2);
        FAIL() << "no error";
    } catch (const VbError &e) {
        EXPECT_EQ(e.number(), ErrNo::ComponentCreate);
        EXPECT_TRUE(e.source().endsWith(".frmKanzleiumstellung.mSendKanzleiToServiceagreements"))
            << e.source().toStdString();
        EXPECT_TRUE(
            e.description().endsWith("QVRkAuftragskarte.dll | Set moAuftragCPM = New QVRkAuftragskarte.CAuftragCPM"));
    }

    // The portal, in contrast, is made only when there is something to send, so a client number is
    // required to reach the failing creation.
    h.malMandantNrn = {10101};
    ComponentFactory<IROTEntrypoint>::setCreator([] { return std::unique_ptr<IROTEntrypoint>(); });
    try {
        sync.mSendMandantenToZez();
        FAIL() << "no error";
    } catch (const VbError &e) {
        EXPECT_EQ(e.number(), ErrNo::ComponentCreate);
        EXPECT_TRUE(e.source().endsWith(".frmKanzleiumstellung.mSendMandantenToZez"));
        EXPECT_TRUE(e.description().endsWith(
            "QVR_Applications_Global_PortalCOM.dll | Set moKsd = New QVR_Applications_Global_PortalCOM.ROTEntrypoint"));
    }
    EXPECT_TRUE(h.entries.isEmpty());
}

TEST_F(SyncTest, AFailingPortalRaisesWithoutStatementText)
{
    h.malMandantNrn = {10101};
    portal.raise = true;
    try {
        sync.mSendMandantenToZez();
        FAIL() << "no error";
    } catch (const VbError &e) {
        // Compared whole: the portal's own text arrives with nothing added. The source does
        // change, from the fake's ROTEntrypoint.SendMandanten to one ending in the calling
        // procedure.
        EXPECT_EQ(e.description(), "Portal-Ausgang nicht beschreibbar");
        EXPECT_TRUE(e.source().endsWith(".frmKanzleiumstellung.mSendMandantenToZez"));
    }
    // A raised error is left to the caller and not counted; a refusal returned as answer text is
    // counted.
    EXPECT_EQ(h.mlFehlerAnzahl, 0);
}

// The real service-agreement component after real steps: what the steps collected is re-pointed,
// nothing else.
TEST(SyncOnDatabase, ServiceAgreementsOfTheCollectedKeysMove)
{
    TestDatabase db;
    ChangeoverHarness h;
    ChangeoverSteps steps(h.ctx);
    const SelectionInput in = seedInput();
    steps.runCategory(2, in); // standing orders 1001, 1002, 1002, 1013
    steps.runCategory(5, in); // orders 5006, 5009, 5015, 5017, 5019 (not 5011)
    ChangeoverSync(h.ctx).mSendKanzleiToServiceagreements(in.mlKanzleiAuf);

    EXPECT_EQ(db.rows("SELECT id, flkanzlei FROM tservicevereinbarung ORDER BY id"),
              (QList<QVariantList>{{1, 2}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 1}, {7, 3}, {8, 2}}));
    // The steps write entries of their own first, so only the last two are compared. The 4
    // includes 1002 twice.
    EXPECT_EQ(h.entries.mid(h.entries.size() - 2),
              (QList<RecordedEntry>{{1, "mSendKanzleiToServiceagreements",
                                     "Umstellung: Servicevereinbarung(en) für 4 Daueraufträge umgestellt"},
                                    {1, "mSendKanzleiToServiceagreements",
                                     "Umstellung: Servicevereinbarung(en) für 5 Aufträge umgestellt"}}));
}

// The real portal: the client numbers of the run go into the outbox as one batch; a portal
// that refuses (scheduler silent) gives its text as a problem and writes nothing.
TEST(SyncOnDatabase, ClientNumbersGoToThePortalOutbox)
{
    TestDatabase db;
    // A fresh heartbeat makes the portal accept the batch; the one set back by a day further down
    // makes it refuse.
    db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now()");
    ChangeoverHarness h;
    ChangeoverSteps(h.ctx).runCategory(0, seedInput());
    ChangeoverSync(h.ctx).mSendMandantenToZez();
    EXPECT_EQ(db.ints("SELECT ps_nr FROM tportalausgang ORDER BY ps_nr"), (QList<qint64>{10101, 10102, 10106, 10108}));
    EXPECT_EQ(db.scalar("SELECT count(DISTINCT stapel) FROM tportalausgang").toInt(), 1);
    EXPECT_EQ(h.entries.last(), (RecordedEntry{1, "mSendMandantenToZez", "Umstellung: 4 Mandanten synchronisiert."}));

    db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() - interval '1 day'");
    // h still holds the four numbers, so this is a second real attempt, and the unchanged 4 rows
    // below show that the refusal wrote nothing.
    ChangeoverSync(h.ctx).mSendMandantenToZez();
    EXPECT_EQ(h.entries.last().kind, 2);
    EXPECT_EQ(h.entries.last().proc, "mSendMandantenToZez");
    EXPECT_FALSE(h.entries.last().msg.trimmed().isEmpty());
    EXPECT_EQ(h.mlFehlerAnzahl, 1);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM tportalausgang").toInt(), 4);
}

} // namespace
