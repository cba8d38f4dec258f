// Order preview at scale: time to the first rows and the memory they cost, the real grid
// (ctlBrowser, streaming) side by side with a QSqlQueryModel on the same statement and the same
// kind of connection. Each case runs in a fresh child process so that peaks do not mix.
//
//   vk_bench_preview [--db vemo_bench] [--scroll-max 2000000]
//
// The database must hold offices made by dbo.vk_generate (bench/run_preview.sh makes one).
#include "BenchSupport.h"
#include "db/DbConnection.h"
#include "db/SqlRewrite.h"
#include "errors/VbError.h"
#include "grid/BrowserModel.h"
#include "preview/PreviewStatements.h"
#include "widgets/ctlBrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTest>
#include <cstdio>
#include <functional>

namespace {

constexpr qint32 EmptyOffice = 4; // the seed's office without any data

QString orderPreview(qint32 office)
{
    SelectionInput in;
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
    double firstMs = 0; // LoadData returned and the first rows painted
    int firstRows = 0;
    qint64 baseKb = 0;       // peak with the empty grid (or model)
    qint64 peakKb = 0;       // peak after the first rows
    double countMs = -1;     // the count known (grid)
    double lastRowMs = -1;   // Ctrl+End: the last row read and shown
    qint64 scrollPeakKb = 0; // peak over the jump to the end and a scroll from the first row to the last
    double sortMs = -1;      // first rows after a server-side sort (a click on a header)
    int rows = 0;            // rows at the end
    qint64 pagesReadBack = 0;
};

void printFigures(const Figures &f)
{
    std::printf("RESULT %.3f %d %lld %lld %.3f %.3f %lld %.3f %d %lld\n", f.firstMs, f.firstRows, f.baseKb, f.peakKb,
                f.countMs, f.lastRowMs, f.scrollPeakKb, f.sortMs, f.rows, f.pagesReadBack);
    std::fflush(stdout);
}

bool waitUntil(const std::function<bool()> &done, int ms = 3600000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// The column the sort is measured on: the client's short name, a text the statement does not
// order by and no index serves.
constexpr int SortColumn = 6; // "Mandant"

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
    f.firstRows = grid.model()->loadedCount();
    f.peakKb = BenchSupport::procStatusKb("VmHWM");
    if (!waitUntil([&] { return !grid.isCounting(); }))
        return 1;
    f.countMs = t.nsecsElapsed() / 1e6;

    if (expectedRows <= scrollMax) {
        BrowserModel *m = grid.model();
        QScrollBar *bar = grid.view()->verticalScrollBar();
        // Ctrl+End from the first cell (where a click put the user): to the last row, which the
        // grid reads on to.
        grid.view()->setFocus();
        grid.view()->setCurrentIndex(m->index(0, 0));
        t.restart();
        QTest::keyClick(grid.view(), Qt::Key_End, Qt::ControlModifier);
        if (!waitUntil([&] { return m->isFinished() && m->rowCount() > 0 && m->isLoaded(m->rowCount() - 1); }))
            return 1;
        QCoreApplication::processEvents();
        f.lastRowMs = t.nsecsElapsed() / 1e6;
        // Then from the first row to the last, a screen at a time (every page of the result is
        // shown once, read back from the store where it left memory).
        bar->setValue(0);
        QCoreApplication::processEvents();
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            QCoreApplication::processEvents();
        }
        f.scrollPeakKb = BenchSupport::procStatusKb("VmHWM");
        f.rows = m->rowCount();
        f.pagesReadBack = m->store().pagesReadBack();
    }

    // A click on the header of a column: the whole result sorted on the server.
    QSignalSpy done(&grid, &ctlBrowser::loadingFinished);
    t.restart();
    grid.view()->horizontalHeader()->setSortIndicator(SortColumn, Qt::DescendingOrder);
    if (!waitUntil([&] { return done.count() > 0; }))
        return 1;
    QCoreApplication::processEvents();
    f.sortMs = t.nsecsElapsed() / 1e6;
    if (grid.model()->sortColumn() != SortColumn)
        return 1;
    printFigures(f);
    return 0;
}

int childQueryModel(const QString &database, qint32 office, int scrollMax, int expectedRows)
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
    if (expectedRows <= scrollMax) {
        // Ctrl+End: the model fetches until the end (the rows are in the client already).
        view.setCurrentIndex(model.index(0, 0));
        t.restart();
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        while (model.canFetchMore())
            model.fetchMore();
        view.scrollToBottom();
        QCoreApplication::processEvents();
        f.lastRowMs = t.nsecsElapsed() / 1e6;
        f.scrollPeakKb = BenchSupport::procStatusKb("VmHWM");
        f.rows = model.rowCount();
    }
    // The same order from the server: the statement run again ordered by that column.
    const QString sorted = SqlRewrite::orderedByColumn(orderPreview(office), SortColumn, true, {});
    t.restart();
    model.setQuery(DbConnection::adapt(db, sorted), db);
    QCoreApplication::processEvents();
    f.sortMs = t.nsecsElapsed() / 1e6;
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
        if (v.size() < 10)
            return false;
        out.firstMs = v[0].toDouble();
        out.firstRows = v[1].toInt();
        out.baseKb = v[2].toLongLong();
        out.peakKb = v[3].toLongLong();
        out.countMs = v[4].toDouble();
        out.lastRowMs = v[5].toDouble();
        out.scrollPeakKb = v[6].toLongLong();
        out.sortMs = v[7].toDouble();
        out.rows = v[8].toInt();
        out.pagesReadBack = v[9].toLongLong();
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
            return childQueryModel(database, office, args[5].toInt(), args[6].toInt());
        }

        QString database = QStringLiteral("vemo_bench");
        int scrollMax = 2000000;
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
        std::printf("goals: first rows <= 0.300 s; <= 100 MB above the empty grid while scrolling from the first row "
                    "to the last\n");
        std::printf("grid: first rows, count known, Ctrl+End to the last row read, then every screen from the first "
                    "row to the last (pages read back from its store), then a click on the header \"Mandant\" "
                    "(sorted on the server, descending)\n");
        std::printf("QSqlQueryModel: setQuery, Ctrl+End (fetchMore to the end), the same order by setQuery\n\n");
        std::printf("%9s | %8s | %-62s | %-44s\n", "", "server", "ctlBrowser (streaming, windowed)", "QSqlQueryModel");
        std::printf("%9s | %8s | %7s %7s %7s %8s %8s %7s %7s | %7s %8s %8s %8s %7s\n", "rows", "whole s", "first s",
                    "+MB", "count s", "last s", "scrl +MB", "pages", "sort s", "first s", "+MB", "last s", "scrl +MB",
                    "sort s");
        bool ok = true;
        for (const auto &[rows, office] : cases) {
            Figures g, q;
            if (!runChild(QStringLiteral("grid"), database, office, scrollMax, rows, g)
                || !runChild(QStringLiteral("qsql"), database, office, scrollMax, rows, q)) {
                std::fprintf(stderr, "Kindprozess für Kanzlei %d fehlgeschlagen\n", office);
                return 1;
            }
            const double server = serverSeconds(db, orderPreview(office));
            const auto secs = [](double ms) { return ms < 0 ? -1.0 : ms / 1000; };
            std::printf("%9d | %8.3f | %7.3f %7.1f %7.3f %8.3f %8.1f %7lld %7.3f | %7.3f %8.1f %8.3f %8.1f %7.3f\n",
                        rows, server, g.firstMs / 1000, mb(g.peakKb - g.baseKb), secs(g.countMs), secs(g.lastRowMs),
                        g.lastRowMs < 0 ? -1.0 : mb(g.scrollPeakKb - g.baseKb), g.pagesReadBack, secs(g.sortMs),
                        q.firstMs / 1000, mb(q.peakKb - q.baseKb), secs(q.lastRowMs),
                        q.lastRowMs < 0 ? -1.0 : mb(q.scrollPeakKb - q.baseKb), secs(q.sortMs));
            ok = ok && g.firstMs <= 300 && mb(g.peakKb - g.baseKb) <= 100
                 && (g.lastRowMs < 0 || mb(g.scrollPeakKb - g.baseKb) <= 100);
        }
        std::printf("\n(-1: skipped by --scroll-max)\ngrid goals %s\n", ok ? "met" : "MISSED");
        std::fflush(stdout);
        return 0;
    } catch (const VbError &e) {
        std::fprintf(stderr, "Fehler %d: %s\n", e.record().number, qPrintable(e.record().description));
        return 1;
    }
}
