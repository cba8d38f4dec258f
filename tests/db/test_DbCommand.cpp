#include "db/DatabaseCommand.h"
#include "db/DbConnection.h"
#include "db/DbSettings.h"
#include "db/IniFile.h"
#include "db/OdbcConnectionString.h"
#include "db/RunLock.h"
#include "db/SqlDialect.h"
#include "errors/ComponentFactory.h"
#include "support/QtPrinters.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string_view>
#include <thread>

namespace {

void writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// VEMO_DB_PASSWORD as the test found it (on the T-SQL engine it holds the program's password).
class PasswordVariable {
public:
    PasswordVariable() : m_saved(qgetenv("VEMO_DB_PASSWORD")) {}
    ~PasswordVariable()
    {
        if (m_saved.isEmpty())
            qunsetenv("VEMO_DB_PASSWORD");
        else
            qputenv("VEMO_DB_PASSWORD", m_saved);
    }
    PasswordVariable(const PasswordVariable &) = delete;
    PasswordVariable &operator=(const PasswordVariable &) = delete;

private:
    QByteArray m_saved;
};

// --- settings ---------------------------------------------------------------------------

struct SettingsCase {
    const char *name;
    const char *ini;      // nullptr: no file at all
    const char *expected; // a part of the German error text
};

// A settings file with a NUL byte inside (the literal's own length, not up to the first NUL).
const char kNulFile[] = "[Datenbank]\nTreiber=QPSQL\0\nDatenbank=x\n";

const SettingsCase kBadSettings[] = {
    {"missing_file", nullptr, "Die Einstellungsdatei der Suite fehlt"},
    {"no_driver", "[Datenbank]\nDatenbank=x\n", "Datenbanktreiber ist nicht eingestellt"},
    {"unknown_driver", "[Datenbank]\nTreiber=QMYSQL\nDatenbank=x\n", "wird nicht unterstützt"},
    {"no_database", "[Datenbank]\nTreiber=QPSQL\n", "Die Datenbank ist nicht eingestellt"},
    {"bad_port", "[Datenbank]\nTreiber=QPSQL\nDatenbank=x\nPort=abc\n", "keine gültige Portnummer"},
    {"bad_reconnect", "[Datenbank]\nTreiber=QPSQL\nDatenbank=x\nWiederverbinden=bald\n", "keine gültige Wartezeit"},
    {"password_key", "[Datenbank]\nTreiber=QPSQL\nDatenbank=x\nPasswort=geheim\n", "Passwörter gehören nicht"},
    {"password_in_odbc_text", "[Datenbank]\nTreiber=QODBC\nDatenbank=DRIVER={FreeTDS};SERVER=s;UID=u;PWD=geheim\n",
     "enthalten ein Passwort"},
    {"garbage_file", "\x01\x02 no ini at all \xff", "kann nicht gelesen werden: sie ist keine Textdatei"},
    {"nul_bytes", kNulFile, "kann nicht gelesen werden"},
    // Saved by an editor in the Windows code page: "ü" as the single byte 0xFC.
    {"windows_code_page", "[Datenbank]\r\nTreiber=QPSQL\r\nDatenbank=x\r\nBenutzer=M\xfcller\r\n",
     "Codepage von Windows (ANSI)"},
    {"password_in_uri", "[Datenbank]\nTreiber=QPSQL\nDatenbank=postgresql://vemo:geheim@server/vemo\n",
     "enthalten ein Passwort"},
    {"password_in_uri_server", "[Datenbank]\nTreiber=QPSQL\nServer=postgres://u:geheim@h\nDatenbank=x\n",
     "enthalten ein Passwort"},
    {"password_in_options", "[Datenbank]\nTreiber=QPSQL\nDatenbank=x\nOptionen=sslmode=require password = geheim\n",
     "enthalten ein Passwort"},
    {"unknown_dialect", "[Datenbank]\nTreiber=QODBC\nDatenbank=DSN=x\nDialekt=MySQL\n", "SQL-Dialekt"},
    {"qpsql_speaks_no_tsql", "[Datenbank]\nTreiber=QPSQL\nDatenbank=x\nDialekt=T-SQL\n", "nur mit PostgreSQL"},
    {"password_in_uri_query", "[Datenbank]\nTreiber=QPSQL\nDatenbank=postgresql:///vemo?password=geheim\n",
     "enthalten ein Passwort"},
    {"password_in_uri_query_after_another",
     "[Datenbank]\nTreiber=QPSQL\nDatenbank=postgresql:///vemo?sslmode=require&PASSWORD=geheim\n",
     "enthalten ein Passwort"},
    {"password_in_uri_percent_encoded", "[Datenbank]\nTreiber=QPSQL\nDatenbank=postgres:///vemo?pass%77ord=geheim\n",
     "enthalten ein Passwort"},
    {"password_in_pqopt",
     "[Datenbank]\nTreiber=QODBC\nDialekt=PostgreSQL\nDatenbank=DRIVER={PostgreSQL Unicode};Servername=/run;Database=d;pqopt={password=geheim}\n",
     "enthalten ein Passwort"},
    {"ssl_password_in_options", "[Datenbank]\nTreiber=QPSQL\nDatenbank=x\nOptionen=sslpassword=geheim\n",
     "enthalten ein Passwort"},
    {"ssl_password_in_odbc_text",
     "[Datenbank]\nTreiber=QODBC\nDatenbank=DSN=x;pqopt={sslmode=require sslpassword = geheim}\n",
     "enthalten ein Passwort"},
};

class BadSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(BadSettings, GiveAGermanErrorThatNamesTheFileAndNeverThePassword)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/VemoSuite.ini";
    if (GetParam().ini)
        writeFile(path,
                  GetParam().ini == kNulFile ? QByteArray(kNulFile, sizeof kNulFile - 1) : QByteArray(GetParam().ini));
    try {
        DbSettings::fromIniFile(path);
        FAIL() << "no error";
    } catch (const VbError &e) {
        EXPECT_EQ(e.number(), ErrNo::Settings);
        EXPECT_TRUE(e.description().contains(QString::fromUtf8(GetParam().expected))) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(path)) << e.description().toStdString();
        EXPECT_FALSE(e.description().contains("geheim"));
    }
}

INSTANTIATE_TEST_SUITE_P(DbSettings, BadSettings, ::testing::ValuesIn(kBadSettings),
                         [](const auto &info) { return std::string(info.param.name); });

// A doubled key or section gives its first value, as the Windows profile functions do; the
// dialect follows the driver unless set.
TEST(GoodSettings, FirstValueWinsAndTheDialectFollowsTheDriver)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/VemoSuite.ini";
    writeFile(path, "[Datenbank]\nTreiber=QPSQL\nDatenbank=erste\nDatenbank=zweite\n[Sonderfunktion]\nX=1\n"
                    "[datenbank]\nDatenbank=dritte\nBenutzer=aus_zweitem_abschnitt\n");
    DbSettings s = DbSettings::fromIniFile(path);
    EXPECT_EQ(s.database, "erste");
    // The second section is not read at all: its keys do not fill gaps of the first.
    EXPECT_EQ(s.user, "");
    EXPECT_EQ(IniFile::readValue(path, "Sonderfunktion", "X"), "1");
    EXPECT_TRUE(s.isPostgres());
    EXPECT_FALSE(s.isOdbc());

    writeFile(path, "[Datenbank]\nTreiber=qodbc\nDatenbank=DSN=suite\n");
    s = DbSettings::fromIniFile(path);
    EXPECT_TRUE(s.isOdbc());
    EXPECT_FALSE(s.isPostgres());
    writeFile(path, "[Datenbank]\nTreiber=QODBC\nDatenbank=DSN=suite\nDialekt=postgresql\n");
    EXPECT_TRUE(DbSettings::fromIniFile(path).isPostgres()); // the file was rewritten: read again
}

TEST(IniFile, ALargeFileIsReadOncePerChange)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/gross.ini";
    // Just below the largest settings file that is read at all (4 MB).
    QByteArray big = "[Datenbank]\nTreiber=QPSQL\nDatenbank=x\n[Rest]\n";
    for (int i = 0; big.size() < 4 * 1024 * 1024 - 100; ++i)
        big += "Schluessel" + QByteArray::number(i) + "=ein langer Wert, der nur Platz einnimmt\n";
    writeFile(path, big);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(IniFile::readValue(path, "Datenbank", "Datenbank"), "x");
    // 500 parses of 4 MB would take minutes; one parse and 499 look-ups take well under that.
    EXPECT_LT(t.elapsed(), 60000);
    EXPECT_EQ(IniFile::unreadableReason(path), "");
}

// --- driver errors ----------------------------------------------------------------------

// The one mapping of a driver's error: SQL Server's native number is the error number; anything
// that is no non-zero 32-bit number (PostgreSQL's SQLSTATE) stands in front of the text.
struct SqlCase {
    bool postgres;
    const char *nativeCode;
    const char *databaseText;
    qint32 number;
    const char *description;
};
class SqlErrorMappingTest : public ::testing::TestWithParam<SqlCase> {};

TEST_P(SqlErrorMappingTest, NativeNumberOrSqlstateAndTheDriversText)
{
    const auto c = GetParam();
    const QSqlError e(QString(), QString::fromUtf8(c.databaseText), QSqlError::StatementError,
                      QString::fromUtf8(c.nativeCode));
    const VbError v = DbConnection::toError(e, c.postgres);
    EXPECT_EQ(v.number(), c.number);
    EXPECT_EQ(v.description(), QString::fromUtf8(c.description));
    EXPECT_EQ(v.source(), QStringLiteral("Datenbank"));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SqlErrorMappingTest,
    ::testing::Values(SqlCase{false, "207", "Ungültiger Spaltenname", 207, "Ungültiger Spaltenname"},
                      SqlCase{false, "-5", "neg", -5, "neg"}, SqlCase{false, "2627;23000", "doppelt", 2627, "doppelt"},
                      SqlCase{true, "42P01", "Relation existiert nicht", ErrNo::Database,
                              "[SQLSTATE 42P01] Relation existiert nicht"},
                      SqlCase{true, "23505", "doppelter Schlüssel", ErrNo::Database,
                              "[SQLSTATE 23505] doppelter Schlüssel"},
                      SqlCase{false, "", "", ErrNo::Database, "Datenbankfehler"}));

// Windows line ends are line ends: no value keeps the carriage return.
TEST(GoodSettings, WindowsLineEndsAndAByteOrderMark)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/VemoSuite.ini";
    writeFile(path, "\xef\xbb\xbf[Datenbank]\r\nTreiber=QODBC\r\nDatenbank=DSN=suite\r\nBenutzer=M\xc3\xbcller\r\n"
                    "Dialekt=PostgreSQL\r\n");
    const DbSettings s = DbSettings::fromIniFile(path);
    EXPECT_EQ(s.driver, "QODBC");
    EXPECT_EQ(s.database, "DSN=suite");
    EXPECT_EQ(s.user, QString::fromUtf8("Müller"));
    EXPECT_TRUE(s.isPostgres());
}

TEST(IniFile, WindowsSemantics)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/daten.ini";
    writeFile(path,
              "[RELATIV]\nNGPath = ..\\NG;x ; kein Kommentar\n[sonderfunktion]\nIgnoreSchedulerStatusOnProgStart=1\n");
    EXPECT_EQ(IniFile::readValue(path, "relativ", "ngpath"), "..\\NG;x ; kein Kommentar");
    EXPECT_EQ(IniFile::readValue(path, "Sonderfunktion", "IgnoreSchedulerStatusOnProgStart"), "1");
    EXPECT_EQ(IniFile::readValue(path, "RELATIV", "fehlt"), "");
    EXPECT_EQ(IniFile::readValue(path, "Fehlt", "NGPath"), "");
    EXPECT_EQ(IniFile::readValue(dir.path() + "/nicht-da.ini", "RELATIV", "NGPath"), "");
}

// --- ODBC connection texts --------------------------------------------------------------

struct OdbcCase {
    const char *name;
    const char *text;
    const char *user;
    const char *password;
    bool tsql;
    const char *forQt; // what Qt's ODBC driver gets; nullptr: refused
};

const OdbcCase kOdbcCases[] = {
    {"dsn_name", "suite", "u", "", true, "suite;UID=u"},
    {"dsn_key", "DSN=suite", "u", "", true, "suite;UID=u"},
    {"dsn_with_blanks", " dsn = suite ; Database = Kanzlei", "", "", true, "suite;Database=Kanzlei"},
    {"dsn_password_with_server_word", "DSN=suite", "u", "server=x", true, "DSN=suite;UID=u;PWD={server=x};"},
    {"freetds_by_name", "DRIVER={FreeTDS};SERVER=sql1;PORT=1433;DATABASE=Kanzlei", "u", "", true,
     "DRIVER={FreeTDS};SERVER=sql1;PORT=1433;DATABASE=Kanzlei;TDS_Version=7.4;ClientCharset=UTF-8;Encryption=require;"
     "APP=VemoKanzleiumstellung;UID=u"},
    {"freetds_by_path", "Driver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so;Server=sql1", "", "", true,
     "Driver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so;Server=sql1;TDS_Version=7.4;ClientCharset=UTF-8;"
     "Encryption=require;APP=VemoKanzleiumstellung"},
    {"freetds_own_version_with_blanks", "DRIVER={FreeTDS};SERVER=s; tds_version = 7.3 ;APP=x", "", "", true,
     "DRIVER={FreeTDS};SERVER=s;tds_version=7.3;APP=x;ClientCharset=UTF-8;Encryption=require"},
    {"ms_driver_18", "DRIVER={ODBC Driver 18 for SQL Server};SERVER=tcp:sql1,1433;DATABASE=Kanzlei", "u", "", true,
     "DRIVER={ODBC Driver 18 for SQL Server};SERVER=tcp:sql1,1433;DATABASE=Kanzlei;Encrypt=yes;"
     "APP=VemoKanzleiumstellung;UID=u"},
    {"postgres_dialect_adds_no_server_options", "DRIVER={FreeTDS};SERVER=s", "", "", false,
     "DRIVER={FreeTDS};SERVER=s"},
    {"psqlodbc_gets_the_program_name", "DRIVER={PostgreSQL Unicode};Servername=/run/pg", "u", "", false,
     "DRIVER={PostgreSQL Unicode};Servername=/run/pg;pqopt={application_name=VemoKanzleiumstellung};UID=u"},
    {"password_braced_and_doubled", "DRIVER={ODBC Driver 18 for SQL Server};SERVER=s;Encrypt=yes;APP=a", "u;x",
     "a;b}c{d=e", true, "DRIVER={ODBC Driver 18 for SQL Server};SERVER=s;Encrypt=yes;APP=a;UID={u;x};PWD={a;b}}c{d=e};"},
    // FreeTDS reads a braced value up to the first "};" and undoubles nothing.
    {"freetds_password_braced_as_it_is",
     "DRIVER={FreeTDS};SERVER=s;TDS_Version=7.4;ClientCharset=UTF-8;"
     "Encryption=require;APP=a",
     "u;x", "a;b}c{d=e", true,
     "DRIVER={FreeTDS};SERVER=s;TDS_Version=7.4;ClientCharset=UTF-8;Encryption=require;APP=a;UID={u;x};"
     "PWD={a;b}c{d=e};"},
    {"freetds_password_that_it_cannot_take", "DRIVER={FreeTDS};SERVER=s", "u", "x};PWD={y", true, nullptr},
    {"user_from_settings_replaces_uid", "DRIVER={X};UID=alt", "neu", "", true, "DRIVER={X};UID=neu"},
    {"file_dsn_first", "FILEDSN=/etc/kanzlei.dsn", "u", "", true, "/etc/kanzlei.dsn;UID=u"},
    {"password_with_dsn_word", "DRIVER={X}", "u", "a.dsn", true, nullptr},
    {"unclosed_brace", "DRIVER={FreeTDS;SERVER=s", "", "", true, nullptr},
    {"neither_driver_nor_dsn", "SERVER=s;DATABASE=d", "", "", true, nullptr},
};

class OdbcText : public ::testing::TestWithParam<OdbcCase> {};

TEST_P(OdbcText, IsParsedOnceAndHandedToQtWhole)
{
    const OdbcCase &c = GetParam();
    // No DSN of this machine may decide the cases.
    qputenv("ODBCINI", "/nonexistent/odbc.ini");
    qputenv("ODBCSYSINI", "/nonexistent");
    qputenv("ODBCINSTINI", "/nonexistent/odbcinst.ini");
    try {
        const QString out = OdbcConnectionString::forQt(c.text, c.user, c.password, c.tsql);
        ASSERT_NE(c.forQt, nullptr) << "not refused: " << out.toStdString();
        EXPECT_EQ(out, QString::fromUtf8(c.forQt));
    } catch (const VbError &e) {
        EXPECT_EQ(c.forQt, nullptr) << e.description().toStdString();
        EXPECT_TRUE(e.description().startsWith("Die ODBC-Verbindungsangaben")) << e.description().toStdString();
        if (*c.password) {
            EXPECT_FALSE(e.description().contains(c.password));
        }
    }
    qunsetenv("ODBCINI");
    qunsetenv("ODBCSYSINI");
    qunsetenv("ODBCINSTINI");
}

INSTANTIATE_TEST_SUITE_P(Cases, OdbcText, ::testing::ValuesIn(kOdbcCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A DSN that names FreeTDS gets FreeTDS's options, except those the DSN sets itself.
TEST(OdbcTextDsn, AFreeTdsDsnGetsTheOptionsItLacks)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/odbc.ini", "[suite]\nDriver = FreeTDS\nServer = sql1\nTDS_Version = 7.3\n");
    writeFile(dir.path() + "/odbcinst.ini", "[FreeTDS]\nDriver = /usr/lib/odbc/libtdsodbc.so\n");
    qputenv("ODBCINI", (dir.path() + "/odbc.ini").toLocal8Bit());
    qputenv("ODBCSYSINI", dir.path().toLocal8Bit());
    EXPECT_EQ(OdbcConnectionString::forQt("DSN=suite", "u", "", true),
              "suite;ClientCharset=UTF-8;Encryption=require;APP=VemoKanzleiumstellung;UID=u");
    EXPECT_EQ(OdbcConnectionString::forQt("DSN=andere", "", "", true), "andere");
    qunsetenv("ODBCINI");
    qunsetenv("ODBCSYSINI");
}

TEST(DialectTexts, SqlServerCountsTheStatementItselfAndLeavesNocountOff)
{
    EXPECT_EQ(SqlDialect::rowCountBatch("UPDATE t SET a = 1 -- Kommentar"),
              "SET NOCOUNT ON;\nDECLARE @vk_rowcount bigint;\nUPDATE t SET a = 1 -- Kommentar\n;\n"
              "SET @vk_rowcount = ROWCOUNT_BIG();\nSET NOCOUNT OFF;\nSELECT @vk_rowcount AS vk_rowcount;");
    EXPECT_TRUE(SqlDialect::heartbeatAgeQuery(false).startsWith(
        "SELECT DATEDIFF_BIG(SECOND, LetzterHerzschlag, SYSDATETIMEOFFSET()) AS AlterSekunden"));
}

// The login check on SQL Server cannot run here; its scripts are checked as texts: the two
// procedures the program calls, with its parameters and the columns it reads (in PostgreSQL's
// order), run as their owner; HMAC and SHA-256 come from HASHBYTES; the challenge is bound to the
// session; the tables stay closed to the program's user; nothing of the earlier login is left.
TEST(SqlServerScripts, TheLoginCheckIsThePostgresOneInTSql)
{
    const auto read = [](const char *path) {
        QFile f(QStringLiteral(VK_SOURCE_DIR "/") + QLatin1String(path));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
        return QString::fromUtf8(f.readAll());
    };
    const QString login = read("db/sqlserver/login.sql");
    const QString schema = read("db/sqlserver/schema.sql");
    const QString grants = read("db/sqlserver/grants.sql");
    const QString postgres = read("db/login.sql");

    EXPECT_EQ(SqlDialect::loginChallengeQuery(false), "EXEC dbo.vk_login_challenge ?");
    EXPECT_EQ(SqlDialect::loginCheckQuery(false), "EXEC dbo.vk_login_pruefen ?, ?");
    // Procedures of the schema's owner: the program's login reaches the tables through them by
    // ownership chaining, without EXECUTE AS (which not every T-SQL server has).
    const QRegularExpression procedure(QStringLiteral("CREATE PROCEDURE dbo\\.(vk_login_\\w+) ([^\\n]*)\\nAS\\n"));
    QStringList procedures;
    for (auto it = procedure.globalMatch(login); it.hasNext();) {
        const auto m = it.next();
        procedures << m.captured(1) + " " + m.captured(2);
    }
    EXPECT_EQ(procedures, (QStringList{"vk_login_challenge @benutzer nvarchar(50)",
                                       "vk_login_pruefen @benutzer nvarchar(50), @beweis varchar(100)"}));

    // Each answer names the columns the program reads, in the order PostgreSQL's functions return.
    const auto columnsOf = [](const QString &text, const char *function) {
        const QRegularExpression returns(
            QStringLiteral("FUNCTION dbo\\.%1\\([^)]*\\)\\s*RETURNS TABLE \\(([^)]*)\\)").arg(QLatin1String(function)));
        QStringList names;
        for (const QString &c : returns.match(text).captured(1).split(','))
            names << c.trimmed().section(' ', 0, 0);
        return names;
    };
    EXPECT_EQ(columnsOf(postgres, "vk_login_challenge"), (QStringList{"Parameter", "Challenge"}));
    EXPECT_EQ(columnsOf(postgres, "vk_login_pruefen"),
              (QStringList{"Ergebnis", "Mit_Id", "Fehlversuche", "Wartesekunden"}));
    for (const char *answer : {"AS Parameter, dbo.vk_login_hex(@challenge) AS Challenge",
                               "SELECT 3 AS Ergebnis, 0 AS Mit_Id, @anzahl AS Fehlversuche,",
                               "AS Mit_Id, 0 AS Fehlversuche, 0 AS Wartesekunden",
                               "SELECT 0 AS Ergebnis, 0 AS Mit_Id, @anzahl AS Fehlversuche, @warten AS Wartesekunden"})
        EXPECT_TRUE(login.contains(QLatin1String(answer))) << answer;

    // HMAC-SHA-256 from HASHBYTES, with RFC 2104's pads; the proof checked against StoredKey.
    for (const char *part :
         {"0x3636363636363636", "0x5C5C5C5C5C5C5C5C",
          "HASHBYTES('SHA2_256', @outer + HASHBYTES('SHA2_256', @inner + @message))",
          "dbo.vk_login_xor(@b, dbo.vk_login_hmac(@gespeichert, @challenge))", "CONVERT(varbinary(10), 'Client Key')",
          "DECLARE @challenge binary(32) = dbo.vk_login_zufall();", "sp_set_session_context @key = N'vk_login_sitzung'",
          "SESSION_CONTEXT(N'vk_login_sitzung')", "WITH (UPDLOCK, HOLDLOCK)",
          "DROP PROCEDURE IF EXISTS dbo.vk_login_parameter;"})
        EXPECT_TRUE(login.contains(QLatin1String(part))) << part;
    EXPECT_FALSE(login.contains("EXEC dbo.vk_login_parameter"));
    EXPECT_FALSE(login.contains("EXECUTE AS")) << "a procedure that runs as another user";

    EXPECT_TRUE(schema.contains("CREATE TABLE dbo.tLoginChallenge ("));
    EXPECT_TRUE(schema.contains("ALTER TABLE dbo.tLoginFehlversuch ADD GesperrtBis datetimeoffset NULL;"));
    // The login's tables are named in no GRANT, and what an earlier script granted or denied on
    // them is revoked; reading is granted table by table, not on the schema.
    for (const char *table : {"tMitarbeiterLogin", "tLoginGeheimnis", "tLoginFehlversuch", "tLoginChallenge"}) {
        EXPECT_TRUE(grants.contains(
            QStringLiteral("REVOKE SELECT, INSERT, UPDATE, DELETE ON dbo.%1 FROM vemo_app;").arg(QLatin1String(table))))
            << table;
        EXPECT_FALSE(grants.contains(QStringLiteral("ON dbo.%1 TO").arg(QLatin1String(table)))) << table;
    }
    EXPECT_TRUE(grants.contains("REVOKE SELECT ON SCHEMA::dbo FROM vemo_app;"));
    EXPECT_FALSE(grants.contains("GRANT SELECT ON SCHEMA::dbo"));
    EXPECT_TRUE(grants.contains("GRANT EXECUTE ON dbo.vk_login_challenge TO vemo_app;"));
    EXPECT_TRUE(grants.contains("GRANT EXECUTE ON dbo.vk_login_pruefen TO vemo_app;"));
    EXPECT_FALSE(grants.contains("vk_login_parameter"));
}

// --- connection -------------------------------------------------------------------------

TEST(DbConnection, UnreachableServerWrongUserAndWrongPasswordSayWhatIsWrong)
{
    TestDatabase db;
    DbSettings s = db.settings();

    DbSettings unreachable = TestDatabase::withSocketDir(s, "/tmp/vemo-kein-server-hier");
    unreachable.reconnectSeconds = 0;
    try {
        DbConnection::open(unreachable, "t-unreachable");
        FAIL();
    } catch (const VbError &e) {
        EXPECT_EQ(e.number(), ErrNo::Connection);
        EXPECT_TRUE(e.description().startsWith("Die Datenbank ist nicht erreichbar")) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains("[Datenbank]"));
    }

    DbSettings wrongUser = s;
    wrongUser.user = "vemo_niemand";
    try {
        DbConnection::open(wrongUser, "t-wronguser");
        FAIL();
    } catch (const VbError &e) {
        EXPECT_TRUE(e.description().startsWith("Die Anmeldung an der Datenbank wurde abgelehnt"))
            << e.description().toStdString();
    }

    try {
        PasswordVariable keep;
        qputenv("VEMO_DB_PASSWORD", "falsches-passwort-123");
        DbConnection::open(s, "t-wrongpw");
        FAIL();
    } catch (const VbError &e) {
        EXPECT_TRUE(e.description().startsWith("Die Anmeldung an der Datenbank wurde abgelehnt"))
            << e.description().toStdString();
        EXPECT_FALSE(e.description().contains("falsches-passwort-123"));
    }

    // An office PC without the SQL Server driver (the name as the installer of the driver sets it up).
    DbSettings noDriver = s;
    noDriver.driver = "QODBC";
    noDriver.database = "DRIVER={ODBC Driver 18 for SQL Server};SERVER=sql1;DATABASE=Kanzlei";
    noDriver.reconnectSeconds = 0;
    try {
        DbConnection::open(noDriver, "t-nodriver");
        FAIL();
    } catch (const VbError &e) {
        EXPECT_TRUE(e.description().startsWith("Der ODBC-Treiber oder die Datenquelle ist auf diesem Rechner nicht "
                                               "eingerichtet (Server \"sql1\", Datenbank \"Kanzlei\")"))
            << e.description().toStdString();
        EXPECT_TRUE(e.description().contains("ODBC Driver 18 for SQL Server"));
    }

    DbSettings noDb = TestDatabase::withDatabase(s, "vemo_gibt_es_nicht");
    try {
        DbConnection::open(noDb, "t-nodb");
        FAIL();
    } catch (const VbError &e) {
        EXPECT_TRUE(e.description().contains("gibt es auf dem Server nicht")) << e.description().toStdString();
    }
    EXPECT_FALSE(QSqlDatabase::contains("t-nodb")); // a failed open leaves no connection behind
}

// Passwords with the characters that ODBC connection texts treat specially log in through both
// drivers (through ODBC they travel in braces, "}" doubled), and no error repeats them.
TEST(DbConnection, PasswordsWithSpecialCharactersLogIn)
{
    TestDatabase db;
    PasswordVariable keep;
    const QString role = QStringLiteral("vk_pw_%1").arg(QCoreApplication::applicationPid());
    // A login of the server with the password (on the T-SQL engine: a login and its user in the
    // database), and who the connection says it is.
    const auto drop = [&] {
        if (TestDatabase::tds()) {
            db.execSuite(QStringLiteral("IF DATABASE_PRINCIPAL_ID(N'%1') IS NOT NULL DROP USER %1").arg(role));
            db.execSuite(QStringLiteral("IF SUSER_ID(N'%1') IS NOT NULL DROP LOGIN %1").arg(role));
        } else {
            db.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
        }
    };
    const auto create = [&](const QString &pw) {
        if (TestDatabase::tds()) {
            db.execSuite(QStringLiteral("CREATE LOGIN %1 WITH PASSWORD = '%2'").arg(role, pw));
            db.execSuite(QStringLiteral("CREATE USER %1 FOR LOGIN %1").arg(role));
        } else {
            db.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role, pw));
        }
    };
    const char *passwords[] = {"a;b", "a}b", "{ab}", "a=b;UID=vemo_admin", "x}};PWD={y", " blank "};
    for (const char *pw : passwords) {
        SCOPED_TRACE(pw);
        if (TestDatabase::tds() && strstr(pw, "};")) {
            // FreeTDS cannot be handed such a password (OdbcText.freetds_password_that_it_cannot_take).
            qputenv("VEMO_DB_PASSWORD", pw);
            EXPECT_THROW(DbConnection::open(db.settings(), "t-pw"), VbError);
            continue;
        }
        drop();
        create(QString::fromUtf8(pw));
        DbSettings s = db.settings();
        s.user = role;
        qputenv("VEMO_DB_PASSWORD", pw);
        try {
            QSqlDatabase c = DbConnection::open(s, "t-pw");
            QSqlQuery q = DbConnection::query(c);
            EXPECT_TRUE(q.exec(TestDatabase::tds() ? "SELECT SUSER_NAME()" : "SELECT current_user") && q.next());
            EXPECT_EQ(q.value(0).toString(), role);
            EXPECT_FALSE(c.databaseName().contains(QString::fromUtf8(pw).trimmed()));
        } catch (const VbError &e) {
            ADD_FAILURE() << e.description().toStdString();
        }
        DbConnection::close("t-pw");
        qputenv("VEMO_DB_PASSWORD", "falsch");
        try {
            DbConnection::open(s, "t-pw-wrong");
            ADD_FAILURE() << "wrong password accepted";
        } catch (const VbError &e) {
            EXPECT_TRUE(e.description().startsWith("Die Anmeldung an der Datenbank wurde abgelehnt"))
                << e.description().toStdString();
        }
    }
    drop();
}

// --- database command -------------------------------------------------------------------

class DatabaseCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.exec("CREATE TABLE public.vk_t (id int PRIMARY KEY, office int NOT NULL, "
                "CONSTRAINT office_positive CHECK (office > 0))");
        db.exec("GRANT SELECT, UPDATE ON public.vk_t TO " + db.appRole());
        db.exec("INSERT INTO public.vk_t SELECT g, CASE WHEN g <= 3 THEN 1 ELSE 2 END FROM generate_series(1, 10) g");
    }
    TestDatabase db;
};

TEST_F(DatabaseCommandTest, ExecuteReturnsTheExactNumberOfChangedRows)
{
    DatabaseCommand cmd;
    cmd.Connect();
    EXPECT_EQ(cmd.Execute("UPDATE vk_t SET office = 5 WHERE office = 1"), 3);
    EXPECT_EQ(cmd.Execute("UPDATE vk_t SET office = 5 WHERE office = 1"), 0);
    EXPECT_EQ(cmd.Execute("UPDATE vk_t SET office = 6 WHERE office IN (2, 5)"), 10);
    cmd.Disconnect();
    EXPECT_EQ(db.scalar("SELECT count(*) FROM public.vk_t WHERE office = 6").toInt(), 10);
}

TEST_F(DatabaseCommandTest, OpenResultSetCountsRowsAndMovesThroughThem)
{
    DatabaseCommand cmd;
    cmd.Connect();
    ASSERT_EQ(cmd.OpenResultSet("SELECT id AS Ps_Nr FROM vk_t WHERE office = 1 ORDER BY id", 0, ""), 3);
    QList<qint32> seen;
    do
        seen.append(cmd.ReadLong("Ps_Nr", 0));
    while (cmd.Move(3));
    EXPECT_EQ(seen, (QList<qint32>{1, 2, 3}));
    EXPECT_FALSE(cmd.Move(3));
    EXPECT_THROW(cmd.ReadLong("Ps_Nr", 0), VbError);
    cmd.CloseResultSet();

    // Several columns, read in turns and named in any case: each value comes from its own row and column.
    ASSERT_EQ(cmd.OpenResultSet("SELECT id, id * 10 AS tenfold FROM vk_t WHERE office = 1 ORDER BY id", 0, ""), 3);
    QList<QPair<qint32, qint32>> pairs;
    do
        pairs.append({cmd.ReadLong("TENFOLD", 0), cmd.ReadLong("Id", 0)});
    while (cmd.Move(3));
    EXPECT_EQ(pairs, (QList<QPair<qint32, qint32>>{{10, 1}, {20, 2}, {30, 3}}));
    EXPECT_TRUE(cmd.Move(1));
    EXPECT_EQ(cmd.ReadLong("id", 0), 1);
    cmd.CloseResultSet();

    EXPECT_EQ(cmd.OpenResultSet("SELECT id FROM vk_t WHERE office = 99", 0, ""), 0);
    EXPECT_THROW(cmd.ReadLong("id", 0), VbError);
    cmd.CloseResultSet();

    ASSERT_EQ(cmd.OpenResultSet("SELECT CAST(3000000000 AS bigint) AS big, CAST(NULL AS int) AS nothing", 0, ""), 1);
    EXPECT_THROW(cmd.ReadLong("big", 0), VbError);     // does not fit 32 bits
    EXPECT_THROW(cmd.ReadLong("nothing", 0), VbError); // NULL is no id
    EXPECT_THROW(cmd.ReadLong("missing", 0), VbError);
    cmd.Disconnect();
}

TEST_F(DatabaseCommandTest, FailuresCarryTheDriversTextAndNoPassword)
{
    DatabaseCommand cmd;
    cmd.Connect();
    try {
        cmd.Execute("UPDATE vk_t SET office = 0 WHERE id = 1");
        FAIL();
    } catch (const VbError &e) {
        // PostgreSQL's SQLSTATE in front of its text; SQL Server's number of a broken constraint.
        if (TestDatabase::tds()) {
            EXPECT_EQ(e.number(), 547);
        } else {
            EXPECT_EQ(e.number(), ErrNo::Database);
            EXPECT_TRUE(e.description().contains("[SQLSTATE 23514]")) << e.description().toStdString();
        }
        EXPECT_TRUE(e.description().contains("office_positive"));
    }
    try {
        cmd.OpenResultSet("SELEKT 1", 0, "");
        FAIL();
    } catch (const VbError &e) {
        // A syntax error: PostgreSQL's 42601; through FreeTDS the ODBC 2 state 37000 (ODBC 3: 42000).
        EXPECT_TRUE(e.description().contains(TestDatabase::tds() ? "[SQLSTATE 37000]" : "[SQLSTATE 42601]"))
            << e.description().toStdString();
    }
    // After the failures the connection still works.
    EXPECT_EQ(cmd.Execute("UPDATE vk_t SET office = 3 WHERE id = 1"), 1);

    const QString pw = TestDatabase::appPassword();
    ASSERT_FALSE(pw.isEmpty());
    db.terminateAppConnections();
    try {
        cmd.Execute("UPDATE vk_t SET office = 4 WHERE id = 1");
        FAIL() << "a dropped connection must not pass";
    } catch (const VbError &e) {
        EXPECT_EQ(e.number(), ErrNo::Connection) << e.description().toStdString();
        EXPECT_FALSE(e.description().isEmpty());
        EXPECT_FALSE(e.description().contains(pw));
        EXPECT_FALSE(e.source().contains(pw));
    }
    cmd.Disconnect();
    EXPECT_EQ(db.scalar("SELECT office FROM public.vk_t WHERE id = 1").toInt(), 3);
}

// A released command leaves its connection for the next command of the same thread (one server
// process instead of one per statement), but never a connection that died, nor to another thread
// or other settings; a thread's connection closes when the thread ends.
TEST_F(DatabaseCommandTest, ReleasedConnectionServesTheNextCommandOfTheThreadUnlessItDied)
{
    const auto serverProcess = [](bool disconnect) {
        DatabaseCommand c;
        c.Connect();
        c.OpenResultSet(TestDatabase::tds() ? "SELECT @@SPID AS pid" : "SELECT pg_backend_pid() AS pid", 0, "");
        const qint32 pid = c.ReadLong("pid", 0);
        if (disconnect)
            c.Disconnect();
        return pid;
    };
    const qint32 first = serverProcess(true);
    EXPECT_EQ(serverProcess(false), first);
    EXPECT_EQ(serverProcess(true), first);
    {
        DatabaseCommand c;
        c.Connect();
        EXPECT_THROW(c.Execute("UPDATE vk_t SET office = 0 WHERE id = 1"), VbError);
    }
    EXPECT_EQ(serverProcess(true), first); // a failed statement leaves the session usable

    db.terminateAppConnections();
    const qint32 second = serverProcess(true);
    EXPECT_NE(second, first);
    {
        DatabaseCommand c;
        c.Connect();
        EXPECT_EQ(c.Execute("UPDATE vk_t SET office = 7 WHERE id = 2"), 1);
    }

    // A thread of Qt's, as the program's workers are.
    qint32 ofThread = 0;
    std::unique_ptr<QThread> t(QThread::create([&] { ofThread = serverProcess(false); }));
    t->start();
    t->wait();
    EXPECT_NE(ofThread, second);
    const auto alive = [this](qint32 pid) { return db.sessionOpen(pid); };
    QElapsedTimer waited;
    waited.start();
    while (alive(ofThread) && waited.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(alive(ofThread)) << "the ended thread's connection is still open";

    {
        TestDatabase other;
        const qint32 there = serverProcess(true);
        EXPECT_NE(there, second);
        EXPECT_TRUE(other.sessionInThisDatabase(there));
    }
    EXPECT_NE(serverProcess(true), second); // the other database's connection was parked last
}

// Large id sets: a long statement text (the id list of a big client selection) and a large
// result arrive whole and exactly through both drivers.
TEST_F(DatabaseCommandTest, LargeIdListsAndLargeResultsAreExact)
{
    db.exec("INSERT INTO public.vk_t SELECT g, 3 FROM generate_series(11, 30000) g");
    QStringList ids;
    for (int i = 11; i <= 30000; i += 2)
        ids << QString::number(i);
    DatabaseCommand cmd;
    cmd.Connect();
    EXPECT_EQ(cmd.Execute("UPDATE vk_t SET office = 4 WHERE id IN (" + ids.join(',') + ")"), ids.size());
    ASSERT_EQ(cmd.OpenResultSet("SELECT g AS idAuftrag FROM generate_series(1, 250000) g ORDER BY g", 0, ""), 250000);
    qint64 sum = 0;
    qint32 last = 0;
    do {
        last = cmd.ReadLong("idAuftrag", 0);
        sum += last;
    } while (cmd.Move(3));
    EXPECT_EQ(last, 250000);
    EXPECT_EQ(sum, 250000LL * 250001 / 2);
    cmd.Disconnect();
}

// The count of a SQL Server batch is taken from the result that names it, whatever comes before
// (a trigger's SELECT), and the rest is read so the session is free. Only ODBC delivers several
// results of one batch; QPSQL keeps the last one only.
TEST_F(DatabaseCommandTest, TheBatchCountComesFromTheNamedResult)
{
    if (!TestDatabase::odbc())
        GTEST_SKIP() << "QPSQL liefert nur das letzte Ergebnis eines Stapels";
    QSqlDatabase c = DbConnection::open(db.settings(), "t-batch");
    {
        QSqlQuery q = DbConnection::query(c);
        ASSERT_TRUE(q.exec("SELECT 5 AS other; SELECT 7 AS vk_rowcount; SELECT 9 AS vk_rowcount"));
        EXPECT_EQ(DatabaseCommand::countFromBatch(q, "vk_rowcount"), 7);
        QSqlQuery after = DbConnection::query(c);
        ASSERT_TRUE(after.exec("SELECT 11") && after.next());
        EXPECT_EQ(after.value(0).toInt(), 11);
        after.finish(); // the next statement may not start while a result is still open (SQL Server)
        QSqlQuery none(c);
        none.setForwardOnly(true);
        ASSERT_TRUE(none.exec("SELECT 5 AS other"));
        EXPECT_FALSE(DatabaseCommand::countFromBatch(none, "vk_rowcount").has_value());
    }
    c = QSqlDatabase();
    DbConnection::close("t-batch");
}

TEST_F(DatabaseCommandTest, UseWithoutConnectAndAReplaceableFactory)
{
    DatabaseCommand cmd;
    EXPECT_THROW(cmd.Execute("UPDATE vk_t SET office = 1"), VbError);

    struct Failing : IDatabaseCommand {
        bool Connect() override { throw VbError(ErrNo::Connection, "kaputt"); }
        qint32 Execute(const QString &) override { return 0; }
        qint32 OpenResultSet(const QString &, qint32, const QString &) override { return 0; }
        qint32 ReadLong(const QString &, qint32) override { return 0; }
        bool Move(qint32) override { return false; }
        bool CloseResultSet() override { return false; }
        void Disconnect() override {}
    };
    ComponentFactory<IDatabaseCommand>::setCreator([] { return std::make_unique<Failing>(); });
    EXPECT_THROW(ComponentFactory<IDatabaseCommand>::create()->Connect(), VbError);
    ComponentFactory<IDatabaseCommand>::setCreator({});
    auto real = ComponentFactory<IDatabaseCommand>::create();
    EXPECT_TRUE(real->Connect());
    real->Disconnect();
}

} // namespace

// --- what the run's trust sends, per engine ----------------------------------------------------

// The texts that go to SQL Server cannot be run here: they are checked as texts, beside the
// PostgreSQL ones that the other tests run.
TEST(RunTrustTexts, LockTransactionAndLockTimeoutPerEngine)
{
    DbSettings pg;
    pg.driver = "QPSQL";
    pg.dialect = DbSettings::Dialect::PostgreSql;
    pg.lockTimeoutSeconds = 7;
    DbSettings mssql;
    mssql.driver = "QODBC";
    mssql.dialect = DbSettings::Dialect::TSql;
    mssql.lockTimeoutSeconds = 7;

    EXPECT_EQ(RunLock(pg).acquireStatement(), "SELECT pg_try_advisory_lock(24289720671355723) AS vk_sperre");
    EXPECT_EQ(RunLock(pg).releaseStatement(), "SELECT pg_advisory_unlock(24289720671355723) AS vk_frei");
    EXPECT_EQ(RunLock(mssql).acquireStatement(),
              "DECLARE @vk_ergebnis int; EXEC @vk_ergebnis = sp_getapplock @Resource = N'VemoKanzleiumstellung', "
              "@LockMode = N'Exclusive', @LockOwner = N'Session', @LockTimeout = 0; SELECT CASE WHEN @vk_ergebnis >= 0 "
              "THEN 1 ELSE 0 END AS vk_sperre;");
    EXPECT_EQ(RunLock(mssql).releaseStatement(),
              "EXEC sp_releaseapplock @Resource = N'VemoKanzleiumstellung', @LockOwner = N'Session';");

    EXPECT_EQ(DbConnection::lockTimeoutStatement(pg), "SET lock_timeout = '7s'");
    EXPECT_EQ(DbConnection::lockTimeoutStatement(mssql), "SET LOCK_TIMEOUT 7000");

    EXPECT_EQ(DatabaseCommand::beginTransactionTexts(true),
              (QStringList{"BEGIN TRANSACTION", "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"}));
    EXPECT_EQ(DatabaseCommand::beginTransactionTexts(false),
              (QStringList{"BEGIN TRANSACTION", "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE"}));
    EXPECT_EQ(DatabaseCommand::endTransactionTexts(false, true),
              (QStringList{"COMMIT TRANSACTION", "SET TRANSACTION ISOLATION LEVEL READ COMMITTED"}))
        << "the pooled SQL Server session gets its default isolation back";
    EXPECT_EQ(DatabaseCommand::endTransactionTexts(true, false), (QStringList{"ROLLBACK TRANSACTION"}));
    EXPECT_EQ(DatabaseCommand::lockTableText(false, "tAuftrag"),
              "SELECT TOP (1) 1 AS vk_sperre FROM dbo.tAuftrag WITH (TABLOCK, HOLDLOCK)");
    EXPECT_EQ(DatabaseCommand::lockTableText(true, "tAuftrag"), "LOCK TABLE dbo.tAuftrag IN SHARE ROW EXCLUSIVE MODE");
}

// A statement that waits longer than the setting for rows another session holds fails with the
// German text and error 1222 instead of waiting on; the pooled session rolls an open transaction
// back when its command is released.
TEST_F(DatabaseCommandTest, ALockWaitEndsAfterTheSettingAndAnOpenTransactionIsRolledBack)
{
    db.appendToMainIni("Sperrwartezeit=1");
    QSqlDatabase locker = db.session("locker");
    {
        QSqlQuery hold(locker);
        ASSERT_TRUE(hold.exec("BEGIN"));
        ASSERT_TRUE(hold.exec(db.adminSql("SELECT 1 FROM dbo.person_v4 WHERE ps_id = 101 FOR UPDATE")));
        DatabaseCommand cmd;
        cmd.Connect();
        QElapsedTimer t;
        t.start();
        try {
            cmd.Execute("UPDATE dbo.Person_v4 SET flZustKanzlei = 2 WHERE Ps_Id = 101");
            ADD_FAILURE() << "no lock timeout";
        } catch (const VbError &e) {
            EXPECT_EQ(e.number(), ErrNo::LockTimeout);
            EXPECT_TRUE(e.description().startsWith("Ein anderes Programm hält die betroffenen Zeilen gesperrt"));
        }
        EXPECT_LT(t.elapsed(), 10000);
        hold.exec("ROLLBACK");
    }
    const QString name = locker.connectionName();
    locker = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);

    {
        DatabaseCommand cmd;
        cmd.Connect();
        cmd.BeginTransaction();
        EXPECT_EQ(cmd.Execute("UPDATE dbo.Person_v4 SET flZustKanzlei = 2 WHERE Ps_Id = 101"), 1);
    }                     // released without commit
    DatabaseCommand next; // takes the pooled session
    next.Connect();
    EXPECT_EQ(next.OpenResultSet("SELECT flZustKanzlei FROM dbo.Person_v4 WHERE Ps_Id = 101", 0, {}), 1);
    EXPECT_EQ(next.ReadLong("flZustKanzlei", 0), 1);
}
