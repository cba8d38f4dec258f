// Order preview at scale: time to the first rows and the memory they cost, the real grid
// (ctlBrowser, streaming) side by side with a QSqlQueryModel on the same statement and the same
// kind of connection. Each case runs in a fresh child process so that peaks do not mix.
//
//   vk_bench_preview [--db vemo_bench] [--scroll-max 100000]
//
// The database must hold offices made by dbo.vk_generate (bench/run_preview.sh makes one).
#include "BenchSupport.h"
#include "db/DbConnection.h"
#include "errors/VbError.h"
#include "preview/PreviewStatements.h"
#include "widgets/BrowserModel.h"
#include "widgets/ctlBrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <cstdio>

namespace {

constexpr qint32 EmptyOffice = 4; // the seed's office without any data

QString orderPreview(qint32 office)
{
    PreviewInput in;
    in.mlKanzleiVon = office;
    in.mbPapierkorb = true;
    in.mbMandantBis = true;
    in.chkInklbeendVP = 1;
    in.chkInklBeendSA = 1;
    in.chkInklOhneBerechnung = 1;
    in.chkInklNieFakturiert = 1;
    in.jahr = 0;
    return PreviewStatements::mShowAuftrage(in);
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

struct Figures {
    double firstMs = 0;
    int firstRows = 0;
    qint64 baseKb = 0;
    qint64 peakKb = 0;
    double scrollMs = -1;
    int scrollRows = 0;
    int batches = 0;
    qint64 scrollPeakKb = 0;
};

void printFigures(const Figures &f)
{
    std::printf("RESULT %.3f %d %lld %lld %.3f %d %d %lld\n", f.firstMs, f.firstRows, f.baseKb, f.peakKb, f.scrollMs,
                f.scrollRows, f.batches, f.scrollPeakKb);
    std::fflush(stdout);
}

int childGrid(const QString &database, qint32 office, int scrollMax, int expectedRows)
{
    QTemporaryDir dir;
    BenchSupport::makeSuiteHome(dir, database);
    ctlBrowser grid;
    grid.setDbSettings(BenchSupport::localSettings(database));
    grid.setLayoutKey(QString::fromUtf16(PreviewStatements::LayoutKeyAuftrag));
    grid.resize(1200, 700);
    grid.show();
    grid.setSql(orderPreview(EmptyOffice));
    grid.LoadData();
    settle();
    Figures f;
    f.baseKb = BenchSupport::procStatusKb("VmHWM");

    QElapsedTimer t;
    t.start();
    grid.setSql(orderPreview(office));
    grid.LoadData();
    QCoreApplication::processEvents(); // paints the first rows
    f.firstMs = t.nsecsElapsed() / 1e6;
    f.firstRows = grid.model()->rowCount();
    f.peakKb = BenchSupport::procStatusKb("VmHWM");

    if (expectedRows <= scrollMax) {
        int batches = 0;
        QObject::connect(grid.model(), &QAbstractItemModel::rowsInserted, [&] { ++batches; });
        t.restart();
        while (!grid.model()->isFinished()) {
            grid.view()->scrollToBottom();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        settle();
        f.scrollMs = t.nsecsElapsed() / 1e6;
        f.scrollRows = grid.model()->rowCount();
        f.batches = batches;
        f.scrollPeakKb = BenchSupport::procStatusKb("VmHWM");
    }
    printFigures(f);
    return 0;
}

int childQueryModel(const QString &database, qint32 office)
{
    QTemporaryDir dir;
    BenchSupport::makeSuiteHome(dir, database);
    QSqlDatabase db = DbConnection::open(BenchSupport::localSettings(database), QStringLiteral("bench_qsql"));
    QSqlQueryModel model;
    QTableView view;
    view.setModel(&model);
    view.resize(1200, 700);
    view.show();
    model.setQuery(DbConnection::adapt(db, orderPreview(EmptyOffice)), db);
    settle();
    Figures f;
    f.baseKb = BenchSupport::procStatusKb("VmHWM");

    QElapsedTimer t;
    t.start();
    model.setQuery(DbConnection::adapt(db, orderPreview(office)), db);
    QCoreApplication::processEvents();
    f.firstMs = t.nsecsElapsed() / 1e6;
    if (model.lastError().isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(model.lastError().text()));
        return 1;
    }
    f.firstRows = model.rowCount();
    f.peakKb = BenchSupport::procStatusKb("VmHWM");
    printFigures(f);
    return 0;
}

bool runChild(const QString &kind, const QString &database, qint32 office, int scrollMax, int rows, Figures &out)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--child"), kind, database, QString::number(office), QString::number(scrollMax),
             QString::number(rows)});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return false;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        const QList<QByteArray> v = line.mid(7).split(' ');
        if (v.size() < 8)
            return false;
        out.firstMs = v[0].toDouble();
        out.firstRows = v[1].toInt();
        out.baseKb = v[2].toLongLong();
        out.peakKb = v[3].toLongLong();
        out.scrollMs = v[4].toDouble();
        out.scrollRows = v[5].toInt();
        out.batches = v[6].toInt();
        out.scrollPeakKb = v[7].toLongLong();
        return true;
    }
    return false;
}

double mb(qint64 kb) { return kb / 1024.0; }

// The server's own time for the whole statement (EXPLAIN ANALYZE without per-node timing): a
// sorted result cannot yield its first row before the sort is done, so this is the floor that
// no client reaches below.
double serverSeconds(QSqlDatabase &db, const QString &tsql)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("EXPLAIN (ANALYZE, TIMING OFF) ") + DbConnection::adapt(db, tsql)))
        return -1;
    while (q.next()) {
        const QString line = q.value(0).toString();
        if (line.startsWith(QLatin1String("Execution Time:")))
            return line.section(QLatin1Char(' '), 2, 2).toDouble() / 1000;
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    try {
        if (args.size() >= 7 && args[1] == QLatin1String("--child")) {
            const QString database = args[3];
            const qint32 office = args[4].toInt();
            if (args[2] == QLatin1String("grid"))
                return childGrid(database, office, args[5].toInt(), args[6].toInt());
            return childQueryModel(database, office);
        }

        QString database = QStringLiteral("vemo_bench");
        int scrollMax = 100000;
        for (int i = 1; i + 1 < args.size(); ++i) {
            if (args[i] == QLatin1String("--db"))
                database = args[++i];
            else if (args[i] == QLatin1String("--scroll-max"))
                scrollMax = args[++i].toInt();
        }

        // The generated offices and the number of rows of their order preview.
        QSqlDatabase db = DbConnection::open(BenchSupport::localSettings(database), QStringLiteral("bench_main"));
        QList<std::pair<int, qint32>> cases;
        QSqlQuery offices(db);
        offices.exec(QStringLiteral("SELECT Ps_Id FROM dbo.Person_v4 WHERE Ps_Art = 1 AND Ps_Id > 4 ORDER BY Ps_Id"));
        QList<qint32> ids;
        while (offices.next())
            ids.append(offices.value(0).toInt());
        for (qint32 id : ids) {
            QSqlQuery c(db);
            if (!c.exec(QStringLiteral("SELECT count(*) FROM (") + DbConnection::adapt(db, orderPreview(id))
                        + QStringLiteral(") x"))
                || !c.next())
                throw DbConnection::toError(c.lastError(), true);
            cases.append({c.value(0).toInt(), id});
        }
        std::sort(cases.begin(), cases.end());
        if (cases.isEmpty()) {
            std::fprintf(stderr, "Keine erzeugten Kanzleien in %s (bench/run_preview.sh legt sie an).\n",
                         qPrintable(database));
            return 1;
        }

        std::printf("Order preview (mShowAuftrage, all options ticked, year 0), database %s\n", qPrintable(database));
        std::printf("goal: first rows <= 0.300 s and <= 60 MB above the empty grid\n\n");
        std::printf("%9s | %8s | %-28s | %-28s | %-40s\n", "", "server", "ctlBrowser (streaming)", "QSqlQueryModel",
                    "ctlBrowser scrolled to the end");
        std::printf("%9s | %8s | %8s %8s %9s | %8s %8s %9s | %8s %8s %9s %10s\n", "rows", "whole s", "first s", "rows",
                    "+MB", "first s", "rows", "+MB", "batches", "s", "+MB", "rows");
        bool ok = true;
        for (const auto &[rows, office] : cases) {
            Figures g, q;
            if (!runChild(QStringLiteral("grid"), database, office, scrollMax, rows, g)
                || !runChild(QStringLiteral("qsql"), database, office, scrollMax, rows, q)) {
                std::fprintf(stderr, "Kindprozess für Kanzlei %d fehlgeschlagen\n", office);
                return 1;
            }
            const double server = serverSeconds(db, orderPreview(office));
            std::printf("%9d | %8.3f | %8.3f %8d %9.1f | %8.3f %8d %9.1f |", rows, server, g.firstMs / 1000,
                        g.firstRows, mb(g.peakKb - g.baseKb), q.firstMs / 1000, q.firstRows, mb(q.peakKb - q.baseKb));
            if (g.scrollMs >= 0)
                std::printf(" %8d %8.3f %9.1f %10d\n", g.batches, g.scrollMs / 1000, mb(g.scrollPeakKb - g.baseKb),
                            g.scrollRows);
            else
                std::printf(" %8s\n", "(skipped: --scroll-max)");
            ok = ok && g.firstMs <= 300 && mb(g.peakKb - g.baseKb) <= 60;
        }
        std::printf("\ngrid goal %s\n", ok ? "met" : "MISSED");
        std::fflush(stdout);
        return 0;
    } catch (const VbError &e) {
        std::fprintf(stderr, "Fehler %d: %s\n", e.record().number, qPrintable(e.record().description));
        return 1;
    }
}
