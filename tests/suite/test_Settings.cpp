// The suite's settings: read once at start-up, a wrong [Datenbank] said where the database is first needed.
#include "db/ScopedConnection.h"
#include "suite/ROTEntrypoint.h"
#include "suite/SuiteSettings.h"
#include "support/ErrorOf.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Files changed while the program runs count from its next start: a new connection opens with the
// settings of the start, and the switches keep their values.
TEST(SuiteSettingsTest, AreReadOnceAtStartAndNotAgainForANewConnection)
{
    TestDatabase db;
    const SuiteSettings atStart = SuiteSettings::current();
    ASSERT_TRUE(atStart.database.isValid());

    writeFile(db.home().mainIniFile(), "[Datenbank]\nTreiber=XYZ\nDatenbank=anders\nSperrwartezeit=7\n"
                                       "[Kanzleiumstellung]\nOhneJournal=1\n"
                                       "[Protokoll]\nGruppeDarfLesen=1\n"
                                       "[Sonderfunktion]\nIgnoreSchedulerStatusOnProgStart=\"1\"\n"
                                       "SchedulerMaxAlterSekunden=300\n");
    writeFile(db.home().dataDir() + "/daten.ini", "[RELATIV]\nNGPath=/opt/ng\n");

    for (int i = 0; i < 2; ++i) {
        ScopedConnection c(QStringLiteral("Einstellungen"));
        EXPECT_TRUE(c.db().isOpen());
    }
    EXPECT_EQ(DbSettings::current().database, atStart.database.get().database);
    EXPECT_EQ(DbSettings::current().lockTimeoutSeconds, 30);
    const SuiteSettings now = SuiteSettings::current();
    EXPECT_FALSE(now.withoutJournal);
    EXPECT_FALSE(now.protocolGroupMayRead);
    EXPECT_FALSE(now.ignoreSchedulerStatusOnProgStart);
    EXPECT_EQ(ROTEntrypoint::maxAgeSeconds(), ROTEntrypoint::DefaultMaxAgeSeconds);
    EXPECT_EQ(now.ngPath, "");

    // The next start reads what the files say now.
    const SuiteSettings next = SuiteSettings::read(db.home());
    EXPECT_FALSE(next.database.isValid());
    EXPECT_TRUE(next.withoutJournal);
    EXPECT_TRUE(next.protocolGroupMayRead);
    EXPECT_TRUE(next.ignoreSchedulerStatusOnProgStart);
    EXPECT_EQ(next.schedulerMaxAgeSeconds, 300);
    EXPECT_EQ(next.ngPath, "/opt/ng");
}

// Reading the settings never fails on a wrong [Datenbank]: the error that reading the section
// gives (number, German text, source) comes where the database is first needed, and again at each
// further attempt; the other settings are read all the same.
TEST(SuiteSettingsTest, AWrongDatabaseSectionRaisesTheSameErrorWhereTheDatabaseIsFirstNeeded)
{
    const struct {
        const char *name;
        const char *ini; // nullptr: no file at all
    } cases[] = {
        {"no_file", nullptr},
        {"unknown_driver", "[Datenbank]\nTreiber=XYZ\nDatenbank=x\n"},
        {"password", "[Datenbank]\nTreiber=QPSQL\nDatenbank=x\nPasswort=geheim\n"},
        {"bad_port", "[Datenbank]\nTreiber=QPSQL\nDatenbank=x\nPort=abc\n"},
        {"no_database", "[Datenbank]\nTreiber=QPSQL\n"},
    };
    const SuiteSettings before = SuiteSettings::current();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const SuiteHome home(dir.path());
        if (c.ini)
            writeFile(home.mainIniFile(),
                      QByteArray(c.ini) + "[Sonderfunktion]\nSchedulerMaxAlterSekunden=300\n");
        const VbError expected = errorOf([&] { DbSettings::fromIniFile(home.mainIniFile()); });

        SuiteSettings s;
        ASSERT_NO_THROW(s = SuiteSettings::read(home));
        EXPECT_EQ(s.schedulerMaxAgeSeconds, c.ini ? 300 : ROTEntrypoint::DefaultMaxAgeSeconds);
        ASSERT_NO_THROW(SuiteSettings::install(s));
        for (int attempt = 0; attempt < 2; ++attempt) {
            const VbError e = errorOf([] { ScopedConnection conn(QStringLiteral("Einstellungen")); });
            EXPECT_EQ(e.number(), ErrNo::Settings);
            EXPECT_EQ(e.description(), expected.description());
            EXPECT_EQ(e.source(), expected.source());
        }
    }
    SuiteSettings::install(before);
}

} // namespace
