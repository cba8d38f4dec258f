#pragma once

#include "support/TestDatabase.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// The headless driver as a process of its own on a database's suite home, logged in as "demo"
// with the password given (the copy's login gets the hash of `from` first, when given).
namespace HeadlessRun {

inline void copyLogin(const TestDatabase &from, const TestDatabase &to)
{
    to.exec(QStringLiteral("UPDATE dbo.tMitarbeiterLogin SET PasswortHash = '%1' WHERE Benutzer = 'demo'")
                .arg(from.scalar("SELECT PasswortHash FROM dbo.tMitarbeiterLogin WHERE Benutzer = 'demo'").toString()));
}

inline void start(QProcess &p, const TestDatabase &on, const char *password, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VK_PASSWORT", QString::fromUtf8(password));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The driver of the test tree is built with the sanitizers: the system libraries' own leaks are
    // suppressed as in the test binaries.
    env.insert("LSAN_OPTIONS", "suppressions=" VK_SOURCE_DIR "/tests/support/lsan.supp:print_suppressions=0");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VK_HEADLESS), QStringList{"--suite-home=" + on.home().root(), "--benutzer=demo"} + args);
    EXPECT_TRUE(p.waitForStarted());
}

// Runs the driver to its end; its exit code, its standard output and error.
inline int run(const TestDatabase &on, const char *password, const QStringList &args, QString *out = nullptr,
               QString *err = nullptr)
{
    QProcess p;
    start(p, on, password, args);
    EXPECT_TRUE(p.waitForFinished(180000));
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    const QString e = QString::fromUtf8(p.readAllStandardError());
    if (err)
        *err = e;
    if (p.exitCode() != 0)
        std::printf("vk_headless %s: %s\n", qPrintable(args.join(' ')), qPrintable(e));
    return p.exitCode();
}

} // namespace HeadlessRun
