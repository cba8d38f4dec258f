#include "support/TestDatabase.h"
#include "widgets/BrowserHeaderNames.h"
#include "widgets/BrowserLayoutStore.h"
#include "widgets/BrowserModel.h"
#include "widgets/ctlBrowser.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString Million =
    QStringLiteral("SELECT g AS Nr, 'Zeile ' || g AS ZeilenText FROM generate_series(1, 1000000) g");

bool waitFor(const std::function<bool()> &done, int ms = 15000) { return QTest::qWaitFor(done, ms); }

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

TEST(GridBrowser, ShowsTheFirstRowsOfAMillionAtOnceAndFetchesMoreWhenScrolled)
{
    TestDatabase db;
    Grid g;
    g.load(Million);
    EXPECT_EQ(g.rows(), ctlBrowser::FirstBatchSize);
    EXPECT_FALSE(g.grid.model()->isFinished());
    EXPECT_TRUE(g.grid.statusText().contains(QStringLiteral("weitere Zeilen"))) << g.grid.statusText().toStdString();

    g.grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.grid));
    QScrollBar *bar = g.grid.view()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitFor([&] { return g.rows() >= ctlBrowser::FirstBatchSize + BrowserModel::FetchBatchSize; }))
        << g.rows();
    EXPECT_EQ(g.grid.model()->index(g.rows() - 1, 0).data(Qt::EditRole).toInt(), g.rows());
    EXPECT_FALSE(g.grid.model()->isFinished());
}

TEST(GridBrowser, ReadsToTheEndAndCountsTheRows)
{
    TestDatabase db;
    Grid g;
    g.load(QStringLiteral("SELECT g AS Nr FROM generate_series(1, 900) g"));
    BrowserModel *m = g.grid.model();
    while (!m->isFinished()) {
        ASSERT_TRUE(waitFor([&] { return !m->isFetching(); }));
        m->fetchMore({});
    }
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

TEST(GridBrowser, SortsTheLoadedRowsAndSaysSo)
{
    TestDatabase db;
    Grid g;
    g.load(QStringLiteral("SELECT g AS Nr, (g * 7919) % 1000 AS Rest FROM generate_series(1, 20000) g"));
    ASSERT_FALSE(g.grid.model()->isFinished());
    g.grid.view()->sortByColumn(1, Qt::DescendingOrder);
    EXPECT_TRUE(g.grid.statusText().contains(QStringLiteral("sortiert sind nur die geladenen Zeilen")));
    const auto isSorted = [&] {
        for (int r = 1; r < g.rows(); ++r)
            if (g.grid.model()->index(r - 1, 1).data(Qt::EditRole).toInt()
                < g.grid.model()->index(r, 1).data(Qt::EditRole).toInt())
                return false;
        return true;
    };
    EXPECT_TRUE(isSorted());
    // Rows read later are sorted in.
    const int loaded = g.rows();
    g.grid.model()->fetchMore({}); // unless one is under way already
    ASSERT_TRUE(waitFor([&] { return g.rows() > loaded; }));
    EXPECT_TRUE(isSorted());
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
        {QStringLiteral("SELECT man.ps_id as Id, man.Ps_Nr AS ManNr FROM x"), {"id", "mannr"}, {"Id", "ManNr"}},
        {QStringLiteral("SELECT Id,Nummer,[z.Hd. von],[USt-IdNr] FROM V_TLX_Kundenliste"),
         {"id", "nummer", "z.Hd. von", "USt-IdNr"},
         {"Id", "Nummer", "z.Hd. von", "USt-IdNr"}},
        // a word inside a literal is not a spelling; the alias wins over an earlier word
        {QStringLiteral("SELECT 'AUFNR' AS x, a.aufnr AS AufNr FROM t"), {"x", "aufnr"}, {"x", "AufNr"}},
        {QStringLiteral("SELECT ps.Papierkorb, p.Ps_KurzName FROM v"),
         {"papierkorb", "ps_kurzname"},
         {"Papierkorb", "Ps_KurzName"}},
        {QStringLiteral("SELECT count(*) FROM t"), {"count"}, {"count"}},
        {QStringLiteral("SELECT 1 AS Größe"), {"größe"}, {"Größe"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BrowserHeaderNames::fromStatement(c.sql, c.columns), c.headers) << c.sql.toStdString();

    TestDatabase db;
    Grid g;
    g.load(QStringLiteral("SELECT * FROM dbo.V_QVR_System_Stammdaten_Kanzleien"));
    EXPECT_EQ(g.rows(),
              db.scalar(QStringLiteral("SELECT count(*) FROM dbo.V_QVR_System_Stammdaten_Kanzleien")).toInt());
    g.load(QStringLiteral("SELECT Ps_Nr AS KanzNr, Ps_KurzName AS Kanzlei FROM dbo.Person_v4"));
    EXPECT_EQ(g.grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("KanzNr"));
    EXPECT_EQ(g.grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Kanzlei"));
}

} // namespace
