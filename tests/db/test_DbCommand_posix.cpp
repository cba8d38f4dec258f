// The database layer where it depends on the local cluster's Unix socket, and settings files that
// only POSIX has (a pipe, a device).
#include "db/DbConnection.h"
#include "db/DbSettings.h"
#include "errors/VbError.h"
#include "support/QtPrinters.h"
#include "support/TestDatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Once the program has connected, a server that is away (here: its socket appears only later,
// as after a restart) is waited for; a refused login is not, and the wait has an end.
TEST(DbConnection, WaitsForAServerThatComesBackButNotForever)
{
    if (TestDatabase::tds())
        GTEST_SKIP() << "the server comes back as a link to the local cluster's Unix socket; over TCP the wait is the "
                        "same code (DbConnection's reconnect), which the local cluster's passes show";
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

// A settings file is a regular file of at most a few megabytes: a pipe, a device or a huge file is
// refused at once with a German message instead of hanging or reading gigabytes.
TEST(IniFile, OnlyARegularFileOfAFewMegabytesIsRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.path() + "/fifo.ini";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.path() + "/zero.ini";
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString huge = dir.path() + "/gross.ini";
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Datenbank]\nTreiber=QPSQL\nDatenbank=x\n");
        ASSERT_TRUE(f.resize(40 * 1024 * 1024));
    }
    struct Case {
        QString path;
        const char *expected;
    };
    for (const Case &c :
         {Case{fifo, "keine gewöhnliche Datei"}, Case{zero, "keine gewöhnliche Datei"}, Case{huge, "zu groß"}}) {
        SCOPED_TRACE(c.path.toStdString());
        // A reader that hangs on the pipe is freed by a writer that opens and closes it again.
        std::atomic<bool> done{false};
        std::thread unblock([&] {
            for (int i = 0; i < 100 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!done && c.path == fifo) {
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        });
        QElapsedTimer t;
        t.start();
        QString reason;
        try {
            DbSettings::fromIniFile(c.path);
            reason = "no error";
        } catch (const VbError &e) {
            reason = e.description();
        }
        done = true;
        unblock.join();
        EXPECT_LT(t.elapsed(), 2000);
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.expected))) << reason.toStdString();
        EXPECT_TRUE(reason.contains(c.path)) << reason.toStdString();
    }
}

} // namespace
