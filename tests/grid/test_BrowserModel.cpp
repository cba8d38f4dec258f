#include "db/QueryStream.h"
#include "grid/BrowserModel.h"
#include "support/GridReading.h"
#include "support/TestDatabase.h"

#include <QAbstractItemModelTester>
#include <QDate>
#include <QDir>
#include <gtest/gtest.h>

namespace {

// A statement's result in the grid's model, read through a query stream as the grid reads it.
struct Result {
    QueryStream stream;
    BrowserModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QueryStream::FirstBatch first;
    void load(const QString &sql, int firstRows = 200)
    {
        first = stream.start(sql, firstRows);
        model.setResult(&stream, first.columns, first);
    }
};

// Memory stays bounded: only a few pages of rows stay in memory, the others are read back by
// their position from the sealed temporary file, which is not to be found in the directory.
TEST(BrowserModel, KeepsOnlyAWindowOfRowsAndReadsTheRestBackByPosition)
{
    TestDatabase db;
    Result res;
    BrowserModel *m = &res.model;
    m->store().setCachedPages(3);
    res.load(QStringLiteral("SELECT g AS Nr, 'Zeile ' || g AS Text, g * 0.5 AS Haelfte, "
                            "CASE WHEN g % 3 = 0 THEN NULL ELSE DATE '2024-01-01' + g END AS Tag "
                            "FROM generate_series(1, 12345) g"));
    readAll(m);
    ASSERT_EQ(m->rowCount(), 12345);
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

// The model ignores rows that carry another generation (a batch of an earlier statement).
TEST(BrowserModel, DropsTheRowsOfAnotherGeneration)
{
    TestDatabase db;
    Result res;
    res.load(QStringLiteral("SELECT g FROM generate_series(1, 300) g"), 100);
    Q_EMIT res.stream.rowsArrived(res.first.generation + 1, {QueryRow{QVariant(-1)}}, true);
    EXPECT_EQ(res.model.rowCount(), 100);
    EXPECT_FALSE(res.model.isFinished());
    res.model.clear();
    Q_EMIT res.stream.rowsArrived(res.first.generation, {QueryRow{QVariant(-1)}}, true);
    EXPECT_EQ(res.model.rowCount(), 0);
}

// The order card shows its amounts through the same function.
TEST(BrowserModel, ShowsNumbersAndDatesAsAnOfficeReadsThem)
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
