#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "errors/VbError.h"
#include "suite/LoginCheck.h"
#include "support/ErrorOf.h"
#include "support/QtPrinters.h"
#include "support/TestDatabase.h"
#include "widgets/LoginInterop.h"
#include "widgets/MessageBoxService.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <sodium.h>
#include <memory>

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
        db.execSuite("UPDATE dbo.tMitarbeiterLogin SET PasswortHash = '" + h + "'");
        db.execSuite(
            "INSERT INTO dbo.tMitarbeiterLogin (Benutzer, PasswortHash, Mit_Id, Aktiv) VALUES ('ohnepw', NULL, 13, '1')");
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
        // The wait passes at once: on the server too.
        LoginInterop::setDelayHandler([this](qint32 seconds) {
            waits.append(seconds);
            waitIsOver();
        });
    }
    void TearDown() override
    {
        LoginInterop::setDelayHandler({});
        LoginInterop::setCredentialsProvider({});
        MessageBoxService::setTestMode(false);
    }
    void waitIsOver() const { db.exec("UPDATE dbo.tLoginFehlversuch SET GesperrtBis = now()"); }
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

// Every text in single quotes of what a session saw: the literals of statements, the values of a
// log's parameter lines.
QStringList quotedLiterals(const QString &text)
{
    static const QRegularExpression literal(QStringLiteral("'((?:[^']|'')*)'"));
    QStringList out;
    for (auto it = literal.globalMatch(text); it.hasNext();) {
        const QString v = it.next().captured(1).replace(QStringLiteral("''"), QStringLiteral("'"));
        if (v != QLatin1String("demo") && !out.contains(v))
            out << v;
    }
    return out;
}

bool holdsALongValue(const QStringList &values)
{
    return std::any_of(values.begin(), values.end(), [](const QString &v) { return v.size() >= 40; });
}

// A session of the program's role sends `value` as the answer of a login of "demo": does it log in?
bool logsIn(QSqlDatabase app, const QString &value)
{
    QSqlQuery q = DbConnection::query(app);
    q.prepare(SqlDialect::loginCheckQuery(DbConnection::isPostgres(app)));
    q.addBindValue(QStringLiteral("demo"));
    q.addBindValue(value);
    return q.exec() && q.next() && q.value(0).toInt() == 1;
}

// Another session of the program's role sends each value it saw as the answer of a login of
// "demo": as it is, and after asking for a challenge of its own. Answers the values that logged
// in. The failure count is cleared before each try, so that it is the check that refuses.
QStringList replayed(const TestDatabase &db, const QStringList &values)
{
    QSqlDatabase app = DbConnection::openDefault("t-replay");
    QStringList loggedIn;
    for (const QString &v : values) {
        for (const bool ownChallenge : {false, true}) {
            db.exec("DELETE FROM dbo.tLoginFehlversuch");
            if (ownChallenge) {
                QSqlQuery c = DbConnection::query(app);
                c.prepare(SqlDialect::loginChallengeQuery(DbConnection::isPostgres(app)));
                c.addBindValue(QStringLiteral("demo"));
                c.exec();
            }
            if (logsIn(app, v))
                loggedIn << v;
        }
    }
    const QString name = app.connectionName();
    app = QSqlDatabase();
    DbConnection::close(name);
    return loggedIn;
}

// The Argon2id value of the password with the stored salt: what a login must never send.
QString argon2Of(const QString &stored, const char *password)
{
    const QString params = stored.mid(stored.indexOf(QLatin1String("$argon2id$")));
    const QString salt = params.section('$', 4, 4);
    unsigned char rawSalt[crypto_pwhash_SALTBYTES];
    size_t n = 0;
    EXPECT_EQ(sodium_base642bin(rawSalt, sizeof rawSalt, salt.toLatin1().constData(), size_t(salt.size()), nullptr, &n,
                                nullptr, sodium_base64_VARIANT_ORIGINAL_NO_PADDING),
              0);
    unsigned char out[32];
    EXPECT_EQ(crypto_pwhash(out, sizeof out, password, strlen(password), rawSalt, crypto_pwhash_OPSLIMIT_MIN,
                            crypto_pwhash_MEMLIMIT_MIN, crypto_pwhash_ALG_ARGON2ID13),
              0);
    char encoded[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_ORIGINAL_NO_PADDING)];
    sodium_bin2base64(encoded, sizeof encoded, out, sizeof out, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    return QString::fromLatin1(encoded);
}

// The program's database login cannot read the verifiers; it only reaches the two check
// functions. What the table holds is no Argon2id value: an Argon2id string written into it is
// turned into the verifier.
TEST_F(LoginTest, TheProgramsLoginCannotReadThePasswordHashes)
{
    QSqlDatabase c = DbConnection::openDefault("t-hashes");
    {
        for (const char *sql : {"SELECT PasswortHash FROM dbo.tMitarbeiterLogin", "SELECT * FROM dbo.tLoginGeheimnis",
                                "SELECT count(*) FROM dbo.tLoginFehlversuch", "SELECT * FROM dbo.tLoginChallenge",
                                "UPDATE dbo.tLoginFehlversuch SET GesperrtBis = now()"}) {
            QSqlQuery q = DbConnection::query(c);
            EXPECT_FALSE(q.exec(TestDatabase::tds() ? QString(sql).replace("now()", "SYSDATETIMEOFFSET()") : QString(sql)))
                << sql;
            EXPECT_TRUE(refusedForWantOfARight(DbConnection::toError(q).description()))
                << DbConnection::toError(q).description().toStdString();
        }
        QSqlQuery q = DbConnection::query(c);
        q.prepare(SqlDialect::loginChallengeQuery(DbConnection::isPostgres(c)));
        q.addBindValue(QStringLiteral("demo"));
        ASSERT_TRUE(q.exec() && q.next());
        const QString stored =
            db.scalar("SELECT PasswortHash FROM dbo.tMitarbeiterLogin WHERE Benutzer = 'demo'::text").toString();
        EXPECT_TRUE(stored.startsWith("$vk-hmac-sha256" + q.value(0).toString())) << stored.toStdString();
        EXPECT_LT(q.value(0).toString().size(), stored.size() - 40) << "the verifier itself must not come back";
        EXPECT_FALSE(stored.contains(argon2Of(stored, kPassword))) << "the table keeps no Argon2id value";
        EXPECT_EQ(q.value(1).toString().size(), 64);
    }
    const QString name = c.connectionName();
    c = QSqlDatabase();
    DbConnection::close(name);
}

// An unknown name gets parameters like a known one's and a salt of its own, the same on every
// call, so neither the answer nor the work tells whether the name exists.
TEST_F(LoginTest, AnUnknownUserLooksLikeAKnownOne)
{
    QSqlDatabase c = DbConnection::openDefault("t-unknown");
    const auto parameters = [&c](const QString &user) {
        QSqlQuery q = DbConnection::query(c);
        q.prepare(SqlDialect::loginChallengeQuery(DbConnection::isPostgres(c)));
        q.addBindValue(user);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    };
    const QString known = parameters("demo");
    const QString unknown = parameters("niemand");
    EXPECT_EQ(unknown, parameters("niemand"));
    EXPECT_NE(unknown, parameters("niemand2"));
    EXPECT_EQ(unknown.section('$', 0, 3), known.section('$', 0, 3)) << unknown.toStdString();
    EXPECT_EQ(unknown.size(), known.size());
    EXPECT_EQ(parameters("ohnepw").section('$', 0, 3), known.section('$', 0, 3));
    const QString name = c.connectionName();
    c = QSqlDatabase();
    DbConnection::close(name);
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

    // The next start, after the wait: the count goes on.
    waitIsOver();
    failureLog.clear();
    waits.clear();
    attempts = {{"demo", "falsch-4"}, {"demo", QString::fromUtf8(kPassword)}};
    EXPECT_TRUE(login().Succeeded());
    EXPECT_EQ(waits, QList<qint32>{8});
    EXPECT_EQ(failureLog.size(), 1);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM dbo.tLoginFehlversuch WHERE Benutzer = 'demo'::text").toInt(), 0);

    if (!TestDatabase::tds()) { // the T-SQL check reckons the wait where it needs it, in no function
        EXPECT_EQ(db.scalar("SELECT dbo.vk_login_wartezeit(1)").toInt(), 0);
        EXPECT_EQ(db.scalar("SELECT dbo.vk_login_wartezeit(5)").toInt(), 16);
        EXPECT_EQ(db.scalar("SELECT dbo.vk_login_wartezeit(40)").toInt(), 30);
    }

    attempts = {{"eoeztuerk", QString::fromUtf8(kPassword)}};
    failureLog.clear();
    EXPECT_FALSE(login(1).Succeeded());
    EXPECT_EQ(failureLog, QStringList{"Anmeldung abgelehnt: Benutzer \"eoeztuerk\" ist gesperrt (nicht aktiv)"});
}

// A second session of the program's role watches the activity view during a login. The login's
// check waits for a row the test holds, so the watcher sees it while it runs; it replays
// everything it saw at once (the login still waiting) and again afterwards: none of it logs in.
TEST_F(LoginTest, WhatAnotherSessionSeesInTheActivityViewDoesNotLogIn)
{
    if (TestDatabase::tds())
        GTEST_SKIP() << "the activity view is PostgreSQL's; on SQL Server the program's login sees no other session's "
                        "statements (sys.dm_exec_requests needs VIEW SERVER STATE, which grants.sql does not give)";
    db.exec("INSERT INTO dbo.tLoginFehlversuch (Benutzer, Anzahl, Letzter) VALUES ('demo', 1, now())");
    std::atomic<bool> locked{false};
    QStringList seen;
    QStringList loggedInWhileWaiting;
    // QThreads, as the program's own: a Qt connection on a thread that Qt did not make crashes at
    // that thread's end on Windows (docs/windows.md).
    std::unique_ptr<QThread> watcher(QThread::create([&] {
        QSqlDatabase holder = db.session("holder");
        QSqlDatabase app = DbConnection::openDefault("t-watcher");
        {
            QSqlQuery hold(holder);
            EXPECT_TRUE(hold.exec("BEGIN"));
            EXPECT_TRUE(hold.exec(db.adminSql("SELECT 1 FROM dbo.tLoginFehlversuch WHERE Benutzer = 'demo'::text FOR UPDATE")));
            locked = true;
            QElapsedTimer t;
            t.start();
            bool waiting = false;
            while (!waiting && t.elapsed() < 20000) {
                QSqlQuery q(app);
                q.exec("SELECT query, coalesce(wait_event_type, '') FROM pg_stat_activity WHERE usename = "
                       "current_user AND datname = current_database() AND pid <> pg_backend_pid()");
                while (q.next()) {
                    seen << q.value(0).toString();
                    waiting = waiting || q.value(1).toString() == QLatin1String("Lock");
                }
            }
            EXPECT_TRUE(waiting) << "the login's check did not wait for the row";
            // Replayed while the login still waits: in a session of its own.
            std::unique_ptr<QThread> inFlight(QThread::create([&] {
                QSqlDatabase other = DbConnection::openDefault("t-replay");
                for (const QString &v : quotedLiterals(seen.join('\n')))
                    if (logsIn(other, v))
                        loggedInWhileWaiting << v;
                const QString name = other.connectionName();
                other = QSqlDatabase();
                DbConnection::close(name);
            }));
            inFlight->start();
            QThread::msleep(300);
            EXPECT_TRUE(hold.exec("COMMIT"));
            inFlight->wait();
        }
        for (QSqlDatabase *c : {&holder, &app}) {
            const QString name = c->connectionName();
            *c = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
        }
    }));
    watcher->start();
    while (!locked)
        QThread::msleep(5);
    const LoginCheck::Result r = LoginCheck::checkCredentials("demo", QString::fromUtf8(kPassword));
    watcher->wait();
    EXPECT_EQ(r.check, LoginCheck::Check::Ok);

    const QStringList values = quotedLiterals(seen.join('\n'));
    if (!TestDatabase::odbc()) { // through ODBC the view shows $1, $2 and no values
        ASSERT_TRUE(holdsALongValue(values)) << seen.join('\n').toStdString();
    }
    EXPECT_EQ(loggedInWhileWaiting, QStringList());
    EXPECT_EQ(replayed(db, values), QStringList());
}

// With every statement in the server's log, the log lets nobody log in either, and the
// password's Argon2id value is not in it.
TEST_F(LoginTest, NothingInTheServerLogLetsAnotherSessionLogIn)
{
    if (TestDatabase::tds())
        GTEST_SKIP() << "reads PostgreSQL's statement log (log_statement); SQL Server keeps no such log of its own";
    const QString log =
        db.scalar("SELECT setting FROM pg_settings WHERE name = 'data_directory'").toString() + "/../server.log";
    const QVariant size = db.scalar("SELECT (pg_stat_file('" + log + "', true)).size");
    if (size.isNull())
        GTEST_SKIP() << "no server log at " << log.toStdString();
    db.exec("ALTER DATABASE " + db.name() + " SET log_statement = 'all'");
    const QString argon2 = argon2Of(
        db.scalar("SELECT PasswortHash FROM dbo.tMitarbeiterLogin WHERE Benutzer = 'demo'::text").toString(), kPassword);
    ASSERT_EQ(LoginCheck::checkCredentials("demo", QString::fromUtf8(kPassword)).check, LoginCheck::Check::Ok);
    const QString text = db.scalar(QStringLiteral("SELECT pg_read_file('%1', %2, (pg_stat_file('%1')).size - %2)")
                                       .arg(log)
                                       .arg(size.toLongLong()))
                             .toString();
    db.exec("ALTER DATABASE " + db.name() + " RESET log_statement");
    const QStringList values = quotedLiterals(text);
    ASSERT_TRUE(holdsALongValue(values)) << text.toStdString();
    EXPECT_FALSE(text.contains(argon2)) << "the Argon2id value went to the server";
    EXPECT_EQ(replayed(db, values), QStringList());
}

// The wait after failed attempts is the server's: a new start of the program right after them is
// refused, even with the right password, without checking it, and told until when; once the
// wait is over the right password logs in.
TEST_F(LoginTest, TheServerRefusesAnAttemptBeforeTheWaitIsOverAlsoInTheNextStart)
{
    LoginInterop::setDelayHandler({});
    attempts = {{"demo", "falsch-1"}, {"demo", "falsch-2"}};
    EXPECT_FALSE(login(2).Succeeded());
    ASSERT_EQ(MessageBoxService::shown().size(), 1);
    EXPECT_TRUE(MessageBoxService::last().text.contains("erst in 2 Sekunden möglich"))
        << MessageBoxService::last().text.toStdString();

    // The next start, at once: refused unchecked and asked again, told until when (here nobody
    // answers any more); the failures stay two.
    messages.clear();
    failureLog.clear();
    attempts = {{"demo", QString::fromUtf8(kPassword)}};
    EXPECT_FALSE(login(1).Succeeded());
    ASSERT_EQ(messages.size(), 2);
    const QString refusal = messages[1];
    EXPECT_TRUE(refusal.contains(QRegularExpression("erst um \\d\\d:\\d\\d:\\d\\d Uhr möglich")))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("nicht geprüft")) << refusal.toStdString();
    EXPECT_EQ(db.scalar("SELECT Anzahl FROM dbo.tLoginFehlversuch WHERE Benutzer = 'demo'::text").toInt(), 2);
    ASSERT_EQ(failureLog.size(), 1);
    EXPECT_TRUE(failureLog.first().startsWith("Anmeldung abgewiesen: Benutzer \"demo\""))
        << failureLog.first().toStdString();

    // After the wait.
    QThread::sleep(3);
    attempts = {{"demo", QString::fromUtf8(kPassword)}};
    EXPECT_TRUE(login(1).Succeeded());
}

TEST_F(LoginTest, WithoutAnAnswerOffscreenTheDialogCountsAsCancelled)
{
    LoginInterop::setCredentialsProvider({});
    EXPECT_FALSE(login().Succeeded());
}

TEST_F(LoginTest, ADatabaseFailureIsRaised)
{
    db.execSuite("DROP TABLE dbo.tMitarbeiterLogin");
    attempts = {{"demo", kPassword}};
    EXPECT_THROW(login(), VbError);
}

} // namespace
