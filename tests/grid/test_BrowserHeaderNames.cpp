#include "grid/BrowserHeaderNames.h"

#include <QList>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(BrowserHeaderNames, ShowTheSpellingOfTheStatement)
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
}

} // namespace
