#include "db/DatabaseCommand.h"
#include "db/SqlDialect.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

struct DialectCase {
    const char *name;
    const char *tsql;
    const char *postgres;
};

const DialectCase kCases[] = {
    {"plain select untouched", "SELECT * FROM dbo.V_QVR_System_Stammdaten_Kanzleien",
     "SELECT * FROM dbo.V_QVR_System_Stammdaten_Kanzleien"},
    {"bracketed names", "SELECT Id,[z.Hd. von],[Letzte Änderung] FROM  V_TLX_Kundenliste ",
     "SELECT Id,\"z.Hd. von\",\"Letzte Änderung\" FROM  V_TLX_Kundenliste "},
    {"bracket with escaped bracket and quote", "SELECT [a]]b\"c]", "SELECT \"a]b\"\"c\""},
    {"isnull", "ISNULL(mit.Ps_Nr , 0) AS ZustMitarbeiterNr", "COALESCE(mit.Ps_Nr , 0) AS ZustMitarbeiterNr"},
    {"isnull lower case with blank", "isnull (a, b)", "COALESCE (a, b)"},
    {"is null stays", "WHERE man.Ps_Bis is null AND x IS NULL", "WHERE man.Ps_Bis is null AND x IS NULL"},
    {"isnull as part of a longer name stays", "SELECT ISNULLX(a), MYISNULL(b)", "SELECT ISNULLX(a), MYISNULL(b)"},
    {"convert with nested isnull", "CONVERT(varchar(50), ISNULL(mit.Ps_Kurzname, '')) AS ZustMitarbeiter",
     "CAST(COALESCE(mit.Ps_Kurzname, '') AS varchar(50)) AS ZustMitarbeiter"},
    {"convert with style drops the style", "CONVERT(varchar(10), d, 104)", "CAST(d AS varchar(10))"},
    {"nested convert", "CONVERT(int, CONVERT(varchar(5), x))", "CAST(CAST(x AS varchar(5)) AS int)"},
    {"cross apply", "SELECT da.idDA FROM t CROSS APPLY (SELECT 1 AS idDA) da",
     "SELECT da.idDA FROM t CROSS JOIN LATERAL (SELECT 1 AS idDA) da"},
    {"literals are never touched", "SELECT '[x] ISNULL(a,b) CONVERT(int, 1) CROSS APPLY', 'it''s [y]' FROM t",
     "SELECT '[x] ISNULL(a,b) CONVERT(int, 1) CROSS APPLY', 'it''s [y]' FROM t"},
    {"quoted names are never touched", "SELECT \"ISNULL\", \"[a]\" FROM t", "SELECT \"ISNULL\", \"[a]\" FROM t"},
    {"comments are never touched", "SELECT 1 -- ISNULL([a])\n/* CROSS APPLY */",
     "SELECT 1 -- ISNULL([a])\n/* CROSS APPLY */"},
    {"update from that names the target again",
     "UPDATE tdauerauftrag SET flKanz = 2 FROM tDauerAuftrag INNER JOIN dbo.tDauerAuftragTeil ON "
     "tDauerAuftragTeil.flDA = tDauerAuftrag.idDA WHERE tDauerAuftragTeil.diAbrechArt = 7 AND flKanz = 1",
     "UPDATE tdauerauftrag SET flKanz = 2 WHERE ctid IN (SELECT tDauerAuftrag.ctid FROM tDauerAuftrag INNER JOIN "
     "dbo.tDauerAuftragTeil ON tDauerAuftragTeil.flDA = tDauerAuftrag.idDA WHERE tDauerAuftragTeil.diAbrechArt = 7 "
     "AND flKanz = 1)"},
    {"update from with an alias of the target",
     "UPDATE dbo.t SET x = 1 FROM dbo.t AS a JOIN u ON u.id = a.id WHERE u.y = 2",
     "UPDATE dbo.t SET x = 1 WHERE ctid IN (SELECT a.ctid FROM dbo.t AS a JOIN u ON u.id = a.id WHERE u.y = 2)"},
    {"update from without where", "UPDATE t SET x = 1 FROM t JOIN u ON u.id = t.id",
     "UPDATE t SET x = 1 WHERE ctid IN (SELECT t.ctid FROM t JOIN u ON u.id = t.id)"},
    {"update whose from does not name the target stays", "UPDATE t SET x = 1 FROM u WHERE u.id = t.id",
     "UPDATE t SET x = 1 FROM u WHERE u.id = t.id"},
    {"update with a sub-select in where stays",
     "UPDATE tAuftrag SET flKanzlei = 2 WHERE flKanzlei = 1 AND flMandant IN (SELECT Ps_Id FROM Person_v4 WHERE x = 1 )",
     "UPDATE tAuftrag SET flKanzlei = 2 WHERE flKanzlei = 1 AND flMandant IN (SELECT Ps_Id FROM Person_v4 WHERE x = 1 )"},
    {"from inside a sub-select of set is no update-from", "UPDATE t SET x = (SELECT max(y) FROM t) WHERE z = 1",
     "UPDATE t SET x = (SELECT max(y) FROM t) WHERE z = 1"},
    {"two statements", "UPDATE t SET x = 1 FROM t JOIN u ON u.id = t.id; SELECT [a] FROM t",
     "UPDATE t SET x = 1 WHERE ctid IN (SELECT t.ctid FROM t JOIN u ON u.id = t.id); SELECT \"a\" FROM t"},
    {"unterminated literal stays", "SELECT 'abc [x]", "SELECT 'abc [x]"},
};

class DialectTable : public ::testing::TestWithParam<DialectCase> {};

TEST_P(DialectTable, RewritesExactly)
{
    const DialectCase &c = GetParam();
    EXPECT_EQ(SqlDialect::toPostgres(QString::fromUtf8(c.tsql)).toStdString(), std::string(c.postgres));
}

INSTANTIATE_TEST_SUITE_P(SqlDialect, DialectTable, ::testing::ValuesIn(kCases), [](const auto &info) {
    std::string n = info.param.name;
    for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

// On the database itself: the rewritten UPDATE ... FROM changes only the joined rows. Sent
// unchanged, PostgreSQL would join the table with a second instance of itself and change
// every row of it.
TEST(SqlDialectOnDatabase, UpdateFromChangesOnlyTheJoinedRows)
{
    TestDatabase db;
    db.exec("CREATE TABLE public.vk_da (idDA int PRIMARY KEY, flKanz int)");
    db.exec("CREATE TABLE public.vk_dat (idDAT int PRIMARY KEY, flDA int REFERENCES public.vk_da, diAbrechArt int)");
    db.exec("GRANT SELECT, UPDATE ON public.vk_da, public.vk_dat TO " + db.appRole());
    db.exec("INSERT INTO public.vk_da VALUES (1, 10), (2, 10), (3, 10), (4, 20)");
    db.exec("INSERT INTO public.vk_dat VALUES (1, 1, 7), (2, 1, 7), (3, 2, 1), (4, 4, 7)");

    DatabaseCommand cmd;
    cmd.Connect();
    const qint32 n =
        cmd.Execute("UPDATE vk_da SET flKanz = 30 FROM vk_da INNER JOIN vk_dat ON vk_dat.flDA = vk_da.idDA "
                    "WHERE vk_dat.diAbrechArt = 7 AND flKanz = 10");
    cmd.Disconnect();

    EXPECT_EQ(n, 1); // standing order 1 has two matching parts but is one row
    EXPECT_EQ(db.ints("SELECT idDA FROM public.vk_da WHERE flKanz = 30 ORDER BY 1"), QList<qint64>{1});
    EXPECT_EQ(db.ints("SELECT idDA FROM public.vk_da WHERE flKanz = 10 ORDER BY 1"), (QList<qint64>{2, 3}));
    EXPECT_EQ(db.ints("SELECT idDA FROM public.vk_da WHERE flKanz = 20 ORDER BY 1"), QList<qint64>{4});
}

TEST(SqlDialectOnDatabase, ConvertIsnullAndBracketsRunOnPostgres)
{
    TestDatabase db;
    db.exec("CREATE TABLE public.vk_k (id int, \"z.Hd. von\" text, kurz text)");
    db.exec("GRANT SELECT ON public.vk_k TO " + db.appRole());
    db.exec("INSERT INTO public.vk_k VALUES (1, 'Frau Ärger', NULL), (2, 'O''Neil', 'ON')");
    DatabaseCommand cmd;
    cmd.Connect();
    ASSERT_EQ(cmd.OpenResultSet("SELECT id, [z.Hd. von], CONVERT(varchar(50), ISNULL(kurz, '')) AS k FROM vk_k "
                                "CROSS APPLY (SELECT 1 AS one) x WHERE [z.Hd. von] = 'O''Neil'",
                                0, QString()),
              1);
    EXPECT_EQ(cmd.ReadLong("ID", 0), 2);
    cmd.Disconnect();
}

} // namespace
