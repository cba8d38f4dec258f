#include "errors/VbError.h"
#include "suite/ServiceAgreements.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

QList<QVariantList> agreements(const TestDatabase &db)
{
    return db.rows("SELECT id, flkanzlei FROM tservicevereinbarung ORDER BY id");
}

// Seed: 1 → standing order 1001, 2 → 1003, 3 → 1009, 4 → order 5002, 5 → 5006, 6 → 5011 (all
// office 1), 7 → standing order 1011 (office 3), 8 → order 5018 (office 2).
TEST(ServiceAgreements, MoveTheAgreementsOfTheGivenStandingOrdersOrOrders)
{
    TestDatabase db;
    CAuftragCPM cpm;
    EXPECT_TRUE(cpm.ChangeServiceagreementsKanzlei({0, 1001, 1003, 1001, 5002}, 2, true));
    EXPECT_TRUE(cpm.ChangeServiceagreementsKanzlei({5002, 5018, 1009}, 3, false));
    EXPECT_EQ(agreements(db), (QList<QVariantList>{{1, 2}, {2, 2}, {3, 1}, {4, 3}, {5, 1}, {6, 1}, {7, 3}, {8, 3}}));

    // Nothing but the placeholder: nothing changes.
    EXPECT_TRUE(cpm.ChangeServiceagreementsKanzlei({0}, 4, true));
    EXPECT_TRUE(cpm.ChangeServiceagreementsKanzlei({}, 4, false));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM tservicevereinbarung WHERE flkanzlei = 4").toInt(), 0);
}

TEST(ServiceAgreements, ALongListGoesInBatches)
{
    TestDatabase db;
    QVector<qint32> ids{1009, 1011};
    for (qint32 i = 0; i < 25000; ++i)
        ids.append(100000 + i);
    CAuftragCPM cpm;
    EXPECT_TRUE(cpm.ChangeServiceagreementsKanzlei(ids, 2, true));
    CAuftragCPM small(2);
    EXPECT_TRUE(small.ChangeServiceagreementsKanzlei({1001, 7, 8, 1003, 9}, 2, true));
    EXPECT_EQ(agreements(db), (QList<QVariantList>{{1, 2}, {2, 2}, {3, 2}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {8, 2}}));
}

TEST(ServiceAgreements, AFailureRollsTheWholeCallBackAndRaises)
{
    TestDatabase db;
    // Office 999 does not exist.
    EXPECT_THROW(CAuftragCPM().ChangeServiceagreementsKanzlei({1001}, 999, true), VbError);

    // A failure in the second batch also takes back the first one.
    db.exec("CREATE FUNCTION dbo.vk_test_refuse() RETURNS trigger LANGUAGE plpgsql AS "
            "$$ BEGIN IF NEW.id = 7 THEN RAISE EXCEPTION 'Servicevereinbarung 7 gesperrt'; END IF; RETURN NEW; END $$");
    db.exec(
        "CREATE TRIGGER vk_test_refuse BEFORE UPDATE ON dbo.tservicevereinbarung FOR EACH ROW EXECUTE FUNCTION dbo.vk_test_refuse()");
    try {
        CAuftragCPM(1).ChangeServiceagreementsKanzlei({1001, 1011}, 2, true);
        FAIL() << "no error";
    } catch (const VbError &e) {
        EXPECT_TRUE(e.description().contains("Servicevereinbarung 7 gesperrt")) << e.description().toStdString();
        EXPECT_FALSE(e.source().isEmpty());
    }
    EXPECT_EQ(agreements(db), (QList<QVariantList>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 3}, {8, 2}}));
}

} // namespace
