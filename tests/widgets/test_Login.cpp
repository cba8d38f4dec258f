#include "errors/VbError.h"
#include "support/TestDatabase.h"
#include "widgets/LoginInterop.h"
#include "widgets/MessageBoxService.h"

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
    }
    void TearDown() override
    {
        LoginInterop::setCredentialsProvider({});
        MessageBoxService::setTestMode(false);
    }
    LoginResult login(qint32 prepare = 3)
    {
        LoginInterop l;
        l.Prepare(prepare);
        return l.Login(0, 0);
    }

    TestDatabase db;
    QList<Attempt> attempts;
    QStringList messages;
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
