#pragma once

#include "support/TestDatabase.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// The headless driver as a process of its own on a database's suite home, logged in as "demo"
// with the password given (the copy's login gets the hash of `from` first, when given).
namespace HeadlessRun {

inline void copyLogin(const TestDatabase &from, const TestDatabase &to)
{
    to.execSuite(QStringLiteral("UPDATE dbo.tMitarbeiterLogin SET PasswortHash = '%1' WHERE Benutzer = 'demo'")
                .arg(from.scalar("SELECT PasswortHash FROM dbo.tMitarbeiterLogin WHERE Benutzer = 'demo'::text").toString()));
}

inline void start(QProcess &p, const TestDatabase &on, const QString &password, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VK_PASSWORT", password);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The driver of the test tree is built with the sanitizers: the system libraries' own leaks are
    // suppressed as in the test binaries.
    env.insert("LSAN_OPTIONS", "suppressions=" VK_SOURCE_DIR "/tests/support/lsan.supp:print_suppressions=0");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VK_HEADLESS), QStringList{"--suite-home=" + on.home().root(), "--benutzer=demo"} + args);
    EXPECT_TRUE(p.waitForStarted());
}

// Runs the driver to its end; its exit code, its standard output and error.
inline int run(const TestDatabase &on, const QString &password, const QStringList &args, QString *out = nullptr,
               QString *err = nullptr)
{
    QProcess p;
    start(p, on, password, args);
    EXPECT_TRUE(p.waitForFinished(180000));
    // On Windows the C library writes the driver's line ends as CR LF.
    const auto text = [](const QByteArray &bytes) { return QString::fromUtf8(bytes).replace("\r\n", "\n"); };
    if (out)
        *out = text(p.readAllStandardOutput());
    const QString e = text(p.readAllStandardError());
    if (err)
        *err = e;
    else if (p.exitCode() != 0)
        std::printf("vk_headless %s: %s\n", qPrintable(args.join(' ')), qPrintable(e));
    return p.exitCode();
}

// The synchronisation's traces: every service agreement's office, and the client numbers handed to
// the portal (each once).
inline QString syncFingerprint(const TestDatabase &on)
{
    return on.scalar("SELECT string_agg(id || ':' || flkanzlei, ',' ORDER BY id) FROM dbo.tservicevereinbarung")
               .toString()
           + " | "
           + on.scalar("SELECT coalesce(string_agg(DISTINCT ps_nr::text, ','), '') FROM dbo.tportalausgang").toString();
}

// An undisturbed changeover 1 → 2 of these categories by the driver on a fresh copy `reference`
// (its scheduler alive, its demo login that of `loginFrom`), for what it leaves behind.
inline void runUndisturbed(const TestDatabase &reference, const TestDatabase &loginFrom, const QString &password,
                           const QString &categories)
{
    reference.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now() + interval '1 day'");
    copyLogin(loginFrom, reference);
    EXPECT_EQ(run(reference, password, {"--von=1", "--auf=2", "--kategorien=" + categories, "--umstellung"}), 0);
}

// Rows that another program holds locked (SELECT … FOR UPDATE in a transaction of a session of its
// own) until release() or the end of the object.
class HeldRows {
public:
    HeldRows(const TestDatabase &on, const QString &select) : m_db(on.session(QStringLiteral("locker")))
    {
        QSqlQuery q(m_db);
        EXPECT_TRUE(q.exec("BEGIN"));
        EXPECT_TRUE(q.exec(on.adminSql(select + QStringLiteral(" FOR UPDATE"))));
    }
    ~HeldRows() { release(); }
    HeldRows(const HeldRows &) = delete;
    HeldRows &operator=(const HeldRows &) = delete;
    void release()
    {
        if (!m_db.isValid())
            return;
        QSqlQuery(m_db).exec("ROLLBACK");
        const QString name = m_db.connectionName();
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

private:
    QSqlDatabase m_db;
};

} // namespace HeadlessRun
