// Stand-in for the suite's scheduler service: renews its heartbeat row 'KSDScheduler' in
// dbo.tSchedulerStatus at a fixed interval, as the service does while it runs, so that the
// program's scheduler check (ROTEntrypoint::CheckLmgIsReachable) finds it reachable. Stopping
// the stand-in (SIGTERM, SIGINT or Ctrl+C) lets the heartbeat age: once it is older than the
// setting SchedulerMaxAlterSekunden (default 120 s) the program warns at its next start and a
// run's synchronisation is refused.
//
//   vk_scheduler --suite-home=DIR [--intervall=SEKUNDEN] [--einmal]
//
// The database is the one of the suite home's main settings file. Prints "Herzschlag erneuert"
// after the first renewal (scripts and tests wait for that line) and each time it works again
// after a failure; failures go to stderr and are retried at the next interval.
#include "db/DbConnection.h"
#include "db/DbSettings.h"
#include "errors/VbError.h"
#include "suite/SuiteSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QSqlQuery>
#include <QTextStream>
#include <QTimer>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kService = QStringLiteral("KSDScheduler");
const QString kConnection = QStringLiteral("vk_scheduler");

int g_signalFd[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalFd[0], &c, 1);
}

class Heartbeat {
public:
    // Renews the row (or writes it when the service never did). Throws VbError.
    void beat()
    {
        if (!QSqlDatabase::contains(kConnection))
            DbConnection::open(DbSettings::current(), kConnection);
        QSqlDatabase db = QSqlDatabase::database(kConnection, false);
        QSqlQuery q = DbConnection::query(db);
        const auto run = [&](const QString &tsql) {
            if (!q.prepare(DbConnection::adapt(db, tsql)))
                throw DbConnection::toError(q.lastError(), DbConnection::isPostgres(db));
            q.addBindValue(kService);
            if (!q.exec())
                throw DbConnection::toError(q.lastError(), DbConnection::isPostgres(db));
        };
        run(QStringLiteral("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = CURRENT_TIMESTAMP WHERE Dienst = ?"));
        if (q.numRowsAffected() == 0)
            run(QStringLiteral(
                "INSERT INTO dbo.tSchedulerStatus (Dienst, LetzterHerzschlag) VALUES (?, CURRENT_TIMESTAMP)"));
    }

    void close() { DbConnection::close(kConnection); }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vk_scheduler"));
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Ersatz für den KORVANT Scheduler-Dienst: erneuert seinen Herzschlag in der Suite-Datenbank."));
    p.addHelpOption();
    const QCommandLineOption home(QStringLiteral("suite-home"), QStringLiteral("Suite-Verzeichnis"),
                                  QStringLiteral("DIR"));
    const QCommandLineOption interval(QStringLiteral("intervall"),
                                      QStringLiteral("Sekunden zwischen zwei Herzschlägen (Vorgabe 20)"),
                                      QStringLiteral("SEKUNDEN"), QStringLiteral("20"));
    const QCommandLineOption once(QStringLiteral("einmal"), QStringLiteral("nur einen Herzschlag schreiben"));
    p.addOptions({home, interval, once});
    p.process(app);
    QTextStream out(stdout);
    QTextStream err(stderr);

    bool ok = false;
    const double seconds = p.value(interval).toDouble(&ok);
    if (!ok || seconds <= 0 || seconds > 3600) {
        err << "--intervall erwartet Sekunden zwischen 0 und 3600." << Qt::endl;
        return 2;
    }
    SuiteSettings::fromArguments(QCoreApplication::arguments());

    Heartbeat heartbeat;
    bool failing = true; // nothing written yet
    const auto tick = [&] {
        try {
            heartbeat.beat();
            if (failing)
                out << "Herzschlag erneuert" << Qt::endl;
            failing = false;
            return true;
        } catch (const VbError &e) {
            err << "Herzschlag nicht geschrieben: Fehler " << e.number() << ' ' << e.description() << Qt::endl;
            heartbeat.close(); // a fresh connection next time
            failing = true;
            return false;
        }
    };
    if (p.isSet(once)) {
        const bool written = tick();
        heartbeat.close();
        return written ? 0 : 1;
    }

    // SIGTERM and SIGINT end the event loop, so that the connection is closed properly.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFd) != 0)
        return 1;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    QSocketNotifier stop(g_signalFd[1], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, [&] { QCoreApplication::quit(); });

    QTimer timer;
    timer.setInterval(static_cast<int>(seconds * 1000));
    QObject::connect(&timer, &QTimer::timeout, &app, tick);
    timer.start();
    tick();
    const int rc = app.exec();
    heartbeat.close();
    return rc;
}
