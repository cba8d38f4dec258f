#include "db/QueryStream.h"
#include "support/TestDatabase.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

qint64 firstValue(const QList<QueryRow> &rows) { return rows.isEmpty() ? -1 : rows.first().value(0).toLongLong(); }

TEST(QueryStream, DeliversTheFirstBatchAtOnceAndTheRestOnDemand)
{
    TestDatabase db;
    QueryStream s;
    const auto first = s.start("SELECT g AS Nr, CONCAT('Zeile ', g) AS Text FROM " + TestDatabase::series(1000) + " ORDER BY g",
                               100);
    // PostgreSQL folds unquoted names to lower case; SQL Server keeps them as written.
    const QStringList columns = TestDatabase::tds() ? QStringList{"Nr", "Text"} : QStringList{"nr", "text"};
    EXPECT_EQ(first.columns, columns);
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
        EXPECT_TRUE(TestDatabase::missingTable(e.description())) << e.description().toStdString();
    }
    // The stream is usable afterwards.
    EXPECT_EQ(s.start("SELECT 7", 50).rows.value(0).value(0).toInt(), 7);
}

TEST(QueryStream, AnErrorAfterTheFirstRowsIsReportedNotTakenForTheEnd)
{
    TestDatabase db;
    QueryStream s;
    const auto first = s.start("SELECT 10 / (1500 - g) FROM " + TestDatabase::series(3000), 100);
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
    const auto big = s.start("SELECT g FROM " + TestDatabase::series(2000000), 50);
    ASSERT_FALSE(big.finished);
    QSignalSpy spy(&s, &QueryStream::rowsArrived);
    s.fetchMore(1000);                                                       // under way for the old statement ...
    const auto small = s.start("SELECT g FROM " + TestDatabase::series(3) + " ORDER BY g", 50); // ... when the new one starts
    EXPECT_GT(small.generation, big.generation);
    ASSERT_EQ(small.rows.size(), 3);
    EXPECT_TRUE(small.finished);
    QTest::qWait(200);
    for (const auto &args : spy)
        EXPECT_EQ(args.at(0).toULongLong(), small.generation) << "a batch of the abandoned statement arrived";
    // The new statement's rows are complete and exact.
    EXPECT_EQ(small.rows.at(2).value(0).toInt(), 3);
    // Only one connection of the stream remains open.
    if (!TestDatabase::tds()) {
        EXPECT_LE(db.scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + db.name()
                            + "' AND application_name = 'VemoKanzleiumstellung'")
                      .toInt(),
                  1);
    }
}

// The batches end exactly where the result ends, whatever its size against the batch size, and
// an empty result still names its columns.
TEST(QueryStream, BatchesEndExactlyAtTheEndOfTheResult)
{
    TestDatabase db;
    QueryStream s;
    struct Case {
        int rows, first;
        bool firstFinished;
        int restRows; // rows of the next batch when the first did not finish
    };
    for (const Case c : {Case{0, 10, true, 0}, Case{9, 10, true, 0}, Case{10, 10, false, 0}, Case{11, 10, false, 1}}) {
        SCOPED_TRACE(c.rows);
        const auto first =
            s.start(QStringLiteral("SELECT g AS Nr FROM %1 ORDER BY g DESC").arg(TestDatabase::series(c.rows)), c.first);
        EXPECT_EQ(first.columns, QStringList{TestDatabase::tds() ? "Nr" : "nr"});
        EXPECT_EQ(first.rows.size(), std::min(c.rows, c.first));
        EXPECT_EQ(first.finished, c.firstFinished);
        if (c.rows > 0) {
            EXPECT_EQ(firstValue(first.rows), c.rows);
        }
        if (first.finished)
            continue;
        QSignalSpy spy(&s, &QueryStream::rowsArrived);
        s.fetchMore(10);
        ASSERT_TRUE(spy.wait(10000));
        EXPECT_EQ(spy.at(0).at(1).value<QList<QueryRow>>().size(), c.restRows);
        EXPECT_TRUE(spy.at(0).at(2).toBool());
    }
}

// While rows are still to be read, the stream's connection holds an open read-only transaction
// (its cursor); once the last row is read, or the statement is dropped or failed, it holds none, so a
// grid left open does not keep old row versions alive. The connection is kept for the next one.
TEST(QueryStream, HoldsATransactionOnlyWhileRowsAreStillToBeRead)
{
    if (TestDatabase::tds())
        GTEST_SKIP() << "PostgreSQL's cursor in a read-only transaction; SQL Server reads a default result set, "
                        "without a transaction of the stream's own";
    TestDatabase db;
    QueryStream s;
    const auto state = [&db] {
        return db
            .scalar("SELECT string_agg(state || ' ' || pid, ',') FROM pg_stat_activity WHERE datname = '" + db.name()
                    + "' AND application_name = 'VemoKanzleiumstellung'")
            .toString();
    };
    ASSERT_FALSE(s.start("SELECT g FROM generate_series(1, 100000) g ORDER BY g DESC", 50).finished);
    const QString open = state();
    ASSERT_TRUE(open.startsWith("idle in transaction ")) << open.toStdString();
    const QString pid = open.section(' ', -1);
    EXPECT_THROW(s.start("SELECT * FROM gibt_es_nicht", 10), VbError);
    EXPECT_EQ(state(), "idle " + pid);

    ASSERT_FALSE(s.start("SELECT g FROM generate_series(1, 1000) g", 50).finished);
    s.stop();
    EXPECT_EQ(state(), "idle " + pid);

    ASSERT_TRUE(s.start("SELECT g FROM generate_series(1, 30) g", 50).finished);
    EXPECT_EQ(state(), "idle " + pid);
}

// NULLs, umlauts and characters beyond the basic plane arrive as they are stored, through both
// drivers.
TEST(QueryStream, NullsUmlautsAndEmojiArriveUnchanged)
{
    TestDatabase db;
    QueryStream s;
    const auto first =
        s.start(QStringLiteral("SELECT CAST(NULL AS int) AS leer, CAST(NULL AS varchar(10)) AS leertext, %1'Müller & Söhne "
                               "– ß' AS name, %1'ä😀' AS emoji, CAST(-2147483648 AS int) AS klein")
                    .arg(TestDatabase::tds() ? "N" : ""), // Unicode literals in T-SQL
                10);
    ASSERT_EQ(first.rows.size(), 1);
    const QueryRow &r = first.rows.first();
    EXPECT_TRUE(r.at(0).isNull());
    EXPECT_TRUE(r.at(1).isNull());
    EXPECT_EQ(r.at(2).toString(), QString::fromUtf8("Müller & Söhne – ß"));
    EXPECT_EQ(r.at(3).toString(), QString::fromUtf8("ä\xF0\x9F\x98\x80"));
    EXPECT_EQ(r.at(4).toLongLong(), -2147483648LL);
}

// An abandoned, stopped or failed statement costs no new login: the next statement runs in the
// same server session. Also for SQL Server's plain result, here reached with the T-SQL dialect
// through ODBC (the statements are valid in both dialects), where the stream closes the ODBC
// cursor instead of the connection.
TEST(QueryStream, TheSessionServesTheNextStatementAfterAbandonStopAndFailure)
{
    TestDatabase db;
    std::vector<DbSettings> variants{db.settings()};
    if (TestDatabase::odbc()) {
        DbSettings tsql = db.settings();
        tsql.dialect = DbSettings::Dialect::TSql;
        tsql.lockTimeoutSeconds = 0; // the PostgreSQL server behind it knows no SET LOCK_TIMEOUT
        variants.push_back(tsql);
    }
    for (const DbSettings &settings : variants) {
        SCOPED_TRACE(settings.isPostgres() ? "PostgreSQL" : "T-SQL");
        QueryStream s(settings);
        const auto pid = [&s] {
            return s.start(TestDatabase::tds() ? "SELECT @@SPID" : "SELECT pg_backend_pid()", 10)
                .rows.value(0)
                .value(0)
                .toLongLong();
        };
        const qint64 first = pid();
        ASSERT_FALSE(s.start("SELECT g FROM " + TestDatabase::series(200000), 50).finished);
        EXPECT_EQ(pid(), first) << "abandoned";
        ASSERT_FALSE(s.start("SELECT g FROM " + TestDatabase::series(200000), 50).finished);
        s.stop();
        EXPECT_EQ(pid(), first) << "stopped";
        EXPECT_THROW(s.start("SELECT * FROM gibt_es_nicht", 10), VbError);
        EXPECT_EQ(pid(), first) << "failed";
        const auto again = s.start("SELECT g FROM " + TestDatabase::series(120) + " ORDER BY g", 50);
        ASSERT_EQ(again.rows.size(), 50);
        QSignalSpy spy(&s, &QueryStream::rowsArrived);
        s.fetchMore(100);
        ASSERT_TRUE(spy.wait(10000));
        EXPECT_EQ(firstValue(spy.at(0).at(1).value<QList<QueryRow>>()), 51);
        EXPECT_TRUE(spy.at(0).at(2).toBool());
    }
}

// A session that the server ended is not kept: the error says the connection is lost, and the
// next statement opens a new one.
TEST(QueryStream, ALostSessionIsReplaced)
{
    TestDatabase db;
    QueryStream s;
    const QString sessionId = TestDatabase::tds() ? "SELECT @@SPID" : "SELECT pg_backend_pid()";
    const qint64 first = s.start(sessionId, 10).rows.value(0).value(0).toLongLong();
    db.terminateAppConnections();
    try {
        s.start("SELECT 1", 10);
        FAIL() << "a dropped connection must not pass";
    } catch (const VbError &e) {
        EXPECT_EQ(e.number(), ErrNo::Connection) << e.description().toStdString();
    }
    const qint64 second = s.start(sessionId, 10).rows.value(0).value(0).toLongLong();
    EXPECT_NE(second, first);
}

// Without waiting: the answer comes as a signal; a statement that takes long is stopped on the
// server when its stream is retired, and a fresh stream serves the next one meanwhile.
TEST(QueryStream, AStartWithoutWaitingAnswersBySignalAndARetiredStreamStopsOnTheServer)
{
    TestDatabase db;
    // A statement that takes long: PostgreSQL's pg_sleep; in T-SQL (the engine has no WAITFOR) a
    // count of many rows, found among the server's sessions by its name. The engine reads a
    // cancel (a TDS attention) only once the statement has ended (docs/database.md): there it
    // takes a few seconds only and is not expected to stop early.
    const QString longStatement =
        TestDatabase::tds() ? "SELECT COUNT_BIG(*) AS vk_lange_abfrage FROM " + TestDatabase::series(50000000)
                            : QStringLiteral("SELECT pg_sleep(60), 1 AS x");
    const auto sleeping = [&db] {
        if (TestDatabase::tds())
            return db
                .scalar("SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query LIKE "
                        "'%vk_lange_abfrage%' AND pid <> pg_backend_pid()")
                .toInt();
        return db
            .scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + db.name()
                    + "' AND state = 'active' AND wait_event = 'PgSleep'")
            .toInt();
    };
    auto s = std::make_unique<QueryStream>();
    QSignalSpy started(s.get(), &QueryStream::started);
    QSignalSpy failed(s.get(), &QueryStream::startFailed);
    const quint64 gen = s->startAsync("SELECT g AS Nr FROM " + TestDatabase::series(10) + " ORDER BY g", 5);
    ASSERT_TRUE(started.wait(10000));
    EXPECT_EQ(started.at(0).at(0).toULongLong(), gen);
    EXPECT_EQ(started.at(0).at(1).value<QueryStream::FirstBatch>().rows.size(), 5);
    s->startAsync("SELECT * FROM gibt_es_nicht", 5);
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_TRUE(TestDatabase::missingTable(failed.at(0).at(1).value<ErrorRecord>().description));

    // Stopped on the server: through QPSQL by libpq's cancel request, through ODBC by SQLCancel on
    // the statement that runs (the Windows program's way, where there is no libpq).
    s->startAsync(longStatement, 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sleeping() == 1; }, 10000));
    EXPECT_TRUE(s->isBusy());
    QueryStream::retire(std::move(s));
    if (!TestDatabase::tds()) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return sleeping() == 0; }, 10000)); // cancelled, not after 60 s
    }
    QueryStream fresh;
    EXPECT_EQ(fresh.start("SELECT 8", 5).rows.value(0).value(0).toInt(), 8);
    QueryStream::waitForRetired(30000);
}

} // namespace
