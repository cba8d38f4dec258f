#include "support/TestDatabase.h"
#include "widgets/BrowserHeaderNames.h"
#include "widgets/BrowserLayoutStore.h"
#include "widgets/BrowserModel.h"
#include "widgets/CursorService.h"
#include "widgets/ctlBrowser.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString Million =
    QStringLiteral("SELECT g AS Nr, 'Zeile ' || g AS ZeilenText FROM generate_series(1, 1000000) g");

bool waitFor(const std::function<bool()> &done, int ms = 15000) { return QTest::qWaitFor(done, ms); }

// Reads every row as scrolling to the end would.
void readAll(BrowserModel *m)
{
    while (!m->isFinished()) {
        const int before = m->loadedCount();
        if (m->canFetchMore({}))
            m->fetchMore({});
        else
            m->readUpTo(before);
        ASSERT_TRUE(waitFor([&] { return m->loadedCount() > before || m->isFinished(); }));
    }
}

struct Grid {
    ctlBrowser grid;
    QAbstractItemModelTester tester{grid.model(), QAbstractItemModelTester::FailureReportingMode::Fatal};
    Grid() { grid.resize(600, 400); }
    void load(const QString &sql, const QString &key = QStringLiteral("TestLayout"), qint32 mitId = 7)
    {
        grid.setMitarbeiterId(mitId);
        grid.setModulId(0);
        grid.setLayoutKey(key);
        grid.setSql(sql);
        grid.LoadData();
    }
    int rows() const { return grid.model()->rowCount(); }
};

// The first rows at once; the total counted on the server beside them and shown when known;
// the rows the view shows are read up to where it looks, not further.
TEST(GridBrowser, ShowsTheFirstRowsOfAMillionAtOnceCountsThemOnTheServerAndReadsWhereTheViewLooks)
{
    TestDatabase db;
    Grid g;
    QStringList logged;
    g.grid.setStatementLogger([&](const QString &purpose, const QString &sql) {
        if (purpose != "Sperrprüfung") // asked only when the first rows take a second
            logged << purpose + ": " + sql;
        return true;
    });
    g.load(Million);
    EXPECT_EQ(g.rows(), ctlBrowser::FirstBatchSize);
    EXPECT_FALSE(g.grid.model()->isFinished());
    EXPECT_TRUE(g.grid.statusText().contains(QStringLiteral("weitere Zeilen"))) << g.grid.statusText().toStdString();
    EXPECT_EQ(logged, QStringList{"Zeilenzahl: SELECT COUNT(*) FROM (" + Million + ") AS vk_anzahl"});

    ASSERT_TRUE(waitFor([&] { return g.grid.model()->totalCount() >= 0; }));
    EXPECT_EQ(g.grid.model()->totalCount(), db.scalar("SELECT count(*) FROM (" + Million + ") x").toLongLong());
    EXPECT_EQ(g.rows(), 1000000);
    // (the model tester has asked for some rows meanwhile, as a view at the end would)
    const int loaded = g.grid.model()->loadedCount();
    EXPECT_LT(loaded, 20000);
    EXPECT_EQ(g.grid.statusText(), QStringLiteral("1.000.000 Zeilen, davon %1 gelesen – weitere Zeilen werden beim "
                                                  "Blättern gelesen")
                                       .arg(QLocale(QLocale::German).toString(loaded)));

    g.grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.grid));
    const int row = 23456;
    const QModelIndex far = g.grid.model()->index(row, 1);
    EXPECT_EQ(far.data().toString(), QString()); // not read yet
    g.grid.view()->scrollTo(far);
    ASSERT_TRUE(waitFor([&] { return g.grid.model()->isLoaded(row); }, 60000)) << g.grid.model()->loadedCount();
    EXPECT_EQ(far.data().toString(), QStringLiteral("Zeile %1").arg(row + 1));
    EXPECT_LT(g.grid.model()->loadedCount(), row + 2 * BrowserModel::ReadAheadBatchSize);
    const BrowserRecordset *rec = g.grid.CurrentRecord();
    g.grid.view()->setCurrentIndex(far);
    EXPECT_EQ(rec->Row(0)->Field(1).FieldValue().toInt(), row + 1);
}

// Memory stays bounded: only a few pages of rows stay in memory, the others are read back by
// their position from the sealed temporary file, which is not to be found in the directory.
TEST(GridBrowser, KeepsOnlyAWindowOfRowsAndReadsTheRestBackByPosition)
{
    TestDatabase db;
    Grid g;
    g.grid.model()->store().setCachedPages(3);
    g.load(QStringLiteral("SELECT g AS Nr, 'Zeile ' || g AS Text, g * 0.5 AS Haelfte, "
                          "CASE WHEN g % 3 = 0 THEN NULL ELSE DATE '2024-01-01' + g END AS Tag "
                          "FROM generate_series(1, 12345) g"));
    BrowserModel *m = g.grid.model();
    readAll(m);
    ASSERT_EQ(g.rows(), 12345);
    EXPECT_LE(m->store().cachedPages(), 3);
    const qint64 before = m->store().pagesReadBack();
    for (int r : {0, 4999, 500, 12344, 7, 6000, 0}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(m->index(r, 0).data(Qt::EditRole).toInt(), r + 1);
        EXPECT_EQ(m->index(r, 1).data().toString(), QStringLiteral("Zeile %1").arg(r + 1));
        EXPECT_EQ(m->index(r, 2).data(Qt::EditRole).toDouble(), (r + 1) * 0.5);
        EXPECT_EQ(m->index(r, 3).data(Qt::EditRole).isNull(), (r + 1) % 3 == 0);
    }
    EXPECT_GT(m->store().pagesReadBack(), before);
    EXPECT_LE(m->store().cachedPages(), 3);
    const auto leftInTemp = [] { return QDir(QDir::tempPath()).entryList({QStringLiteral("vk_grid_*")}); };
    // Windows keeps the name of a removed file that is still open until it is closed.
#ifndef Q_OS_WIN
    EXPECT_TRUE(leftInTemp().isEmpty());
#endif
    m->store().clear();
    EXPECT_TRUE(leftInTemp().isEmpty());
}

TEST(GridBrowser, ReadsToTheEndAndCountsTheRows)
{
    TestDatabase db;
    Grid g;
    g.load(QStringLiteral("SELECT g AS Nr FROM generate_series(1, 900) g"));
    readAll(g.grid.model());
    EXPECT_EQ(g.rows(), 900);
    EXPECT_TRUE(g.grid.model()->isFinished());
    EXPECT_EQ(g.grid.statusText(), QStringLiteral("900 Zeilen"));
}

TEST(GridBrowser, AStatementThatCannotRunRaisesItsErrorAndLeavesTheGridEmpty)
{
    TestDatabase db;
    Grid g;
    g.load(QStringLiteral("SELECT 1 AS Eins"));
    ASSERT_EQ(g.rows(), 1);
    try {
        g.load(QStringLiteral("SELECT * FROM dbo.GibtEsNicht"));
        FAIL() << "no error raised";
    } catch (const VbError &e) {
        EXPECT_NE(e.number(), 0);
        EXPECT_TRUE(e.description().contains(QStringLiteral("gibtesnicht"), Qt::CaseInsensitive))
            << e.description().toStdString();
    }
    EXPECT_EQ(g.rows(), 0);
    EXPECT_EQ(g.grid.CurrentRecord(), nullptr);

    g.grid.setSql(QString());
    EXPECT_THROW(g.grid.LoadData(), VbError);
}

TEST(GridBrowser, ANewStatementDropsTheBatchesOfTheOldOne)
{
    TestDatabase db;
    Grid g;
    g.load(Million);
    g.grid.model()->fetchMore({}); // a batch of the old statement is under way
    g.load(QStringLiteral("SELECT 'B' AS Wer, g AS Nr FROM generate_series(1, 10) g"));
    QTest::qWait(300);
    EXPECT_EQ(g.rows(), 10);
    for (int r = 0; r < g.rows(); ++r)
        EXPECT_EQ(g.grid.model()->index(r, 0).data().toString(), QStringLiteral("B"));

    // The model itself ignores rows that carry another generation.
    QueryStream stream;
    BrowserModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto first = stream.start(QStringLiteral("SELECT g FROM generate_series(1, 300) g"), 100);
    model.setResult(&stream, first.columns, first);
    Q_EMIT stream.rowsArrived(first.generation + 1, {QueryRow{QVariant(-1)}}, true);
    EXPECT_EQ(model.rowCount(), 100);
    EXPECT_FALSE(model.isFinished());
    model.clear();
    Q_EMIT stream.rowsArrived(first.generation, {QueryRow{QVariant(-1)}}, true);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(GridBrowser, ClearDataEmptiesTheGridUntilTheNextLoad)
{
    TestDatabase db;
    Grid g;
    g.load(Million);
    g.grid.ClearData();
    EXPECT_EQ(g.rows(), 0);
    EXPECT_EQ(g.grid.model()->columnCount(), 0);
    EXPECT_EQ(g.grid.CurrentRecord(), nullptr);
    EXPECT_FALSE(g.grid.model()->canFetchMore({}));
    QTest::qWait(100);
    EXPECT_EQ(g.rows(), 0);
    g.load(QStringLiteral("SELECT 5 AS Fuenf"));
    EXPECT_EQ(g.rows(), 1);
}

TEST(GridBrowser, CurrentRecordAnswersTheDoubleClickedRow)
{
    TestDatabase db;
    Grid g;
    g.load(QStringLiteral("SELECT idAuftrag AS AufId, dlAuftragArtNr AS AufNr FROM dbo.tAuftrag ORDER BY idAuftrag"));
    ASSERT_GE(g.rows(), 3);
    const BrowserRecordset *rec = g.grid.CurrentRecord();
    ASSERT_NE(rec, nullptr);
    EXPECT_FALSE(rec->Row(0).has_value()); // nothing clicked yet

    g.grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.grid));
    QSignalSpy dbl(&g.grid, &ctlBrowser::DblClick);
    QTableView *view = g.grid.view();
    const QModelIndex cell = g.grid.model()->index(2, 1);
    const QPoint pos = view->visualRect(cell).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pos);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, pos);
    EXPECT_EQ(dbl.count(), 1);

    const std::optional<BrowserRow> row = g.grid.CurrentRecord()->Row(0);
    ASSERT_TRUE(row.has_value());
    const int expected =
        db.scalar(QStringLiteral("SELECT idAuftrag FROM dbo.tAuftrag ORDER BY idAuftrag OFFSET 2 LIMIT 1")).toInt();
    EXPECT_EQ(row->Field(1).FieldValue().toInt(), expected);
    EXPECT_THROW(row->Field(3), VbError);
    EXPECT_THROW(row->Field(0), VbError);
    EXPECT_TRUE(g.grid.CurrentRecord()->Row(-2).has_value());
    EXPECT_FALSE(g.grid.CurrentRecord()->Row(-3).has_value());
    EXPECT_FALSE(g.grid.CurrentRecord()->Row(g.rows()).has_value());
}

// A click on a header runs the statement again in that order: the whole result is sorted as
// ORDER BY sorts it on the server, ties in the statement's own order; the count stays.
TEST(GridBrowser, AHeaderClickSortsTheWholeResultOnTheServer)
{
    TestDatabase db;
    Grid g;
    QStringList logged;
    g.grid.setStatementLogger([&](const QString &purpose, const QString &) {
        if (purpose != "Sperrprüfung")
            logged << purpose;
        return true;
    });
    const QString sql = QStringLiteral("SELECT g AS Nr, (g * 7919) % 1000 AS Rest, 'Ä' || (g % 7) AS Text "
                                       "FROM generate_series(1, 3000) g ORDER BY g");
    g.load(sql);
    ASSERT_TRUE(waitFor([&] { return g.grid.model()->totalCount() == 3000; }));
    g.grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.grid));
    QHeaderView *header = g.grid.view()->horizontalHeader();
    struct Case {
        int column;
        Qt::SortOrder order;
        QString serverOrder;
    };
    const Case cases[] = {{1, Qt::DescendingOrder, "2 DESC, 1"}, {2, Qt::AscendingOrder, "3, 1"}};
    // The columns keep the widths they had (by the first rows, or as the user drew them), so that
    // the next click on a header hits the column it aims at.
    header->resizeSection(2, 140);
    QList<int> widths;
    for (int c = 0; c < header->count(); ++c)
        widths << header->sectionSize(c);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        QSignalSpy done(&g.grid, &ctlBrowser::loadingFinished);
        header->setSortIndicator(c.column, c.order); // what a click on the header does
        ASSERT_TRUE(done.wait(15000));
        BrowserModel *m = g.grid.model();
        EXPECT_EQ(g.rows(), 3000); // the count is kept
        EXPECT_EQ(m->sortColumn(), c.column);
        for (int col = 0; col < header->count(); ++col)
            EXPECT_EQ(header->sectionSize(col), widths.at(col)) << "column " << col;
        readAll(m);
        QStringList shown;
        for (int r = 0; r < g.rows(); ++r)
            shown << m->index(r, 0).data().toString() + "|" + m->index(r, 1).data().toString() + "|"
                         + m->index(r, 2).data().toString();
        QStringList server;
        for (const QVariantList &r :
             db.rows("SELECT * FROM (" + sql.section(" ORDER BY", 0, 0) + ") x ORDER BY " + c.serverOrder))
            server << r.value(0).toString() + "|" + r.value(1).toString() + "|" + r.value(2).toString();
        EXPECT_EQ(shown, server);
        EXPECT_TRUE(g.grid.statusText().contains(
            QStringLiteral("sortiert nach „%1“ %2")
                .arg(m->headers().at(c.column), c.order == Qt::AscendingOrder ? "aufsteigend" : "absteigend")))
            << g.grid.statusText().toStdString();
    }
    EXPECT_EQ(logged, (QStringList{"Zeilenzahl", "Sortierung", "Sortierung"}));

    // A logger that refuses keeps the statement from running.
    g.grid.setStatementLogger([](const QString &, const QString &) { return false; });
    header->setSortIndicator(0, Qt::DescendingOrder);
    QTest::qWait(300);
    EXPECT_EQ(g.grid.model()->sortColumn(), 2);
    EXPECT_EQ(header->sortIndicatorSection(), 2);
}

// While the first rows are awaited the line and the pointer say so, the window takes no other
// input, and Escape stops the statement on the server; the grid answers at once.
TEST(GridBrowser, AStatementThatTakesLongCanBeStopped)
{
    TestDatabase db;
    QWidget window;
    auto *grid = new ctlBrowser(&window);
    auto *other = new QPushButton(QStringLiteral("Anderes"), &window);
    grid->setGeometry(0, 40, 600, 300);
    other->setGeometry(0, 0, 100, 30);
    window.resize(620, 360);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy clicked(other, &QPushButton::clicked);
    bool sawWait = false;
    QTimer::singleShot(ctlBrowser::WaitNoticeMs + 300, grid, [&] {
        sawWait = grid->isLoading() && grid->findChild<QPushButton *>("stop")->isVisible()
                  && grid->statusText().startsWith(QStringLiteral("Die Abfrage läuft"))
                  && CursorService::pointer() == CursorService::Pointer::Busy;
        QTest::mouseClick(other, Qt::LeftButton); // swallowed while waiting
        QTest::keyClick(grid->view(), Qt::Key_Escape);
    });
    QElapsedTimer t;
    t.start();
    grid->setSql(QStringLiteral("SELECT pg_sleep(60), 1 AS x"));
    grid->LoadData();
    EXPECT_LT(t.elapsed(), 30000);
    EXPECT_TRUE(sawWait);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(grid->wasStopped());
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(grid->statusText(), QStringLiteral("Die Abfrage wurde angehalten."));
    EXPECT_EQ(CursorService::pointer(), CursorService::Pointer::Default);
    // Stopped on the server, too.
    EXPECT_TRUE(waitFor([&] {
        return db.scalar("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' AND datname = '"
                         + db.name() + "'")
                   .toInt()
               == 0;
    }));
    // The window takes input again, and the grid runs the next statement.
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    grid->setSql(QStringLiteral("SELECT 3 AS Drei"));
    grid->LoadData();
    EXPECT_EQ(grid->model()->rowCount(), 1);
    EXPECT_FALSE(grid->wasStopped());
}

TEST(GridBrowser, CtrlCCopiesTheSelectedCellsTabSeparated)
{
    TestDatabase db;
    Grid g;
    g.load(
        QStringLiteral("SELECT g AS Nr, 'Zeile ' || g AS ZeilenText, g * 2 AS Doppelt FROM generate_series(1, 5) g"));
    g.grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.grid));
    QTableView *view = g.grid.view();
    view->selectionModel()->select(QItemSelection(g.grid.model()->index(1, 0), g.grid.model()->index(2, 1)),
                                   QItemSelectionModel::ClearAndSelect);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    const QString expected = QStringLiteral("2\tZeile 2\n3\tZeile 3\n");
    EXPECT_EQ(g.grid.view()->selectedText(), expected);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

TEST(GridBrowser, KeepsColumnWidthsAndOrderPerLayoutKeyAndEmployee)
{
    TestDatabase db;
    const QString sql = QStringLiteral("SELECT 1 AS Nr, 'x' AS Name, 'y' AS Ort");
    {
        Grid g;
        g.load(sql, QStringLiteral("VemoKanzleiumstellungKanzleien"), 7);
        QHeaderView *h = g.grid.view()->horizontalHeader();
        h->resizeSection(1, 234);
        h->moveSection(h->visualIndex(2), 0); // Ort first
    }
    EXPECT_TRUE(QFile::exists(BrowserLayoutStore::filePath()));
    EXPECT_TRUE(BrowserLayoutStore::filePath().startsWith(db.home().root()));
    {
        Grid g;
        g.load(sql, QStringLiteral("VemoKanzleiumstellungKanzleien"), 7);
        QHeaderView *h = g.grid.view()->horizontalHeader();
        EXPECT_EQ(h->sectionSize(1), 234);
        EXPECT_EQ(h->logicalIndex(0), 2);
        EXPECT_EQ(h->logicalIndex(1), 0);
    }
    {
        Grid g; // another employee, another key: the default layout
        g.load(sql, QStringLiteral("VemoKanzleiumstellungKanzleien"), 8);
        EXPECT_EQ(g.grid.view()->horizontalHeader()->logicalIndex(0), 0);
        g.load(sql, QStringLiteral("VemoKanzleiumstellungMandant"), 7);
        EXPECT_EQ(g.grid.view()->horizontalHeader()->logicalIndex(0), 0);
    }
}

TEST(GridBrowser, HeadersShowTheSpellingOfTheStatement)
{
    struct Case {
        QString sql;
        QStringList columns;
        QStringList headers;
    };
    const QList<Case> cases = {
        {QStringLiteral("SELECT man.ps_id as Id, man.Ps_Nr AS ManNr FROM x"), {"id", "mannr"}, {"Id", "Mandanten-Nr."}},
        {QStringLiteral("SELECT Id,Nummer,[z.Hd. von],[USt-IdNr] FROM V_TLX_Kundenliste"),
         {"id", "nummer", "z.Hd. von", "USt-IdNr"},
         {"Id", "Nummer", "z.Hd. von", "USt-IdNr"}},
        // a word inside a literal is not a spelling; the alias wins over an earlier word
        {QStringLiteral("SELECT 'AUFNR' AS x, a.aufnr AS AufNrX FROM t"), {"x", "aufnrx"}, {"x", "AufNrX"}},
        {QStringLiteral("SELECT ps.Papierkorb, p.Ps_KurzName FROM v"),
         {"papierkorb", "ps_kurzname"},
         {"Papierkorb", "Ps_KurzName"}},
        {QStringLiteral("SELECT count(*) FROM t"), {"count"}, {"count"}},
        {QStringLiteral("SELECT 1 AS Größe"), {"größe"}, {"Größe"}},
        // raw column names of the suite and the previews' short aliases get their German caption
        {QStringLiteral("SELECT  ps.Ps_Id AS Id,ps.ManNr,ps.Geburtsdatum, ps.Mit_Id, ps.ZustKanzlei_Id FROM v"),
         {"id", "mannr", "geburtsdatum", "mit_id", "zustkanzlei_id"},
         {"Id", "Mandanten-Nr.", "Geburtsdatum", "Mitarbeiter-Id", "Zust. Kanzlei-Id"}},
        {QStringLiteral("SELECT plAuftragID, plMandantNr AS ManNr FROM v"),
         {"plAuftragID", "ManNr"},
         {"Auftrags-Id", "Mandanten-Nr."}}, // as SQL Server names them
        {QStringLiteral("SELECT * FROM dbo.V_QVR_System_Stammdaten_Kanzleien"),
         {"id", "nr", "kurzname", "strasse", "email", "bis"},
         {"Id", "Nr.", "Kurzname", "Straße", "E-Mail", "Bis"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BrowserHeaderNames::fromStatement(c.sql, c.columns), c.headers) << c.sql.toStdString();

    TestDatabase db;
    Grid g;
    g.load(QStringLiteral("SELECT * FROM dbo.V_QVR_System_Stammdaten_Kanzleien"));
    EXPECT_EQ(g.rows(),
              db.scalar(QStringLiteral("SELECT count(*) FROM dbo.V_QVR_System_Stammdaten_Kanzleien")).toInt());
    g.load(QStringLiteral("SELECT Ps_Nr AS KanzNr, Ps_KurzName AS Kanzlei FROM dbo.Person_v4"));
    EXPECT_EQ(g.grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Kanzlei-Nr."));
    EXPECT_EQ(g.grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Kanzlei"));
}

// The order card shows its amounts through the same function.
TEST(GridBrowser, ShowsNumbersAndDatesAsAnOfficeReadsThem)
{
    struct Case {
        QVariant value;
        QString text;
    };
    const QList<Case> cases = {
        {QVariant(250.0), "250,00"},
        {QVariant(1234.5), "1.234,50"},
        {QVariant(2.125), "2,125"},
        {QVariant(-0.5), "-0,50"},
        {QVariant(10101), "10101"},
        {QVariant(qint64(913576)), "913576"},
        {QVariant(QDate(2024, 5, 1)), "01.05.2024"},
        {QVariant(true), "Ja"},
        {QVariant(QMetaType::fromType<double>()), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BrowserModel::displayText(c.value), c.text) << c.value.toString().toStdString();
}

} // namespace
