// SuiteSettings: the suite's settings files, read once at start-up into typed values.
#pragma once

#include "db/DbSettings.h"
#include "suite/SuiteHome.h"

#include <QString>
#include <QStringList>

// What the program takes from the suite home's settings files. They are read once, when the
// program starts (SuiteSettings::fromArguments in main and in the headless and scheduler tools),
// and the values stay as they were read while the program runs: a file changed meanwhile counts
// from the next start. The components that need a value take it from current(); the database
// layer gets the [Datenbank] part handed down (DbSettings::current()).
//
//   VemoSuite.ini [Datenbank]          where the database is (DbSettings)
//   VemoSuite.ini [Kanzleiumstellung]  OhneJournal=1: runs without the changeover journal
//   VemoSuite.ini [Protokoll]          GruppeDarfLesen=1: the owner's group may read the protocols
//   VemoSuite.ini [Sonderfunktion]     IgnoreSchedulerStatusOnProgStart=1: the scheduler is not
//                                      checked at start; SchedulerMaxAlterSekunden: the oldest
//                                      heartbeat of the scheduler that counts as reachable
//   daten/daten.ini [RELATIV]          NGPath: the directory put in front of the search path
struct SuiteSettings {
    SuiteHome home;
    // [Datenbank], or the error that reading it raised: raised where the database is first
    // needed, as before, not when the settings are read.
    LoadedDbSettings database;
    bool withoutJournal = false;
    bool protocolGroupMayRead = false;
    bool ignoreSchedulerStatusOnProgStart = false;
    qint32 schedulerMaxAgeSeconds = 120;
    QString ngPath;

    // Reads the settings files of the suite home. Never raises: a missing or unreadable file gives
    // the defaults (and, for [Datenbank], the error that says so).
    static SuiteSettings read(const SuiteHome &home);

    // Chooses the suite home from the command line and the environment (SuiteHome), reads its
    // settings and makes them the ones of this process.
    static SuiteSettings fromArguments(const QStringList &arguments);

    // The settings of this process. Before anything was installed: those of the default suite
    // home, read at the first call.
    static SuiteSettings current();
    // Makes the settings the ones of this process, the database layer's included: at start-up,
    // and in tests that work with a suite home of their own.
    static void install(const SuiteSettings &settings);
};
