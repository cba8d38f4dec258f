#include "db/DbConnection.h"
#include "errors/VbError.h"
#include "suite/LoginCheck.h"
#include "support/TestDatabase.h"
#include "widgets/LoginInterop.h"
#include "widgets/MessageBoxService.h"

#include <QSqlQuery>
#include <gtest/gtest.h>
#include <sodium.h>

namespace {

// A password for the test only, hashed here with the same library the login uses.
const char *kPassword = "Prüf-Passwort 7!";

QString hashOf(const char *password)
{
    EXPECT_GE(sodium_init(), 0);
    char out[crypto_pwhash_STRBYTES];
    EXPECT_EQ(
        crypto_pwhash_str(out, password, strlen(password), crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN), 0);
    return QString::fromLatin1(out);
}

struct Attempt {
    QString user;
    QString password;
    bool cancel = false;
};

class LoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MessageBoxService::setTestMode(true);
        const QString h = hashOf(kPassword);
        db.exec("UPDATE dbo.tMitarbeiterLogin SET PasswortHash = '" + h + "'");
        db.exec(
            "INSERT INTO dbo.tMitarbeiterLogin (Benutzer, PasswortHash, Mit_Id, Aktiv) VALUES ('ohnepw', NULL, 13, true)");
        LoginInterop::setCredentialsProvider([this](LoginCredentials &c, const QString &message) {
            messages.append(message);
            if (attempts.isEmpty())
                return false;
            const Attempt a = attempts.takeFirst();
            if (a.cancel)
                return false;
            c.user = a.user;
            c.password = a.password;
            return true;
        });
        LoginInterop::setDelayHandler([this](qint32 seconds) { waits.append(seconds); });
    }
    void TearDown() override
    {
        LoginInterop::setDelayHandler({});
        LoginInterop::setCredentialsProvider({});
        MessageBoxService::setTestMode(false);
    }
    LoginResult login(qint32 prepare = 3)
    {
        LoginInterop l;
        l.Prepare(prepare);
        l.SetFailureLog([this](const QString &m) { failureLog.append(m); });
        return l.Login(0, 0);
    }

    TestDatabase db;
    QList<Attempt> attempts;
    QStringList messages;
    QStringList failureLog;
    QList<qint32> waits;
};

TEST_F(LoginTest, TheRightPasswordLogsTheEmployeeIn)
{
    attempts = {{"demo", kPassword}};
    const LoginResult r = login();
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(r.MitId(), 11);
    EXPECT_EQ(messages, QStringList{""});
    EXPECT_TRUE(MessageBoxService::shown().isEmpty());
}

TEST_F(LoginTest, AWrongPasswordIsToldAndAnotherAttemptAllowed)
{
    attempts = {{"demo", "falsch"}, {"demo", kPassword}};
    const LoginResult r = login();
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(r.MitId(), 11);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1], "Benutzername oder Passwort ist falsch. Sie haben noch 2 Versuche.");
}

TEST_F(LoginTest, RefusedLoginsEndWithoutSuccess)
{
    struct Case {
        const char *name;
        QList<Attempt> attempts;
        qint32 prepare;
        qint32 asked;            // how often the user was asked
        const char *lastMessage; // part of the final box, nullptr: no box
    };
    const QString pw = QString::fromUtf8(kPassword);
    const Case cases[] = {
        {"cancel", {{"", "", true}}, 3, 1, nullptr},
        {"cancel_after_wrong", {{"demo", "x"}, {"", "", true}}, 3, 2, nullptr},
        {"three_wrong",
         {{"demo", "a"}, {"demo", "b"}, {"demo", "c"}, {"demo", pw}},
         3,
         3,
         "Benutzername oder Passwort ist falsch."},
        {"unknown_user", {{"niemand", pw}}, 1, 1, "Benutzername oder Passwort ist falsch."},
        {"no_password_set", {{"ohnepw", ""}}, 1, 1, "Benutzername oder Passwort ist falsch."},
        {"name_is_data_not_sql", {{"demo' OR '1'='1", pw}}, 1, 1, "Benutzername oder Passwort ist falsch."},
        {"case_of_the_name_counts", {{"DEMO", pw}}, 1, 1, "Benutzername oder Passwort ist falsch."},
        {"inactive_with_right_password",
         {{"eoeztuerk", pw}},
         1,
         1,
         "Der Benutzer \"eoeztuerk\" ist gesperrt (nicht aktiv)"},
        {"empty_name", {{"", pw}}, 1, 1, "Benutzername oder Passwort ist falsch."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxService::clearShown();
        messages.clear();
        attempts = c.attempts;
        const LoginResult r = login(c.prepare);
        EXPECT_FALSE(r.Succeeded());
        EXPECT_EQ(r.MitId(), 0);
        EXPECT_EQ(messages.size(), c.asked);
        if (!c.lastMessage) {
            EXPECT_TRUE(MessageBoxService::shown().isEmpty());
            continue;
        }
        ASSERT_EQ(MessageBoxService::shown().size(), 1);
        const auto box = MessageBoxService::last();
        EXPECT_TRUE(box.text.startsWith(QString::fromUtf8(c.lastMessage))) << box.text.toStdString();
        EXPECT_EQ(box.title, "Anmeldung");
        EXPECT_EQ(box.icon, MessageBoxService::Warning);
        EXPECT_FALSE(box.text.contains(pw));
    }
}

// The program's database login cannot read the hashes; it only reaches the two check functions.
TEST_F(LoginTest, TheProgramsLoginCannotReadThePasswordHashes)
{
    QSqlDatabase c = DbConnection::openDefault("t-hashes");
    {
        for (const char *sql : {"SELECT PasswortHash FROM dbo.tMitarbeiterLogin", "SELECT * FROM dbo.tLoginGeheimnis",
                                "SELECT count(*) FROM dbo.tLoginFehlversuch"}) {
            QSqlQuery q(c);
            EXPECT_FALSE(q.exec(sql)) << sql;
            EXPECT_TRUE(DbConnection::toError(q).description().contains("[SQLSTATE 42501]"))
                << DbConnection::toError(q).description().toStdString();
        }
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec("SELECT dbo.vk_login_parameter('demo')") && q.next());
        const QString stored =
            db.scalar("SELECT PasswortHash FROM dbo.tMitarbeiterLogin WHERE Benutzer = 'demo'").toString();
        EXPECT_TRUE(stored.startsWith(q.value(0).toString()));
        EXPECT_LT(q.value(0).toString().size(), stored.size() - 40) << "the hash itself must not come back";
    }
    const QString name = c.connectionName();
    c = QSqlDatabase();
    DbConnection::close(name);
}

// An unknown name gets parameters like a known one's and a salt of its own, the same on every
// call, so neither the answer nor the work tells whether the name exists.
TEST_F(LoginTest, AnUnknownUserLooksLikeAKnownOne)
{
    const auto parameters = [this](const QString &user) {
        return db.scalar("SELECT dbo.vk_login_parameter('" + user + "')").toString();
    };
    const QString known = parameters("demo");
    const QString unknown = parameters("niemand");
    EXPECT_EQ(unknown, parameters("niemand"));
    EXPECT_NE(unknown, parameters("niemand2"));
    EXPECT_EQ(unknown.section('$', 0, 3), known.section('$', 0, 3)) << unknown.toStdString();
    EXPECT_EQ(unknown.size(), known.size());
    EXPECT_EQ(parameters("ohnepw").section('$', 0, 3), known.section('$', 0, 3));
    const LoginCheck::Result r = LoginCheck::checkCredentials("niemand", QString::fromUtf8(kPassword));
    EXPECT_EQ(r.check, LoginCheck::Check::WrongCredentials);
    EXPECT_EQ(r.failures, 1);
}

// Each failed attempt is logged with the name and its count, never the password; after the
// second failure in a row the next attempt waits, longer each time, also in the next program
// start; a successful login ends the count.
TEST_F(LoginTest, FailuresAreLoggedAndTheWaitGrows)
{
    attempts = {{"demo", "falsch-1"}, {"demo", "falsch-2"}, {"demo", "falsch-3"}};
    EXPECT_FALSE(login().Succeeded());
    EXPECT_EQ(failureLog, (QStringList{"Anmeldung fehlgeschlagen: Benutzer \"demo\", Fehlversuch 1 in Folge",
                                       "Anmeldung fehlgeschlagen: Benutzer \"demo\", Fehlversuch 2 in Folge",
                                       "Anmeldung fehlgeschlagen: Benutzer \"demo\", Fehlversuch 3 in Folge"}));
    EXPECT_EQ(waits, QList<qint32>{2});
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[2], "Benutzername oder Passwort ist falsch. Sie haben noch einen Versuch. Nach mehreren "
                           "Fehlversuchen ist die nächste Anmeldung erst in 2 Sekunden möglich.");
    for (const QString &m : failureLog + messages)
        EXPECT_FALSE(m.contains("falsch-")) << m.toStdString();

    // The next start: the count goes on.
    failureLog.clear();
    waits.clear();
    attempts = {{"demo", "falsch-4"}, {"demo", QString::fromUtf8(kPassword)}};
    EXPECT_TRUE(login().Succeeded());
    EXPECT_EQ(waits, QList<qint32>{8});
    EXPECT_EQ(failureLog.size(), 1);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tLoginFehlversuch WHERE Benutzer = 'demo'").toInt(), 0);

    EXPECT_EQ(LoginCheck::delayAfter(1), 0);
    EXPECT_EQ(LoginCheck::delayAfter(5), 16);
    EXPECT_EQ(LoginCheck::delayAfter(40), 30);

    attempts = {{"eoeztuerk", QString::fromUtf8(kPassword)}};
    failureLog.clear();
    EXPECT_FALSE(login(1).Succeeded());
    EXPECT_EQ(failureLog, QStringList{"Anmeldung abgelehnt: Benutzer \"eoeztuerk\" ist gesperrt (nicht aktiv)"});
}

TEST_F(LoginTest, WithoutAnAnswerOffscreenTheDialogCountsAsCancelled)
{
    LoginInterop::setCredentialsProvider({});
    EXPECT_FALSE(login().Succeeded());
}

TEST_F(LoginTest, ADatabaseFailureIsRaised)
{
    db.exec("DROP TABLE dbo.tMitarbeiterLogin");
    attempts = {{"demo", kPassword}};
    EXPECT_THROW(login(), VbError);
}

} // namespace
