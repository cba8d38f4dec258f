/*
 * Checks the SQL texts that ChangeoverStatements builds for categories 0 to 6, first as text and
 * then by running them. input() lays a case's values over seedInput(), and statementsOf() turns a
 * category and that input into a list of texts on which the tests work. The table kTexts fixes the
 * exact wording for chosen inputs, and two tests fix that a malformed client list or year ends in
 * a VbError. The last test gathers the distinct texts of many inputs in a set and executes each on
 * one connection, which has to be closed after its handles are gone.
 */
#include "ChangeoverHarness.h"
#include "changeover/ChangeoverStatements.h"
#include "changeover/RunCounts.h"
#include "db/DbConnection.h"
#include "suite/SelectionRules.h"
#include "support/TestDatabase.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace S = ChangeoverStatements;

namespace {

// Overwrites only what the cases vary; the offices stay as seedInput() sets them, 1 as source and
// 2 as target in the expected texts. The two bool flags stand side by side, so swapping them
// compiles and silently asks for other conditions. The boxes are int because a box has three
// states, with 2 for greyed. The year is a QVariant so that a number, 0, null and a text can all
// be passed on.
SelectionInput input(const char *ids, bool papierkorb, bool mandantBis, QVariant jahr = 2000, int vp = 0, int sa = 0,
                     int ohne = 0, int nie = 0)
{
    SelectionInput in = seedInput();
    // The list as the run journal keeps it: its text goes through the same rule as a journal's
    // Auswahl, so a text that is no id list is refused here.
    in.malManIds = SelectionRules::idsFromText(QString::fromLatin1(ids), QStringLiteral("ChangeoverStatements"));
    // True widens the client subselect from Akt_Papierkorb = 0 to 0 or 1. A given id list replaces
    // that subselect, and the flag then has no effect on the text.
    in.mbPapierkorb = papierkorb;
    // True drops the Ps_Bis is null condition, so clients with an end date are included too.
    in.mbMandantBis = mandantBis;
    // Shows up only in the texts of categories 3 and 5: 2000 adds dlJahr >= 2000, while 0, null
    // and -5 add nothing.
    in.jahr = jahr;
    // Category 2 reads this box and category 4 the next one. At 0 the text keeps ddtStop IS NULL;
    // any other value used in the table drops it and so takes in ended standing orders.
    in.chkInklbeendVP = vp;
    in.chkInklBeendSA = sa;
    // Both remaining boxes act on category 5 alone, each lifting its own condition: this one
    // diBerechArt > 0, the next diZustand <> 60. Auftrage_IdsNegativeYear passes 0 and 2, so its
    // text keeps the first and loses the second.
    in.chkInklOhneBerechnung = ohne;
    in.chkInklNieFakturiert = nie;
    return in;
}

// The statements a category builds, in the order the step uses them.
QStringList statementsOf(int category, const SelectionInput &in)
{
    // The builders return structs with different members; flattening them lets the tests compare
    // by index. The order is therefore part of the contract with kTexts: changing it here means
    // reordering the expected texts as well.
    switch (category) {
    case 0: {
        auto s = S::mandanten(in);
        return {s.update, s.query};
    }
    case 1: {
        // The one category with three texts: besides the update, one query collects order ids and
        // the other standing order ids.
        auto s = S::aufArtZust(in);
        return {s.update, s.orderQuery, s.standingOrderQuery};
    }
    case 2: {
        auto s = S::vorschusspauschale(in);
        return {s.update, s.query};
    }
    case 3: {
        // The query is narrower than the update: it joins the standing orders and keeps only
        // orders without one (da.idDA null or 0). An order that belongs to a standing order is
        // moved by the update but not returned by the query.
        auto s = S::faktNichtVerrechneteVorschuesse(in);
        return {s.update, s.query};
    }
    case 4: {
        // The counterpart of category 2 on the same tables: diAbrechArt <> 7 here, = 7 there.
        auto s = S::serienAuftrage(in);
        return {s.update, s.query};
    }
    case 5: {
        // Requires flRechnung IS NULL where category 3 requires it not null, so no order can match
        // both updates at the same time.
        auto s = S::auftrage(in);
        return {s.update, s.query};
    }
    case 6: {
        // Both texts are updates; this category has no collecting query. The second one clears
        // Ps_Id_Gueltig for the source office, Ps_Id = 1.
        auto s = S::kunden(in);
        return {s.kunden, s.bankkontoMandat};
    }
    }
    // Reached for a category outside 0 to 6. The empty list then fails the size check of a table
    // case that expects texts.
    return {};
}

// One row of the table. The name becomes part of the test name, so it must be unique and hold only
// letters, digits and underscores.
struct TextCase {
    const char *name;
    int category;
    // Filled while kTexts is initialised, before main runs. An id list that input() refuses would
    // throw there and end the program before a single test starts.
    SelectionInput in;
    // May be shorter than what the builder returns: AufArtZust_BothFlags lists only the update,
    // although category 1 yields three texts.
    std::vector<const char *> expected;
};

// clang-format off
const TextCase kTexts[] = {
    {"Mandanten_NoFlags", 0, input("", false, false),
     {"Update Person_v4 SET flZustKanzlei = 2 WHERE  flZustKanzlei = 1 AND Ps_Bis is null AND ps_id IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0)",
      "SELECT Ps_Nr FROM dbo.Person_v4 WHERE  flZustKanzlei = 1 AND Ps_Bis is null AND ps_id IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0)"}},
    {"Mandanten_BothFlags", 0, input("", true, true),
     {"Update Person_v4 SET flZustKanzlei = 2 WHERE  flZustKanzlei = 1 AND ps_id IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1)",
      "SELECT Ps_Nr FROM dbo.Person_v4 WHERE  flZustKanzlei = 1 AND ps_id IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1)"}},
    {"Mandanten_IdsIgnoreFlags", 0, input("101,105", true, false),
     {"Update Person_v4 SET flZustKanzlei = 2 WHERE  flZustKanzlei = 1 AND ps_id in (101,105)",
      "SELECT Ps_Nr FROM dbo.Person_v4 WHERE  flZustKanzlei = 1 AND ps_id in (101,105)"}},
    {"AufArtZust_NoFlags", 1, input("", false, false),
     {"Update tmanaufartkanzmit set flkanz = 2 WHERE tManAufartKanzMit.flkanz = 1 AND tmanaufartkanzmit.flman in (select ps_id from tmanaufartkanzmit INNER JOIN Person_v4 man ON tmanaufartkanzmit.flman = man.Ps_Id WHERE 1=1  AND man.Ps_Bis is null  AND man.ps_id IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0))",
      "SELECT ta.idAuftrag FROM dbo.tManAufartKanzMit INNER JOIN dbo.AuftragsArt_v4 AS aav ON aav.AufArt_Id = tManAufartKanzMit.flAufArt INNER JOIN dbo.tAuftrag AS ta ON ta.flMandant = flMan AND ta.dlAuftragArtNr = aav.AufArt_Nr WHERE tManAufartKanzMit.flkanz = 1 AND tmanaufartkanzmit.flman in (select ps_id from tmanaufartkanzmit INNER JOIN Person_v4 man ON tmanaufartkanzmit.flman = man.Ps_Id WHERE 1=1  AND man.Ps_Bis is null  AND man.ps_id IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0))",
      "SELECT da.idDA FROM tManAufartKanzMit INNER JOIN dbo.AuftragsArt_v4 AS aav ON aav.AufArt_Id = tManAufartKanzMit.flAufArt CROSS APPLY (SELECT tda.idDA FROM dbo.tDauerAuftrag AS tda INNER JOIN dbo.Angelegenheit_v4 AS av ON av.Ang_Id = tda.flAng where tda.flMan = tManAufartKanzMit.flMan and av.AufArt_Id = tManAufartKanzMit.flAufArt) da WHERE tManAufartKanzMit.flkanz = 1 AND tmanaufartkanzmit.flman in (select ps_id from tmanaufartkanzmit INNER JOIN Person_v4 man ON tmanaufartkanzmit.flman = man.Ps_Id WHERE 1=1  AND man.Ps_Bis is null  AND man.ps_id IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0))"}},
    {"AufArtZust_BothFlags", 1, input("", true, true),
     {"Update tmanaufartkanzmit set flkanz = 2 WHERE tManAufartKanzMit.flkanz = 1 AND tmanaufartkanzmit.flman in (select ps_id from tmanaufartkanzmit INNER JOIN Person_v4 man ON tmanaufartkanzmit.flman = man.Ps_Id WHERE 1=1  AND man.ps_id IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1))"}},
    {"AufArtZust_IdsCloseBothBrackets", 1, input("102", false, false),
     {"Update tmanaufartkanzmit set flkanz = 2 WHERE tManAufartKanzMit.flkanz = 1 AND tmanaufartkanzmit.flman in (select ps_id from tmanaufartkanzmit INNER JOIN Person_v4 man ON tmanaufartkanzmit.flman = man.Ps_Id WHERE 1=1  AND man.ps_id in (102))"}},
    {"Vorschusspauschale_NoFlagsBoxClear", 2, input("", false, false),
     {"UPDATE tdauerauftrag SET flKanz = 2 FROM tDauerAuftrag INNER JOIN dbo.tDauerAuftragTeil ON tDauerAuftragTeil.flDA = tDauerAuftrag.idDA WHERE tDauerAuftragTeil.diAbrechArt = 7 AND flKanz = 1 AND ddtStop IS NULL  AND tDauerAuftrag.flMan IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0  AND Person_v4.Ps_Bis is null)",
      "SELECT idDA FROM tDauerAuftrag INNER JOIN dbo.tDauerAuftragTeil ON tDauerAuftragTeil.flDA = tDauerAuftrag.idDA WHERE tDauerAuftragTeil.diAbrechArt = 7 AND flKanz = 1 AND ddtStop IS NULL  AND tDauerAuftrag.flMan IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0  AND Person_v4.Ps_Bis is null)"}},
    // Greyed (2) counts as ticked; the bin test is bracketed before the end-date test.
    {"Vorschusspauschale_BinBoxGreyed", 2, input("", true, false, 2000, 2),
     {"UPDATE tdauerauftrag SET flKanz = 2 FROM tDauerAuftrag INNER JOIN dbo.tDauerAuftragTeil ON tDauerAuftragTeil.flDA = tDauerAuftrag.idDA WHERE tDauerAuftragTeil.diAbrechArt = 7 AND flKanz = 1 AND tDauerAuftrag.flMan IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE (akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1)  AND Person_v4.Ps_Bis is null)"}},
    // The other step's box plays no part.
    {"SerienAuftrage_Ids", 4, input("101,102", true, true, 2000, 1, 0),
     {"UPDATE tdauerauftrag SET flKanz = 2 FROM tDauerAuftrag INNER JOIN dbo.tDauerAuftragTeil ON tDauerAuftragTeil.flDA = tDauerAuftrag.idDA WHERE tDauerAuftragTeil.diAbrechArt <> 7 AND flKanz = 1 AND ddtStop IS NULL  AND tDauerAuftrag.flMan in (101,102)",
      "SELECT idDA FROM tDauerAuftrag INNER JOIN dbo.tDauerAuftragTeil ON tDauerAuftragTeil.flDA = tDauerAuftrag.idDA WHERE tDauerAuftragTeil.diAbrechArt <> 7 AND flKanz = 1 AND ddtStop IS NULL  AND tDauerAuftrag.flMan in (101,102)"}},
    {"SerienAuftrage_BothFlagsBoxTicked", 4, input("", true, true, 2000, 0, 1),
     {"UPDATE tdauerauftrag SET flKanz = 2 FROM tDauerAuftrag INNER JOIN dbo.tDauerAuftragTeil ON tDauerAuftragTeil.flDA = tDauerAuftrag.idDA WHERE tDauerAuftragTeil.diAbrechArt <> 7 AND flKanz = 1 AND tDauerAuftrag.flMan IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE (akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1) )"}},
    {"FaktNichtVerrechnet_Year2000", 3, input("", false, false),
     {"UPDATE tAuftrag SET flKanzlei = 2 WHERE flRechnung is not null and diberechart %10 = 7 and diZustand = 50 AND flKanzlei = 1 AND tAuftrag.dlJahr >= 2000 AND flMandant IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0  AND Person_v4.Ps_Bis is null)",
      "SELECT idAuftrag FROM dbo.tAuftrag LEFT OUTER JOIN dbo.tDauerAuftrag da ON da.flAng = tAuftrag.dlAngelegenheit AND da.flMan = tAuftrag.flMandant AND da.diLfdNr = tAuftrag.dlObjektNr WHERE flRechnung is not null and diberechart %10 = 7 and diZustand = 50 AND flKanzlei = 1 AND tAuftrag.dlJahr >= 2000 AND flMandant IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0  AND Person_v4.Ps_Bis is null) AND (da.idDA IS NULL OR da.idDA = 0)"}},
    // Ignores the two order boxes; year 0 adds no condition.
    {"FaktNichtVerrechnet_IdsYear0", 3, input("104", true, true, 0, 0, 0, 0, 0),
     {"UPDATE tAuftrag SET flKanzlei = 2 WHERE flRechnung is not null and diberechart %10 = 7 and diZustand = 50 AND flKanzlei = 1 AND flMandant in (104)",
      "SELECT idAuftrag FROM dbo.tAuftrag LEFT OUTER JOIN dbo.tDauerAuftrag da ON da.flAng = tAuftrag.dlAngelegenheit AND da.flMan = tAuftrag.flMandant AND da.diLfdNr = tAuftrag.dlObjektNr WHERE flRechnung is not null and diberechart %10 = 7 and diZustand = 50 AND flKanzlei = 1 AND flMandant in (104) AND (da.idDA IS NULL OR da.idDA = 0)"}},
    {"Auftrage_BoxesClear", 5, input("", false, false),
     {"UPDATE tAuftrag SET flKanzlei = 2 WHERE flRechnung IS NULL AND flKanzlei = 1 AND tAuftrag.diBerechArt > 0  AND tAuftrag.diZustand <> 60  AND tAuftrag.dlJahr >= 2000 AND flMandant IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0  AND Person_v4.Ps_Bis is null)",
      "SELECT idAuftrag FROM dbo.tAuftrag LEFT OUTER JOIN dbo.tDauerAuftrag da ON da.flAng = tAuftrag.dlAngelegenheit AND da.flMan = tAuftrag.flMandant AND da.diLfdNr = tAuftrag.dlObjektNr WHERE flRechnung IS NULL AND flKanzlei = 1 AND tAuftrag.diBerechArt > 0  AND tAuftrag.diZustand <> 60  AND tAuftrag.dlJahr >= 2000 AND flMandant IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE akten.Akt_Papierkorb = 0  AND Person_v4.Ps_Bis is null) AND (da.idDA IS NULL OR da.idDA = 0)"}},
    {"Auftrage_BoxesTickedNoYear", 5, input("", true, true, QVariant(), 0, 0, 1, 1),
     {"UPDATE tAuftrag SET flKanzlei = 2 WHERE flRechnung IS NULL AND flKanzlei = 1 AND flMandant IN (SELECT Person_v4.Ps_Id FROM Person_v4 INNER JOIN Akten ON Person_v4.Ps_Id = Akten.Ps_Id WHERE (akten.Akt_Papierkorb = 0 or akten.Akt_Papierkorb = 1) )"}},
    {"Auftrage_IdsNegativeYear", 5, input("105,106", false, false, -5, 0, 0, 0, 2),
     {"UPDATE tAuftrag SET flKanzlei = 2 WHERE flRechnung IS NULL AND flKanzlei = 1 AND tAuftrag.diBerechArt > 0  AND flMandant in (105,106)"}},
    {"Kunden_IgnoresSelection", 6, input("101", true, true),
     {"Update kunden_v4 set ps_id_mandant = 2 where ps_id_mandant = 1",
      "UPDATE dbo.REt_BankkontoMandat SET Ps_Id_Gueltig = NULL WHERE Ps_Id = 1"}},
};
// clang-format on

class StatementTexts : public ::testing::TestWithParam<TextCase> {};

// Compares character by character, blanks included. The double spaces in the table come from
// joined fragments and must stay as they are.
TEST_P(StatementTexts, AreTheFragmentsJoinedExactly)
{
    const TextCase &c = GetParam();
    const QStringList got = statementsOf(c.category, c.in);
    // Has to be fatal, because got.at() below would run past the end of a shorter list. The cast
    // avoids comparing signed with unsigned.
    ASSERT_GE(got.size(), qsizetype(c.expected.size()));
    // Runs over the expected texts only, so further texts from the builder go unchecked here.
    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ(got.at(qsizetype(i)).toStdString(), std::string(c.expected[i])) << "statement " << i;
}

// Naming each case after its row keeps test names stable when rows are inserted; the default would
// be the index. The prefix makes the suite Changeover/StatementTexts, apart from the plain
// StatementTexts suite below, which GoogleTest requires because the two use different fixture
// classes.
INSTANTIATE_TEST_SUITE_P(Changeover, StatementTexts, ::testing::ValuesIn(kTexts),
                         [](const auto &info) { return std::string(info.param.name); });

// Uses try and catch instead of EXPECT_THROW because the error's number and description are
// checked too.
TEST(StatementTexts, RefuseAClientListThatIsNoIdList)
{
    // Each text breaks the form in its own way: foreign text after an id, a blank after the comma,
    // a stray bracket, an empty element, a lone comma, letters.
    for (const char *bad : {"101; DELETE FROM Person_v4", "101, 102", "101)", "1,,2", ",", "abc"}) {
        for (int category = 0; category <= 5; ++category) {
            try {
                // The list is parsed while the argument is being built, so the refusal comes from
                // input(), before statementsOf() is entered.
                statementsOf(category, input(bad, false, false));
                ADD_FAILURE() << "category " << category << " took " << bad;
            } catch (const VbError &e) {
                // Any exception other than VbError passes this handler by and ends the whole test
                // as failed.
                EXPECT_EQ(e.number(), ErrNo::TypeMismatch);
                EXPECT_TRUE(e.description().startsWith("Die Mandantenauswahl ist keine Liste von Mandanten-Ids"));
            }
        }
    }
    // The accepted forms: a single id needs no comma, and 7 after 102 shows that the ids need not
    // be sorted.
    EXPECT_TRUE(SelectionRules::isIdList(""));
    EXPECT_TRUE(SelectionRules::isIdList("7"));
    EXPECT_TRUE(SelectionRules::isIdList("101,102,7"));
}

// Unlike the id list, the year is only stored by input(); the refusal comes from the builders that
// put it into a condition, categories 3 and 5. A null year is not refused, as
// Auftrage_BoxesTickedNoYear shows.
TEST(StatementTexts, RefuseAYearThatIsNoNumber)
{
    EXPECT_THROW(S::auftrage(input("", false, false, QStringLiteral("zwei"))), VbError);
    EXPECT_THROW(S::faktNichtVerrechneteVorschuesse(input("", false, false, QStringLiteral("zwei"))), VbError);
}

// Every statement the steps can build runs on the local database, for every combination of
// selection, flags and option boxes (one connection, each distinct text once).
TEST(StatementTexts, EveryCombinationRunsOnTheLocalDatabase)
{
    // Not used by name again, but it lives to the end of the test and so outlasts the connection
    // opened below.
    TestDatabase db;
    // The loops make 2 x 4 x 3 x 3 = 72 inputs for each of 7 categories, and many give equal
    // texts: category 6 ignores the selection and adds the same two each time. The set has no
    // fixed order, so updates and queries run in any sequence, and only their execution can be
    // checked, not the rows they touch.
    QSet<QString> texts;
    for (const char *ids : {"", "101,105"})
        for (int flags = 0; flags < 4; ++flags)
            for (int boxes = 0; boxes < 3; ++boxes)
                for (const QVariant &year : {QVariant(2000), QVariant(0), QVariant()})
                    for (int category = 0; category <= 6; ++category) {
                        // Bit 0 of flags is the bin and bit 1 the end date, so flags = 2 gives
                        // false and true. All four boxes share one value per pass: 0, 1 or 2.
                        const SelectionInput in = input(ids, flags & 1, flags & 2, year, boxes, boxes, boxes, boxes);
                        for (const QString &t : statementsOf(category, in))
                            texts.insert(t);
                        // The counts of the rows a preview does not show, for the question.
                        for (const RunCounts::HiddenStatement &h : RunCounts::hiddenStatements(category, in))
                            texts.insert(h.statement);
                    }
    // Without a lower bound, loops that gathered next to nothing would let the execution below
    // pass almost unexercised.
    EXPECT_GT(texts.size(), 100);
    // The lambda confines the QSqlDatabase handle, so only the connection's name gets out.
    const QString name = [&] {
        QSqlDatabase c = DbConnection::openDefault(QStringLiteral("StatementTexts"));
        return c.connectionName();
    }();
    {
        // Passing false keeps Qt from opening the connection by itself. The surrounding block
        // destroys this handle and the queries before close(), since Qt expects none of them to be
        // left when a connection is removed.
        QSqlDatabase c = QSqlDatabase::database(name, false);
        for (const QString &t : texts) {
            // A fresh query per text, so no result set is still open when the next statement runs.
            QSqlQuery q = DbConnection::query(c);
            // The text is adapted to the connection just before it runs, whereas kTexts holds the
            // texts as built. EXPECT lets the remaining statements run after a failure, so one
            // pass reports every failing text with its database error.
            EXPECT_TRUE(q.exec(DbConnection::adapt(c, t))) << q.lastError().text().toStdString() << "\n"
                                                           << t.toStdString();
        }
    }
    DbConnection::close(name);
}

} // namespace
