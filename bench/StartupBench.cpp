// Start-up: from process start to the window shown with the office list loaded, on a copy of
// the demo data. Each run is a fresh child process; the parent's clock runs from the moment it
// starts the child until the child reports the window shown, so loading the program counts.
//
//   vk_bench_startup [--runs 7] [--keep]
//
// The login is answered by the credentials provider with the demo user of config/demo.ini; its
// Argon2id hash is made with the same limits as scripts/db.sh seed uses (interactive).
#include "BenchSupport.h"
#include "app/frmKanzleiumstellung.h"
#include "db/DbConnection.h"
#include "errors/VbError.h"
#include "grid/BrowserModel.h"
#include "widgets/LoginInterop.h"
#include "widgets/MessageBoxService.h"
#include "widgets/WidgetComponents.h"
#include "widgets/ctlBrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <sodium.h>

namespace {

const QString BenchDb = QStringLiteral("vemo_bench_start");

QString demoSetting(const QString &key)
{
    QFile f(QStringLiteral(VK_SOURCE_DIR "/config/demo.ini"));
    f.open(QIODevice::ReadOnly | QIODevice::Text);
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QString l = QString::fromUtf8(line).trimmed();
        if (l.startsWith(key + QLatin1Char('=')))
            return l.mid(key.size() + 1);
    }
    return {};
}

void adminExec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbConnection::toError(q.lastError(), true);
}

void prepareDatabase()
{
    {
        QSqlDatabase admin = DbConnection::open(BenchSupport::localSettings(QStringLiteral("postgres"), true),
                                                QStringLiteral("bench_admin"));
        adminExec(admin, QStringLiteral("DROP DATABASE IF EXISTS ") + BenchDb);
        adminExec(admin, QStringLiteral("CREATE DATABASE ") + BenchDb + QStringLiteral(" TEMPLATE ")
                             + BenchSupport::env("VEMO_PG_TEMPLATE", QStringLiteral("vemo_template")));
        admin.close();
    }
    DbConnection::close(QStringLiteral("bench_admin"));
    const QByteArray pw = demoSetting(QStringLiteral("DemoPasswort")).toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (sodium_init() < 0
        || crypto_pwhash_str_alg(hash, pw.constData(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                 crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13)
               != 0)
        throw VbError(1, QStringLiteral("Passwort-Hash fehlgeschlagen"));
    QSqlDatabase db = DbConnection::open(BenchSupport::localSettings(BenchDb, true), QStringLiteral("bench_db"));
    adminExec(db, QStringLiteral("UPDATE dbo.tMitarbeiterLogin SET PasswortHash = '%1' WHERE Benutzer = '%2'")
                      .arg(QString::fromLatin1(hash), demoSetting(QStringLiteral("DemoBenutzer"))));
    adminExec(db, QStringLiteral("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 hour'"));
    db.close();
    DbConnection::close(QStringLiteral("bench_db"));
}

void dropDatabase()
{
    QSqlDatabase admin = DbConnection::open(BenchSupport::localSettings(QStringLiteral("postgres"), true),
                                            QStringLiteral("bench_admin2"));
    adminExec(admin, QStringLiteral("DROP DATABASE IF EXISTS ") + BenchDb);
}

int child(QElapsedTimer &sinceMain)
{
    QTemporaryDir dir;
    BenchSupport::makeSuiteHome(dir, BenchDb);
    // No box may block the run; any box shown is reported.
    MessageBoxService::setTestMode(true);
    const QString user = demoSetting(QStringLiteral("DemoBenutzer"));
    const QString password = demoSetting(QStringLiteral("DemoPasswort"));
    LoginInterop::setCredentialsProvider([&](LoginCredentials &c, const QString &) {
        c.user = user;
        c.password = password;
        return true;
    });
    frmKanzleiumstellung w;
    w.Form_Load();
    QCoreApplication::processEvents(); // the first paint
    const double ms = sinceMain.nsecsElapsed() / 1e6;
    const int offices = w.ctlBrowser->model()->rowCount();
    std::printf("SHOWN %d %d %lld %.3f\n", w.isVisible() ? 1 : 0, offices,
                static_cast<long long>(MessageBoxService::shown().size()), ms);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VemoKanzleiumstellung"));
    registerWidgetComponents();
    const QStringList args = QCoreApplication::arguments();
    try {
        if (args.size() >= 2 && args[1] == QLatin1String("--child"))
            return child(sinceMain);

        int runs = 7;
        bool keep = false;
        for (int i = 1; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
                runs = std::max(1, args[++i].toInt());
            else if (args[i] == QLatin1String("--keep"))
                keep = true;
        }
        prepareDatabase();
        std::printf("Start-up to the window shown with the office list (copy of the demo data, offscreen)\n");
        std::printf("goal: < 1.500 s\n\n%4s %12s %14s %8s %6s\n", "run", "process s", "after main s", "offices",
                    "boxes");
        QList<double> totals;
        for (int r = 1; r <= runs; ++r) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QElapsedTimer t;
            t.start();
            p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
            QByteArray line;
            while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
                if (p.canReadLine()) {
                    line = p.readLine();
                    if (line.startsWith("SHOWN"))
                        break;
                } else {
                    p.waitForReadyRead(5);
                }
            }
            const double total = t.nsecsElapsed() / 1e6;
            p.waitForFinished(-1);
            const QList<QByteArray> v = line.trimmed().split(' ');
            if (v.size() < 5 || v[1] != "1" || v[2].toInt() == 0) {
                std::fprintf(stderr, "Lauf %d: Fenster nicht mit Kanzleiliste gezeigt (%s)\n", r, line.constData());
                return 1;
            }
            totals.append(total);
            std::printf("%4d %12.3f %14.3f %8d %6d\n", r, total / 1000, v[4].toDouble() / 1000, v[2].toInt(),
                        v[3].toInt());
        }
        std::sort(totals.begin(), totals.end());
        const double median = totals[totals.size() / 2];
        std::printf("\nmedian %.3f s, best %.3f s: goal %s\n", median / 1000, totals.first() / 1000,
                    median < 1500 ? "met" : "MISSED");
        if (!keep)
            dropDatabase();
        return 0;
    } catch (const VbError &e) {
        std::fprintf(stderr, "Fehler %d: %s\n", e.record().number, qPrintable(e.record().description));
        return 1;
    }
}
