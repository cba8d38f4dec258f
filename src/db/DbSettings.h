#pragma once

#include "errors/VbError.h"

#include <QString>
#include <optional>

class LoadedDbSettings;

// Where the suite's database is, as the main settings file says in section [Datenbank]:
//   Treiber=QPSQL | QODBC
//   Server=...      QPSQL: socket directory or host; QODBC: unused (part of the DSN/text)
//   Port=...        QPSQL only
//   Datenbank=...   QPSQL: database name; QODBC: DSN name or ODBC connection text
//   Benutzer=...    login name (empty for Kerberos / trusted connections)
//   Optionen=...    extra driver options (QPSQL connect options, e.g. connect_timeout=5)
//   Wiederverbinden=...  seconds to wait for a restarting server (default 30, 0 = off)
//   Sperrwartezeit=...   seconds a statement waits for locked rows (default 30)
//   Dialekt=...     the server's SQL: T-SQL (SQL Server) or PostgreSQL; by default T-SQL for
//                   QODBC and PostgreSQL for QPSQL. QODBC with PostgreSQL reaches a PostgreSQL
//                   server through its ODBC driver (the tests run the ODBC path that way).
// A password never stands in the file: PostgreSQL takes it from its password file
// (PGPASSFILE or ~/.pgpass) or from the environment variable VEMO_DB_PASSWORD; SQL Server
// uses a DSN, Kerberos, or VEMO_DB_PASSWORD.
struct DbSettings {
    enum class Dialect { TSql, PostgreSql };

    QString driver;
    Dialect dialect = Dialect::TSql;
    QString server;
    int port = 0;
    QString database;
    QString user;
    QString options;
    // Seconds a new connection waits for a PostgreSQL server that went away after this program
    // had already connected (a restart): key Wiederverbinden, 0 switches the wait off.
    int reconnectSeconds = 30;
    // Seconds a statement waits for rows that another program holds locked before it fails
    // (key Sperrwartezeit, 1 to 3600): no statement of the program waits for a lock forever.
    int lockTimeoutSeconds = 30;
    QString sourceFile; // for error texts: which file to correct

    // The statements go to a PostgreSQL server (through QPSQL or through ODBC): the T-SQL texts
    // are rewritten for it.
    bool isPostgres() const { return dialect == Dialect::PostgreSql; }
    bool isOdbc() const { return driver == QLatin1String("QODBC"); }

    // Reads and checks the settings; a missing file, a missing key or a password in the file
    // raises a VbError whose German description says what is wrong and where to set it.
    static DbSettings fromIniFile(const QString &iniPath);
    // The database settings of this process. They are read once at start-up, with the rest of the
    // suite's settings, and handed to this layer with setCurrent; a new connection takes them from
    // here and never reads the file again. A [Datenbank] section that was wrong at start-up raises
    // its error here, where the program first needs the database, as reading the file there would;
    // before setCurrent, the German error that no suite home is chosen.
    static DbSettings current();
    static void setCurrent(const LoadedDbSettings &loaded);
};

// The [Datenbank] section as read once: the settings, or the error that reading them raised (the
// same VbError each time it is asked for).
class LoadedDbSettings {
public:
    LoadedDbSettings();
    explicit LoadedDbSettings(DbSettings settings);
    // Reads the file; an error is kept, not raised.
    static LoadedDbSettings fromIniFile(const QString &iniPath);

    bool isValid() const { return m_settings.has_value(); }
    // The settings; raises the kept error when the section was wrong.
    const DbSettings &get() const;

private:
    std::optional<DbSettings> m_settings;
    std::optional<VbError> m_error;
};
