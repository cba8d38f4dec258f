#include "errors/VbError.h"
#include "suite/SelectionRules.h"

#include <gtest/gtest.h>

namespace {

// The one rule for the client-id list that previews and changeover share: what fGetManIds makes
// of the chosen clients, nothing else.
TEST(SelectionRules, IdListIsDecimalIdsJoinedByCommas)
{
    for (const char *good : {"", "7", "101,102,7", "0"})
        EXPECT_TRUE(SelectionRules::isIdList(QString::fromLatin1(good))) << good;
    for (const char *bad :
         {"-1", "101,-5", "101)", "101 ,102", "101,", ",101", "1; DROP TABLE Akten", "'", "1\n2", "+3"})
        EXPECT_FALSE(SelectionRules::isIdList(QString::fromLatin1(bad))) << bad;
    try {
        SelectionRules::checkedIdList(QStringLiteral("-1"), QStringLiteral("Quelle"));
        ADD_FAILURE() << "a negative id got through";
    } catch (const VbError &e) {
        EXPECT_EQ(e.number(), ErrNo::TypeMismatch);
        EXPECT_EQ(e.description(), QStringLiteral("Die Mandantenauswahl ist keine Liste von Mandanten-Ids: \"-1\""));
        EXPECT_EQ(e.source(), QStringLiteral("Quelle"));
    }
}

// The comma text is made from the typed ids in one place, and the run journal's text read back
// into them by the same rule.
TEST(SelectionRules, TheIdListTextComesFromTheTypedIdsAndBack)
{
    const QString source = QStringLiteral("Quelle");
    EXPECT_EQ(SelectionRules::idListText({}, source), QString());
    EXPECT_EQ(SelectionRules::idListText({12, 7, 12}, source), QStringLiteral("12,7,12"));
    EXPECT_EQ(SelectionRules::idsFromText(QStringLiteral("12,7,12"), source), ClientIds({12, 7, 12}));
    EXPECT_TRUE(SelectionRules::idsFromText(QString(), source).isEmpty());
    for (const ClientIds &bad : {ClientIds{-1}, ClientIds{101, -5}}) {
        try {
            SelectionRules::idListText(bad, source);
            ADD_FAILURE() << "a negative id got through";
        } catch (const VbError &e) {
            EXPECT_EQ(e.number(), ErrNo::TypeMismatch);
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("Die Mandantenauswahl ist keine Liste")));
        }
    }
    for (const char *bad : {"101)", "101,", "1; DROP TABLE Akten", "99999999999"})
        EXPECT_THROW(SelectionRules::idsFromText(QString::fromLatin1(bad), source), VbError) << bad;
}

struct YearCase {
    const char *name;
    QVariant value;
    qint64 year;  // 0: no year condition
    bool refused; // VbError 13
};

class YearRule : public ::testing::TestWithParam<YearCase> {};

TEST_P(YearRule, AWholeNumberAboveZeroIsTheYearAnythingElseIsNoConditionOrRefused)
{
    const YearCase &c = GetParam();
    if (c.refused) {
        EXPECT_THROW(SelectionRules::yearFrom(c.value, QStringLiteral("Test")), VbError);
        return;
    }
    const std::optional<qint64> y = SelectionRules::yearFrom(c.value, QStringLiteral("Test"));
    EXPECT_EQ(y.value_or(0), c.year);
}

INSTANTIATE_TEST_SUITE_P(Values, YearRule,
                         ::testing::Values(YearCase{"int", QVariant(2024), 2024, false},
                                           YearCase{"text", QVariant(QStringLiteral("1999")), 1999, false},
                                           YearCase{"whole_double", QVariant(2000.0), 2000, false},
                                           YearCase{"zero", QVariant(0), 0, false},
                                           YearCase{"negative", QVariant(-2000), 0, false},
                                           YearCase{"null", QVariant(), 0, false},
                                           YearCase{"empty_text", QVariant(QString()), 0, false},
                                           YearCase{"fraction", QVariant(2000.5), 0, true},
                                           YearCase{"words", QVariant(QStringLiteral("zwei")), 0, true},
                                           YearCase{"fraction_text", QVariant(QStringLiteral("2000.5")), 0, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
