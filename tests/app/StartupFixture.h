#pragma once

#include "app/frmKanzleiumstellung.h"
#include "errors/ComponentFactory.h"
#include "suite/AEProtokollClass.h"
#include "suite/Clock.h"
#include "suite/ComponentCheck.h"
#include "suite/ProtocolFormat.h"
#include "suite/SystemParameters.h"
#include "support/QtPrinters.h"
#include "support/TestDatabase.h"
#include "widgets/BSErrorClass.h"
#include "widgets/CursorService.h"
#include "widgets/LoginInterop.h"
#include "widgets/MessageBoxService.h"
#include "widgets/ProtocolViewer.h"

#include <QEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <sodium.h>

// A start of the program on a fresh copy of the seed database: fixed clock, a known password
// for the login "demo" (hashed here), a fresh scheduler heartbeat, message boxes answered in
// advance, PATH restored afterwards.
class StartupFixture : public ::testing::Test {
protected:
    static constexpr const char *Password = "Start-Test 42";
    static QDateTime start() { return QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15)); }
    static QString protocolName() { return QStringLiteral("VemoKanzleiumstellung_20240501-093015"); }

    void SetUp() override
    {
        savedPath = qgetenv("PATH");
        MessageBoxService::setTestMode(true);
        BSErrorClass::clearReports();
        CursorService::clearChanges();
        Clock::setSource([] { return start(); });
        ASSERT_GE(sodium_init(), 0);
        char hash[crypto_pwhash_STRBYTES];
        ASSERT_EQ(
            crypto_pwhash_str(hash, Password, strlen(Password), crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN),
            0);
        db.execSuite(
            QStringLiteral("UPDATE dbo.tMitarbeiterLogin SET PasswortHash = '%1' WHERE Benutzer = 'demo'").arg(hash));
        db.exec("UPDATE dbo.tSchedulerStatus SET LetzterHerzschlag = now()");
        LoginInterop::setCredentialsProvider([this](LoginCredentials &c, const QString &) {
            if (!answerLogin)
                return false;
            c.user = QStringLiteral("demo");
            c.password = QString::fromUtf8(Password);
            return true;
        });
    }

    void TearDown() override
    {
        if (auto *v = ProtocolViewer::lastOpened())
            delete v;
        w.reset();
        LoginInterop::setCredentialsProvider({});
        ComponentFactory<IComponentCheck>::setCreator({});
        ComponentFactory<ISystemParameters>::setCreator({});
        ComponentFactory<IAEProtokoll>::setCreator({});
        ComponentFactory<IBSTools>::setCreator({});
        ComponentFactory<IROTEntrypoint>::setCreator({});
        ComponentFactory<ILoginInterop>::setCreator({});
        Clock::setSource({});
        MessageBoxService::setTestMode(false);
        qputenv("PATH", savedPath);
    }

    // Creates the window and counts how often it is shown.
    frmKanzleiumstellung &window()
    {
        if (!w) {
            w = std::make_unique<frmKanzleiumstellung>();
            w->installEventFilter(&showCounter);
        }
        return *w;
    }

    // The window loaded, shown and active, with offices 1 → 2 chosen.
    frmKanzleiumstellung &shownWithOffices()
    {
        frmKanzleiumstellung &f = window();
        f.Form_Load();
        EXPECT_FALSE(f.isUnloaded());
        f.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        EXPECT_TRUE(f.ctlKanzleiVon->selectNr(1));
        EXPECT_TRUE(f.ctlKanzleiAuf->selectNr(2));
        return f;
    }

    // The protocol entries of the program's start as "kind|procedure|message", without the
    // entries that the run lock, the run journal and the counts before the question add around
    // them: what stays is exactly the protocol of a program without them.
    QStringList protocol() const
    {
        QStringList out;
        for (const QString &e : fullProtocol())
            if (!isAddedEntry(e))
                out.append(e);
        return out;
    }
    QStringList fullProtocol() const
    {
        QStringList out;
        for (const ProtocolEntry &e :
             ProtocolFormat::readFile(db.home().protocolDir() + "/" + protocolName() + AEProtokollClass::Extension))
            out.append(QString::number(e.kind) + "|" + e.texts.value(0) + "|" + e.texts.value(1));
        return out;
    }
    static bool isAddedEntry(const QString &entry)
    {
        const QString proc = entry.section('|', 1, 1);
        return proc == QLatin1String("Umstellungsjournal") || proc == QLatin1String("Umstellungssperre")
               || proc == QStringLiteral("Zählung") || proc == QStringLiteral("Scheduler-Prüfung")
               || proc == QStringLiteral("Auswirkung") || proc == QStringLiteral("Nachprüfung")
               || proc.endsWith(QStringLiteral("Sperrprüfung")); // asked only when a statement takes a second
    }

    void appendToMainIni(const QByteArray &text) { db.appendToMainIni(text); }

    struct ShowCounter : QObject {
        int shows = 0;
        int boxesBeforeFirstShow = -1;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Show) {
                if (shows == 0)
                    boxesBeforeFirstShow = int(MessageBoxService::shown().size());
                ++shows;
            }
            return false;
        }
    };

    TestDatabase db;
    QByteArray savedPath;
    bool answerLogin = true;
    ShowCounter showCounter;
    std::unique_ptr<frmKanzleiumstellung> w;
};
