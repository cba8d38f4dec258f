// The database layer against a real SQL Server. Runs where VEMO_TEST_SQLSERVER holds an ODBC
// connection text of a test database (user in it, password in VEMO_DB_PASSWORD or the DSN); see
// docs/database.md for the rights and the schema; and in the T-SQL engine's pass
// (VEMO_TEST_DRIVER=TDS). Elsewhere every test here is skipped.
#include "db/DatabaseCommand.h"
#include "db/DbConnection.h"
#include "db/QueryStream.h"
#include "suite/SuiteSettings.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class SqlServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        text = qEnvironmentVariable("VEMO_TEST_SQLSERVER");
        if (text.isEmpty() && TestDatabase::tds()) {
            // The T-SQL test engine, as its administrator, in a database of its pool.
            engine = std::make_unique<TestDatabase>();
            text = engine->tsqlAdminText();
            qputenv("VEMO_DB_PASSWORD", TestDatabase::tsqlAdminPassword().toUtf8());
        }
        if (text.isEmpty())
            GTEST_SKIP() << "VEMO_TEST_SQLSERVER ist nicht gesetzt (kein SQL Server erreichbar)";
        previous = SuiteSettings::current();
        SuiteHome home(dir.path());
        QFile ini(home.mainIniFile());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Datenbank]\nTreiber=QODBC\nDialekt=T-SQL\nDatenbank=%1\n").arg(text).toUtf8());
        ini.close();
        SuiteSettings::install(SuiteSettings::read(home));
        table = QStringLiteral("dbo.vk_test_%1").arg(QCoreApplication::applicationPid());
        admin = DbConnection::openDefault("t-sqlserver-admin");
        run(QStringLiteral("IF OBJECT_ID(N'%1') IS NOT NULL DROP TABLE %1").arg(table));
        run(QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, office int NOT NULL, name nvarchar(100) NULL)")
                .arg(table));
        run(QStringLiteral("INSERT INTO %1 (id, office, name) SELECT TOP (1000) ROW_NUMBER() OVER (ORDER BY "
                           "(SELECT NULL)), 1, NULL FROM sys.all_objects a CROSS JOIN sys.all_objects b")
                .arg(table));
    }
    void TearDown() override
    {
        if (text.isEmpty())
            return;
        run(QStringLiteral("IF OBJECT_ID(N'%1') IS NOT NULL DROP TABLE %1").arg(table));
        const QString name = admin.connectionName();
        admin = QSqlDatabase();
        DbConnection::close(name);
        SuiteSettings::install(previous);
    }
    void run(const QString &sql)
    {
        QSqlQuery q = DbConnection::query(admin);
        ASSERT_TRUE(q.exec(sql)) << DbConnection::toError(q).description().toStdString();
    }

    std::unique_ptr<TestDatabase> engine;
    QString text;
    QString table;
    QTemporaryDir dir;
    SuiteSettings previous;
    QSqlDatabase admin;
};

// The count is the statement's own, also with a trigger that returns rows of its own, and the
// pooled session counts rows as usual afterwards (NOCOUNT off).
TEST_F(SqlServer, RowCountsAreTheStatementsOwnAndNocountIsSwitchedOffAgain)
{
    run(QStringLiteral("CREATE TRIGGER %1_tr ON %1 AFTER UPDATE AS SELECT 42 AS ausgabe_des_triggers").arg(table));
    DatabaseCommand cmd;
    cmd.Connect();
    EXPECT_EQ(cmd.Execute(QStringLiteral("UPDATE %1 SET office = 2 WHERE id <= 300").arg(table)), 300);
    EXPECT_EQ(cmd.Execute(QStringLiteral("UPDATE %1 SET office = 2 WHERE id < 0").arg(table)), 0);
    ASSERT_EQ(cmd.OpenResultSet("SELECT CAST(@@OPTIONS & 512 AS int) AS nocount", 0, ""), 1);
    EXPECT_EQ(cmd.ReadLong("nocount", 0), 0);
    cmd.Disconnect();
}

// Errors keep SQL Server's number and the SQLSTATE.
TEST_F(SqlServer, ErrorsCarryTheNumberAndTheSqlstate)
{
    DatabaseCommand cmd;
    cmd.Connect();
    try {
        cmd.Execute(QStringLiteral("UPDATE %1 SET id = 1 WHERE id = 2").arg(table));
        FAIL();
    } catch (const VbError &e) {
        EXPECT_EQ(e.number(), 2627) << e.description().toStdString();
        EXPECT_TRUE(e.description().startsWith("[SQLSTATE 23000]")) << e.description().toStdString();
    }
    EXPECT_EQ(cmd.Execute(QStringLiteral("UPDATE %1 SET office = 3 WHERE id = 1").arg(table)), 1);
    cmd.Disconnect();
}

// Umlauts and emoji of bound and unbound texts arrive unchanged; an abandoned default result set
// leaves the session free for the next statement (the same session, no new login).
TEST_F(SqlServer, TextsArriveUnchangedAndAnAbandonedResultCostsNoNewLogin)
{
    run(QStringLiteral("UPDATE %1 SET name = N'Müller & Söhne – ß ä😀' WHERE id = 1").arg(table));
    QueryStream s;
    const auto row = s.start(QStringLiteral("SELECT name, NULL AS leer FROM %1 WHERE id = 1").arg(table), 10);
    ASSERT_EQ(row.rows.size(), 1);
    EXPECT_EQ(row.rows.first().at(0).toString(), QString::fromUtf8("Müller & Söhne – ß ä😀"));
    EXPECT_TRUE(row.rows.first().at(1).isNull());
    const qint64 spid = s.start("SELECT @@SPID", 10).rows.value(0).value(0).toLongLong();
    ASSERT_FALSE(s.start("SELECT a.object_id FROM sys.all_objects a CROSS JOIN sys.all_objects b", 50).finished);
    EXPECT_EQ(s.start("SELECT @@SPID", 10).rows.value(0).value(0).toLongLong(), spid);
}

} // namespace
