// The database layer where it depends on the local cluster's Unix socket.
#include "db/DbConnection.h"
#include "db/DbSettings.h"
#include "errors/VbError.h"
#include "support/TestDatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Once the program has connected, a server that is away (here: its socket appears only later,
// as after a restart) is waited for; a refused login is not, and the wait has an end.
TEST(DbConnection, WaitsForAServerThatComesBackButNotForever)
{
    TestDatabase db;
    const DbSettings s = db.settings();
    DbConnection::close(DbConnection::open(s, "t-first").connectionName());

    QTemporaryDir dir;
    const QString socket = QStringLiteral("/.s.PGSQL.%1").arg(s.port > 0 ? s.port : 5432);
    DbSettings restarting = TestDatabase::withSocketDir(s, dir.path());
    restarting.reconnectSeconds = 20;
    std::thread back([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        QFile::link(TestDatabase::socketDir() + socket, dir.path() + socket);
    });
    QElapsedTimer t;
    t.start();
    QSqlDatabase c = DbConnection::open(restarting, "t-restarting");
    back.join();
    EXPECT_GE(t.elapsed(), 500);
    EXPECT_TRUE(c.isOpen());
    c = QSqlDatabase();
    DbConnection::close("t-restarting");

    DbSettings gone = TestDatabase::withSocketDir(s, "/tmp/vemo-kein-server-hier");
    gone.reconnectSeconds = 1;
    t.restart();
    EXPECT_THROW(DbConnection::open(gone, "t-gone"), VbError);
    EXPECT_GE(t.elapsed(), 900);
    EXPECT_LT(t.elapsed(), 10000);
    // Gone after a whole wait: down, not restarting. The next connection does not wait again
    // until one has opened, so a run does not wait once per statement.
    gone.reconnectSeconds = 20;
    t.restart();
    EXPECT_THROW(DbConnection::open(gone, "t-gone-again"), VbError);
    EXPECT_LT(t.elapsed(), 900);
    DbConnection::close(DbConnection::open(s, "t-again").connectionName());

    DbSettings refused = s;
    refused.user = "vemo_niemand";
    refused.reconnectSeconds = 20;
    t.restart();
    EXPECT_THROW(DbConnection::open(refused, "t-refused"), VbError);
    EXPECT_LT(t.elapsed(), 5000);
}

} // namespace
