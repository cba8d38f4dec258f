#include "db/SqlRewrite.h"

#include <gtest/gtest.h>

namespace {

TEST(SqlRewrite, FindsTheStatementsOwnOrderOnlyAtItsTopLevel)
{
    struct Case {
        QString sql, body, order;
    };
    const QList<Case> cases = {
        {"SELECT a FROM t ORDER BY a, b DESC", "SELECT a FROM t", "a, b DESC"},
        {"SELECT a FROM t order by ManNr, AufNr, AngNr,AufJahr  ", "SELECT a FROM t", "ManNr, AufNr, AngNr,AufJahr"},
        {"SELECT * FROM dbo.V_QVR_System_Stammdaten_Kanzleien", "SELECT * FROM dbo.V_QVR_System_Stammdaten_Kanzleien",
         ""},
        // inside a literal, a quoted name, a comment or a sub-select it is no order of the statement
        {"SELECT 'x ORDER BY y' AS s FROM t", "SELECT 'x ORDER BY y' AS s FROM t", ""},
        {"SELECT [ORDER BY] FROM t -- ORDER BY a\n", "SELECT [ORDER BY] FROM t -- ORDER BY a", ""},
        {"SELECT a FROM t WHERE a IN (SELECT TOP 3 b FROM u ORDER BY b) ORDER BY 1;",
         "SELECT a FROM t WHERE a IN (SELECT TOP 3 b FROM u ORDER BY b)", "1"},
    };
    for (const Case &c : cases) {
        const auto split = SqlRewrite::splitOrderBy(c.sql);
        EXPECT_EQ(split.body, c.body) << c.sql.toStdString();
        EXPECT_EQ(split.orderList, c.order) << c.sql.toStdString();
    }
}

TEST(SqlRewrite, OrdersByTheColumnsPositionAndKeepsTheOwnOrderForTies)
{
    const QString sql = "SELECT da.idDA AS Id, Man.Ps_Nr AS ManNr, aart.AufArt_Nr AS AufArtNr, "
                        "ISNULL(mit.Ps_Nr , 0) AS [Zust Nr], ps.Geburtsdatum, x.y z "
                        "FROM t WHERE a = 'b, c' ORDER BY Man.Ps_Nr, aart.AufArt_Nr DESC, da.diLfdNr";
    const QStringList columns{"id", "mannr", "aufartnr", "Zust Nr", "geburtsdatum", "z"};
    const QString body = "SELECT da.idDA AS Id, Man.Ps_Nr AS ManNr, aart.AufArt_Nr AS AufArtNr, "
                         "ISNULL(mit.Ps_Nr , 0) AS [Zust Nr], ps.Geburtsdatum, x.y z "
                         "FROM t WHERE a = 'b, c'";
    struct Case {
        int column;
        bool desc;
        QString order;
    };
    const QList<Case> cases = {
        {0, false, "1, Man.Ps_Nr, aart.AufArt_Nr DESC, da.diLfdNr"},
        // the column's own expression leaves the statement's order (SQL Server refuses it twice)
        {1, true, "2 DESC, aart.AufArt_Nr DESC, da.diLfdNr"},
        {2, false, "3, Man.Ps_Nr, da.diLfdNr"},
        {3, false, "4, Man.Ps_Nr, aart.AufArt_Nr DESC, da.diLfdNr"},
        {4, true, "5 DESC, Man.Ps_Nr, aart.AufArt_Nr DESC, da.diLfdNr"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SqlRewrite::orderedByColumn(sql, c.column, c.desc, columns), body + " ORDER BY " + c.order)
            << c.column;
    // by alias, by the result's name, by position
    EXPECT_EQ(SqlRewrite::orderedByColumn("SELECT a.b AS ManNr, c FROM t order by mannr, 2", 0, false, {"mannr", "c"}),
              "SELECT a.b AS ManNr, c FROM t ORDER BY 1, 2");
    EXPECT_EQ(SqlRewrite::orderedByColumn("SELECT a.b AS ManNr, c FROM t order by mannr, 2", 1, false, {"mannr", "c"}),
              "SELECT a.b AS ManNr, c FROM t ORDER BY 2, mannr");
    EXPECT_EQ(SqlRewrite::orderedByColumn("SELECT * FROM v", 2, true, {"id", "nr", "name"}),
              "SELECT * FROM v ORDER BY 3 DESC");
}

TEST(SqlRewrite, CountsTheStatementWithoutItsOrder)
{
    EXPECT_EQ(SqlRewrite::counting("SELECT a AS x FROM t WHERE s = ' ORDER BY ' ORDER BY a"),
              "SELECT COUNT(*) FROM (SELECT a AS x FROM t WHERE s = ' ORDER BY ') AS vk_anzahl");
    EXPECT_EQ(SqlRewrite::counting("SELECT * FROM dbo.V_QVR_System_Stammdaten_Kanzleien"),
              "SELECT COUNT(*) FROM (SELECT * FROM dbo.V_QVR_System_Stammdaten_Kanzleien) AS vk_anzahl");
}

} // namespace
