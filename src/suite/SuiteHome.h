#pragma once

#include <QString>
#include <QStringList>

// The suite home: the folder that stands in for the office suite's installation. It holds
//   VemoSuite.ini          the suite's main settings file (database, special switches)
//   daten/                 the data directory, with daten.ini
//   protokoll/             the protocol directory
// Chosen, in this order, by the command-line option --suite-home=DIR, the environment
// variable VEMO_SUITE_HOME, or the default: where a Windows suite keeps it,
// %ProgramData%\VemoSuite (SuiteHome_win.cpp); on Linux the folder VemoSuite under the user's
// data directory, ~/.local/share/VemoSuite (SuiteHome_posix.cpp).
class SuiteHome {
public:
    explicit SuiteHome(QString root = {});

    // Resolves the suite home from the command line and the environment.
    static SuiteHome fromArguments(const QStringList &arguments);
    // The suite home that the components of this process use: the one of the installed settings
    // (SuiteSettings::current()).
    static SuiteHome current();

    const QString &root() const { return m_root; }
    QString mainIniFile() const;
    QString dataDir() const;
    QString protocolDir() const;

    // The suite home when neither the command line nor the environment names one.
    static QString defaultRoot();

private:
    QString m_root;
};
