#include "support/TestDatabase.h"
#include "components/QueryStream.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

qint64 firstValue(const QList<QueryRow> &rows) { return rows.isEmpty() ? -1 : rows.first().value(0).toLongLong(); }

TEST(QueryStream, DeliversTheFirstBatchAtOnceAndTheRestOnDemand)
{
    TestDatabase db;
    QueryStream s;
    const auto first = s.start("SELECT g AS Nr, 'Zeile ' || g AS Text FROM generate_series(1, 1000) g", 100);
    EXPECT_EQ(first.columns, (QStringList{"nr", "text"}));
    ASSERT_EQ(first.rows.size(), 100);
    EXPECT_FALSE(first.finished);
    EXPECT_EQ(first.rows.at(99).value(0).toInt(), 100);

    QSignalSpy spy(&s, &QueryStream::rowsArrived);
    s.fetchMore(400);
    ASSERT_TRUE(spy.wait(10000));
    auto rows = spy.at(0).at(1).value<QList<QueryRow>>();
    EXPECT_EQ(rows.size(), 400);
    EXPECT_EQ(firstValue(rows), 101);
    EXPECT_FALSE(spy.at(0).at(2).toBool());

    s.fetchMore(1000);
    ASSERT_TRUE(spy.wait(10000));
    rows = spy.at(1).at(1).value<QList<QueryRow>>();
    EXPECT_EQ(rows.size(), 500);
    EXPECT_TRUE(spy.at(1).at(2).toBool());
}

TEST(QueryStream, AStatementThatCannotRunRaisesItsError)
{
    TestDatabase db;
    QueryStream s;
    try {
        s.start("SELECT * FROM gibt_es_nicht", 50);
        FAIL();
    } catch (const VbError &e) {
        EXPECT_TRUE(e.description().contains("[SQLSTATE 42P01]")) << e.description().toStdString();
    }
    // The stream is usable afterwards.
    EXPECT_EQ(s.start("SELECT 7", 50).rows.value(0).value(0).toInt(), 7);
}

TEST(QueryStream, AnErrorAfterTheFirstRowsIsReportedNotTakenForTheEnd)
{
    TestDatabase db;
    QueryStream s;
    const auto first = s.start("SELECT 10 / (1500 - g) FROM generate_series(1, 3000) g", 100);
    ASSERT_EQ(first.rows.size(), 100);
    QSignalSpy rows(&s, &QueryStream::rowsArrived);
    QSignalSpy failed(&s, &QueryStream::failed);
    s.fetchMore(5000);
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_TRUE(failed.at(0).at(2).toString().contains("[SQLSTATE 22012]"));
    EXPECT_EQ(rows.size(), 0);
}

TEST(QueryStream, ANewStatementAbandonsAnUnreadResultAndDropsItsBatches)
{
    TestDatabase db;
    QueryStream s;
    const auto big = s.start("SELECT g FROM generate_series(1, 2000000) g", 50);
    ASSERT_FALSE(big.finished);
    QSignalSpy spy(&s, &QueryStream::rowsArrived);
    s.fetchMore(1000);          // under way for the old statement ...
    const auto small = s.start("SELECT g FROM generate_series(1, 3) g", 50); // ... when the new one starts
    EXPECT_GT(small.generation, big.generation);
    ASSERT_EQ(small.rows.size(), 3);
    EXPECT_TRUE(small.finished);
    QTest::qWait(200);
    for (const auto &args : spy)
        EXPECT_EQ(args.at(0).toULongLong(), small.generation) << "a batch of the abandoned statement arrived";
    // The new statement's rows are complete and exact.
    EXPECT_EQ(small.rows.at(2).value(0).toInt(), 3);
    // Only one connection of the stream remains open.
    EXPECT_LE(db.scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + db.name()
                        + "' AND application_name = 'VemoKanzleiumstellung'")
                  .toInt(),
              1);
}

} // namespace
