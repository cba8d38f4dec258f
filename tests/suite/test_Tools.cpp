#include "errors/ComponentFactory.h"
#include "suite/BSToolsClass.h"
#include "suite/ComponentCheck.h"
#include "suite/SuiteSettings.h"
#include "suite/SystemParameters.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

namespace {

void writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// --- tools object -----------------------------------------------------------------------

class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = SuiteSettings::current();
        SuiteSettings::install(SuiteSettings::read(SuiteHome(dir.path())));
    }
    void TearDown() override { SuiteSettings::install(previous); }

    QTemporaryDir dir;
    SuiteSettings previous;
    BSToolsClass tools;
};

// In the platform's form: with "\\" on Windows, as the suite's tools give them.
TEST_F(ToolsTest, PathsAndMainSettingsFileComeFromTheCurrentSuiteHome)
{
    EXPECT_EQ(tools.GetPath(6, false), QDir::toNativeSeparators(dir.path() + "/protokoll"));
    EXPECT_EQ(tools.GetPath(71, false), QDir::toNativeSeparators(dir.path() + "/daten"));
    EXPECT_EQ(tools.GetPath(71, true), QDir::toNativeSeparators(dir.path() + "/daten"));
    EXPECT_EQ(tools.GetIniFileName(), QDir::toNativeSeparators(dir.path() + "/VemoSuite.ini"));
}

TEST_F(ToolsTest, AnUnknownPathNumberIsAGermanError)
{
    for (qint32 nr : {0, 5, 7, 70, 72, -6}) {
        try {
            tools.GetPath(nr, false);
            ADD_FAILURE() << "no error for " << nr;
        } catch (const VbError &e) {
            EXPECT_EQ(e.number(), 5);
            EXPECT_TRUE(e.description().startsWith(
                QString("Das Verzeichnis Nummer %1 ist in der Suite nicht festgelegt").arg(nr)))
                << e.description().toStdString();
        }
    }
}

struct IniCase {
    const char *section;
    const char *key;
    const char *expected;
};

TEST_F(ToolsTest, ReadIniValueHasWindowsSemantics)
{
    const QString path = dir.path() + "/test.ini";
    writeFile(path, "[RELATIV]\n"
                    "NGPath=\\\\server\\share\\NG;x ; raw\n"
                    "Leer=\n"
                    "[Sonderfunktion]\n"
                    "IgnoreSchedulerStatusOnProgStart = 1 \n"
                    "MitBlankDavor=\" 1\"\n"
                    "MitBlankDanach=' 1 '\n"
                    "EinAnfuehrungszeichen=\"1\n"
                    "Umlaut=Größe\n");
    const IniCase cases[] = {
        {"RELATIV", "NGPath", "\\\\server\\share\\NG;x ; raw"},
        {"relativ", "ngpath", "\\\\server\\share\\NG;x ; raw"},
        {"RELATIV", "Leer", ""},
        {"RELATIV", "Fehlt", ""},
        {"Fehlt", "NGPath", ""},
        {"SONDERFUNKTION", "ignoreschedulerstatusonprogstart", "1"},
        {"Sonderfunktion", "MitBlankDavor", " 1"},
        {"Sonderfunktion", "MitBlankDanach", " 1 "},
        {"Sonderfunktion", "EinAnfuehrungszeichen", "\"1"},
        {"Sonderfunktion", "Umlaut", "Größe"},
    };
    for (const IniCase &c : cases)
        EXPECT_EQ(tools.ReadIniValue(path, c.section, c.key), QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
    EXPECT_EQ(tools.ReadIniValue(dir.path() + "/nicht-da.ini", "RELATIV", "NGPath"), "");
    EXPECT_EQ(tools.ReadIniValue("", "RELATIV", "NGPath"), "");
}

// --- component check --------------------------------------------------------------------

TEST(ComponentCheck, NamesLibraryStatementAndWhetherTheComponentIsThere)
{
    EXPECT_EQ(ComponentCheck::DescribeCreate("srvBS.dll", "Set moBSTools = New srvBS.BSToolsClass"),
              QString("Komponente srvBS.dll: Set moBSTools = New srvBS.BSToolsClass (verfügbar)"));
    EXPECT_TRUE(ComponentCheck::DescribeCreate("QVR_Applications_Global_PortalCOM.DLL", "x").endsWith("(verfügbar)"));
    EXPECT_EQ(ComponentCheck::DescribeCreate("unbekannt.dll", "Set o = New unbekannt.Klasse"),
              QString("Komponente unbekannt.dll: Set o = New unbekannt.Klasse (nicht vorhanden)"));
}

// --- numeric value of a parameter text --------------------------------------------------

struct NumCase {
    const char *text;
    qint32 expected;
};

TEST(NumericValue, LeadingDecimalNumberBlanksIgnoredZeroWhenNone)
{
    const NumCase cases[] = {
        {"2", 2},
        {" 2", 2},
        {"2 ", 2},
        {"2abc", 2},
        {"abc", 0},
        {"abc2", 0},
        {"", 0},
        {"   ", 0},
        {"-3", -3},
        {"+4", 4},
        {"- 3", -3},
        {"-", 0},
        {"12 3", 123}, // blanks are ignored between the digits too
        {"1\t5", 15},
        {"2.5", 2}, // the number ends at the point
        {"007", 7},
        {"99999999999", std::numeric_limits<qint32>::max()}, // beyond 32 bits: the end of the range
        {"-99999999999", std::numeric_limits<qint32>::min()},
        {"2147483647", std::numeric_limits<qint32>::max()},
        {"2147483648", std::numeric_limits<qint32>::max()},
        {"-2147483648", std::numeric_limits<qint32>::min()},
        {"１２", 0}, // full-width digits are no decimal digits here
    };
    for (const NumCase &c : cases)
        EXPECT_EQ(numericValue(QString::fromUtf8(c.text)), c.expected) << '"' << c.text << '"';
}

// --- system parameters ------------------------------------------------------------------

TEST(SystemParameters, ReadsEachParameterAnewFromTheSuiteDatabase)
{
    TestDatabase db;
    EXPECT_EQ(SystemParameters::GetParameter(156), "2");
    EXPECT_EQ(SystemParameters::GetParameter(159), "2");
    EXPECT_EQ(SystemParameters::GetParameter(424242), ""); // not set

    db.exec("UPDATE dbo.tSystemParameter SET Wert = ' 1x' WHERE Nr = 156");
    db.exec("INSERT INTO dbo.tSystemParameter (Nr, Wert) VALUES (7, NULL), (8, 'O''Brien; --')");
    EXPECT_EQ(SystemParameters::GetParameter(156), " 1x");
    EXPECT_EQ(numericValue(SystemParameters::GetParameter(156)), 1);
    EXPECT_EQ(SystemParameters::GetParameter(7), "");
    EXPECT_EQ(SystemParameters::GetParameter(8), "O'Brien; --");
}

TEST(SystemParameters, ADatabaseFailureIsRaised)
{
    TestDatabase db;
    db.execSuite("DROP TABLE dbo.tSystemParameter");
    try {
        SystemParameters::GetParameter(156);
        FAIL() << "no error";
    } catch (const VbError &e) {
        // PostgreSQL's errors have no number; a T-SQL server's keep theirs.
        if (TestDatabase::tds()) {
            EXPECT_NE(e.number(), 0);
        } else {
            EXPECT_EQ(e.number(), ErrNo::Database);
        }
        EXPECT_TRUE(e.description().contains("tsystemparameter", Qt::CaseInsensitive)) << e.description().toStdString();
    }
}

TEST(SystemParameters, TheGlobalObjectUsesTheComponentFactory)
{
    struct Fixed : ISystemParameters {
        QString GetParameter(qint32 nr) override { return QString::number(nr * 2); }
    };
    ComponentFactory<ISystemParameters>::setCreator([] { return std::make_unique<Fixed>(); });
    EXPECT_EQ(SystemParameters::GetParameter(21), "42");
    ComponentFactory<ISystemParameters>::setCreator({});
}

} // namespace
