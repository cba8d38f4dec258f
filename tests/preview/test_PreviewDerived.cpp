// The statements the grid derives from the previews (their count, and each preview ordered by
// each of its columns) run on the local database as the program's login, count exactly the
// preview's rows and order them as ORDER BY on that column does on the server.
#include "support/TestDatabase.h"

#include "db/DbConnection.h"
#include "db/SqlRewrite.h"
#include "preview/PreviewStatements.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

namespace PS = PreviewStatements;

struct Result {
    QStringList columns;
    QList<QVariantList> rows;
};

Result run(QSqlDatabase &db, const QString &tsql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    Result r;
    if (!q.exec(DbConnection::adapt(db, tsql))) {
        ADD_FAILURE() << q.lastError().text().toStdString() << "\n" << tsql.toStdString();
        return r;
    }
    for (int c = 0; c < q.record().count(); ++c)
        r.columns << q.record().fieldName(c);
    while (q.next()) {
        QVariantList row;
        for (int c = 0; c < r.columns.size(); ++c)
            row << q.value(c);
        r.rows << row;
    }
    return r;
}

QStringList asText(const QList<QVariantList> &rows)
{
    QStringList out;
    for (const QVariantList &r : rows) {
        QStringList cells;
        for (const QVariant &v : r)
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

TEST(PreviewDerived, CountAndEveryColumnsOrderRunAndMatchTheServer)
{
    TestDatabase tdb;
    QSqlDatabase db = DbConnection::openDefault(QStringLiteral("PreviewDerived"));
    const QString name = db.connectionName();
    SelectionInput in; // office 1, every client and option, every year: the most rows
    in.mlKanzleiVon = 1;
    in.mbPapierkorb = in.mbMandantBis = true;
    in.chkInklbeendVP = in.chkInklBeendSA = in.chkInklOhneBerechnung = in.chkInklNieFakturiert = 1;
    in.jahr = 0;
    QList<std::pair<QString, QString>> statements{{QStringLiteral("mShowKanzleien"), PS::mShowKanzleien()}};
    for (int c = 0; c < PS::CategoryCount; ++c)
        statements.append({PS::procName(c), PS::build(c, in)});

    for (const auto &[proc, sql] : statements) {
        SCOPED_TRACE(proc.toStdString());
        const Result plain = run(db, sql);
        ASSERT_FALSE(plain.rows.isEmpty());
        // SQL Server refuses a derived table (the count's) whose columns share a name.
        QStringList names = plain.columns;
        for (QString &n : names)
            n = n.toLower();
        names.removeDuplicates();
        EXPECT_EQ(names.size(), plain.columns.size()) << plain.columns.join(',').toStdString();
        const Result count = run(db, SqlRewrite::counting(sql));
        ASSERT_EQ(count.rows.size(), 1);
        EXPECT_EQ(count.rows.first().value(0).toLongLong(), plain.rows.size());

        QStringList all = asText(plain.rows);
        all.sort();
        for (int column = 0; column < plain.columns.size(); ++column) {
            for (const bool desc : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1 %2").arg(plain.columns.at(column)).arg(desc).toStdString());
                const Result sorted = run(db, SqlRewrite::orderedByColumn(sql, column, desc, plain.columns));
                QStringList same = asText(sorted.rows);
                same.sort();
                EXPECT_EQ(same, all); // the same rows
                // The column in the order the server gives ORDER BY on it.
                const QString quoted = QLatin1Char('"') + plain.columns.at(column) + QLatin1Char('"');
                const Result server =
                    run(db, QStringLiteral("SELECT x.") + quoted + QStringLiteral(" FROM (")
                                + SqlRewrite::splitOrderBy(sql).body + QStringLiteral(") x ORDER BY x.") + quoted
                                + (desc ? QStringLiteral(" DESC") : QString()));
                QList<QVariantList> column0;
                for (const QVariantList &r : sorted.rows)
                    column0 << QVariantList{r.value(column)};
                EXPECT_EQ(asText(column0), asText(server.rows));
            }
        }
    }
    db = QSqlDatabase();
    DbConnection::close(name);
}

} // namespace
