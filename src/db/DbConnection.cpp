#include "db/DbConnection.h"

#include "db/OdbcConnectionString.h"
#include "db/OdbcPlatform.h"
#include "db/SqlDialect.h"

#include <QAtomicInteger>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>
#include <QThread>

namespace {
QAtomicInteger<quint64> g_counter;
// Set by a connection that opens: from then on a server that cannot be reached is most likely
// restarting, and a new connection waits for it for a while. Cleared when such a wait ran out.
QAtomicInteger<bool> g_connectedOnce;

// The dialect of a connection travels with its driver object (one per connection).
const char *const kDialectProperty = "vkPostgresDialect";
const char *const kOdbcProperty = "vkOdbc";

QString lowerText(const QSqlError &e) { return (e.databaseText() + QLatin1Char(' ') + e.driverText()).toLower(); }

bool credentialsRefused(const QString &lower)
{
    return lower.contains(QLatin1String("password authentication failed"))
           || lower.contains(QLatin1String("no password supplied"))
           || (lower.contains(QLatin1String("login failed")) && !lower.contains(QLatin1String("cannot open database")))
           || (lower.contains(QLatin1String("role")) && lower.contains(QLatin1String("does not exist")));
}

bool databaseMissing(const QString &lower)
{
    // PostgreSQL: database "x" does not exist; SQL Server (4060): Cannot open database "x"
    // requested by the login. The login failed.
    return (lower.contains(QLatin1String("database")) && lower.contains(QLatin1String("does not exist")))
           || lower.contains(QLatin1String("cannot open database"));
}

// A server that is away or not ready yet: libpq's words (also through psqlODBC, which passes
// them on), and what the ODBC drivers for SQL Server say of a server they cannot reach or lost
// (SQLSTATE 08001, 08S01, login timeout HYT00). A refused login or a missing database is no such
// case.
bool serverAway(const QSqlError &e)
{
    const QString t = lowerText(e);
    if (credentialsRefused(t) || databaseMissing(t))
        return false;
    for (const char *words :
         {"no such file or directory", "connection refused", "the database system is starting up",
          "the database system is shutting down", "the database system is in recovery mode",
          "the database system is not yet accepting connections", "server closed the connection unexpectedly",
          "terminating connection", "08001", "08s01", "08004", "hyt00", "login timeout expired",
          "communication link failure", "tcp provider", "unable to connect", "server is not found",
          "adaptive server connection failed", "unable to connect to data source"})
        if (t.contains(QLatin1String(words)))
            return true;
    return false;
}

QString settingsHint(const DbSettings &s)
{
    return QStringLiteral(" Prüfen Sie den Abschnitt [Datenbank] der Datei ")
           + (s.sourceFile.isEmpty() ? QStringLiteral("VemoSuite.ini") : s.sourceFile) + QStringLiteral(".");
}

QString withOption(QString options, const QString &key, const QString &value)
{
    if (!options.contains(key + QLatin1Char('='), Qt::CaseInsensitive)) {
        if (!options.isEmpty())
            options += QLatin1Char(';');
        options += key + QLatin1Char('=') + value;
    }
    return options;
}

// The place to name in a German message: the server, or for ODBC the text without secrets.
QString where(const DbSettings &s)
{
    if (!s.isOdbc())
        return QStringLiteral("Server \"") + s.server + QStringLiteral("\", Datenbank \"") + s.database
               + QStringLiteral("\"");
    QList<OdbcConnectionString::Attribute> attrs;
    QString ignored;
    OdbcConnectionString::parse(s.database, &attrs, &ignored);
    QString server = OdbcConnectionString::value(attrs, QStringLiteral("SERVER"));
    if (server.isNull())
        server = OdbcConnectionString::value(attrs, QStringLiteral("Servername"));
    QString dsn = OdbcConnectionString::value(attrs, QStringLiteral("DSN"));
    QString db = OdbcConnectionString::value(attrs, QStringLiteral("DATABASE"));
    if (!dsn.isNull())
        return QStringLiteral("ODBC-DSN \"") + dsn + QStringLiteral("\"");
    return QStringLiteral("Server \"") + server + QStringLiteral("\", Datenbank \"") + db + QStringLiteral("\"");
}

// The ODBC driver named in the connection text (or the DSN) is not set up on this computer:
// the driver manager's own words (Windows, also in German; unixODBC), SQLSTATE IM002.
bool driverMissing(const QString &lower)
{
    for (const char *words : {"im002", "data source name not found", "datenquellenname wurde nicht gefunden",
                              "can't open lib", "specified driver could not be loaded",
                              "angegebene treiber konnte nicht geladen werden"})
        if (lower.contains(QLatin1String(words)))
            return true;
    return false;
}

VbError connectError(const DbSettings &s, const QSqlError &e)
{
    const QString lower = lowerText(e);
    QString what;
    if (s.isOdbc() && driverMissing(lower)) {
        what = QStringLiteral("Der ODBC-Treiber oder die Datenquelle ist auf diesem Rechner nicht eingerichtet (")
               + where(s)
               + QStringLiteral("). Für SQL Server installieren Sie den \"ODBC Driver 18 for SQL Server\" (oder "
                                "FreeTDS) und nennen ihn in DRIVER={…} so, wie ihn die ODBC-Datenquellenverwaltung "
                                "(64 Bit) zeigt, oder richten dort die Datenquelle (DSN) ein.");
    } else if (databaseMissing(lower)) {
        what = QStringLiteral("Die Datenbank gibt es auf dem Server nicht, oder der Benutzer \"") + s.user
               + QStringLiteral("\" darf sie nicht öffnen (") + where(s) + QStringLiteral("; Schlüssel Datenbank).");
    } else if (credentialsRefused(lower)) {
        what = QStringLiteral("Die Anmeldung an der Datenbank wurde abgelehnt (Benutzer \"") + s.user
               + QStringLiteral("\" oder Passwort falsch). Den Benutzer stellen Sie im Schlüssel Benutzer ein, "
                                "das Passwort in der Passwortdatei von PostgreSQL (PGPASSFILE), im ODBC-DSN "
                                "oder in der Umgebungsvariablen VEMO_DB_PASSWORD.");
    } else {
        what = QStringLiteral("Die Datenbank ist nicht erreichbar (") + where(s) + QStringLiteral(").");
    }
    QString detail = e.databaseText().trimmed();
    if (detail.isEmpty())
        detail = e.driverText().trimmed();
    return VbError(ErrNo::Connection,
                   what + settingsHint(s)
                       + (detail.isEmpty() ? QString() : QStringLiteral(" Meldung des Treibers: ") + detail),
                   QStringLiteral("DbConnection"));
}

// --- ODBC diagnostics ---------------------------------------------------------------------

struct Diagnostic {
    QString state;
    qint32 native = 0;
    QString text;
};

QList<Diagnostic> diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    QList<Diagnostic> out;
    if (!handle)
        return out;
    for (SQLSMALLINT i = 1; i < 20; ++i) {
        SQLWCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[2048] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(type, handle, i, state, &native, message,
                                           SQLSMALLINT(sizeof(message) / sizeof(SQLWCHAR)), &length);
        if (!SQL_SUCCEEDED(r))
            break;
        static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
        const qsizetype len = std::min<qsizetype>(length, qsizetype(sizeof(message) / sizeof(SQLWCHAR)) - 1);
        out.append({QString::fromUtf16(reinterpret_cast<const char16_t *>(state)), qint32(native),
                    QString::fromUtf16(reinterpret_cast<const char16_t *>(message), len).trimmed()});
    }
    return out;
}

SQLHANDLE handleOf(const QVariant &v)
{
    return v.isValid() && v.metaType() == QMetaType::fromType<void *>() ? v.value<void *>() : nullptr;
}

// Whether the driver knows the connection is gone (the server ended the session): a driver may
// report that only as a general error of the statement (FreeTDS: S1000 "Unknown error").
bool connectionDead(SQLHANDLE dbc)
{
    if (!dbc)
        return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    const SQLRETURN r = SQLGetConnectAttrW(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    return SQL_SUCCEEDED(r) && dead == SQL_CD_TRUE;
}

bool lostState(const QString &state)
{
    // 08xxx: connection exceptions; 57P01-57P03: the PostgreSQL server shuts down or cannot
    // take connections (a restart or failover); HYT01: connection timeout.
    return state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P0"))
           || state == QLatin1String("HYT01");
}

VbError fromDiagnostics(const QList<Diagnostic> &diags, const QSqlError &fallback, bool postgres)
{
    // The first record with a SQLSTATE other than a warning's carries the error.
    const Diagnostic *d = nullptr;
    for (const Diagnostic &x : diags)
        if (!x.state.startsWith(QLatin1String("01"))) {
            d = &x;
            break;
        }
    if (!d)
        return DbConnection::toError(fallback, postgres);
    QString text = d->text;
    // psqlODBC adds its own sentence after the server's message.
    text.remove(QRegularExpression(QStringLiteral(";?\\s*Error while executing the query\\s*$")));
    text = text.trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Datenbankfehler");
    if (auto e = DbConnection::lockOrConflict(d->state, postgres ? 0 : d->native, postgres, text))
        return *e;
    QString prefix = QStringLiteral("[SQLSTATE ") + d->state;
    qint32 number = ErrNo::Database;
    // The native number is SQL Server's error number; psqlODBC's are its own internal ones.
    if (!postgres && d->native != 0)
        number = d->native;
    if (lostState(d->state)) {
        if (number != ErrNo::Database)
            prefix += QStringLiteral("; ") + QString::number(number);
        number = ErrNo::Connection;
    }
    return VbError(number, prefix + QStringLiteral("] ") + text, QStringLiteral("Datenbank"));
}

bool postgresDriver(const QSqlDriver *driver)
{
    if (!driver)
        return false;
    const QVariant p = driver->property(kDialectProperty);
    return p.isValid() ? p.toBool() : driver->dbmsType() == QSqlDriver::PostgreSQL;
}
} // namespace

namespace DbConnection {

QSqlDatabase open(const DbSettings &s, const QString &connectionName)
{
    if (!QSqlDatabase::isDriverAvailable(s.driver))
        throw VbError(ErrNo::Connection,
                      QStringLiteral("Der Datenbanktreiber ") + s.driver
                          + QStringLiteral(" ist nicht installiert (Qt-SQL-Treiber fehlt).") + settingsHint(s),
                      QStringLiteral("DbConnection"));
    const QByteArray pw = qgetenv("VEMO_DB_PASSWORD");
    QString odbcText;
    QString odbcTextWithoutPassword;
    if (s.isOdbc()) {
        // Built before the connection exists, so a refusal leaves nothing behind.
        odbcText = OdbcConnectionString::forQt(s.database, s.user, QString::fromUtf8(pw), !s.isPostgres());
        odbcTextWithoutPassword = OdbcConnectionString::forQt(s.database, s.user, QString(), !s.isPostgres());
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(s.driver, connectionName);
    db.driver()->setProperty(kDialectProperty, s.isPostgres());
    db.driver()->setProperty(kOdbcProperty, s.isOdbc());
    QString options = s.options;
    if (!s.isOdbc()) {
        db.setHostName(s.server);
        if (s.port > 0)
            db.setPort(s.port);
        db.setDatabaseName(s.database);
        db.setUserName(s.user);
        if (!pw.isEmpty())
            db.setPassword(QString::fromUtf8(pw));
        options = withOption(options, QStringLiteral("connect_timeout"), QStringLiteral("10"));
        options = withOption(options, QStringLiteral("application_name"), QStringLiteral("VemoKanzleiumstellung"));
    } else {
        // User and password stand in the text, in braces; Qt's own would be appended unbraced.
        db.setDatabaseName(odbcText);
        options = withOption(options, QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT"), QStringLiteral("10"));
    }
    db.setConnectOptions(options);
    QElapsedTimer waiting;
    waiting.start();
    while (!db.open()) {
        const QSqlError error = db.lastError();
        if (g_connectedOnce.loadRelaxed() && serverAway(error)
            && waiting.elapsed() < qint64(s.reconnectSeconds) * 1000) {
            QThread::msleep(250);
            continue;
        }
        // A server still away after the whole wait is down, not restarting: the next
        // connections fail at once until one opens again, so a run does not wait per statement.
        if (serverAway(error))
            g_connectedOnce.storeRelaxed(false);
        VbError err = connectError(s, error);
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw err;
    }
    g_connectedOnce.storeRelaxed(true);
    // The password is not needed any more; keep it out of the connection object.
    db.setPassword(QString());
    // No statement waits forever for rows that another program holds locked. (0 is never read from
    // a settings file; a caller that knows the server cannot take the statement leaves it out.)
    if (s.lockTimeoutSeconds > 0) {
        QSqlQuery q = DbConnection::query(db);
        if (!q.exec(lockTimeoutStatement(s))) {
            VbError err = toError(q.lastError(), s.isPostgres());
            q = QSqlQuery();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
            throw err;
        }
    }
    if (s.isOdbc())
        db.setDatabaseName(odbcTextWithoutPassword);
    return db;
}

QSqlDatabase openDefault(const QString &purpose) { return openDefault(purpose, DbSettings::current()); }

QSqlDatabase openDefault(const QString &purpose, const DbSettings &settings)
{
    return open(settings, purpose + QLatin1Char('-') + QString::number(++g_counter));
}

void close(const QString &connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

QString lockTimeoutStatement(const DbSettings &s)
{
    return s.isPostgres() ? QStringLiteral("SET lock_timeout = '%1s'").arg(s.lockTimeoutSeconds)
                          : QStringLiteral("SET LOCK_TIMEOUT %1").arg(qint64(s.lockTimeoutSeconds) * 1000);
}

bool isPostgres(const QSqlDatabase &db) { return postgresDriver(db.driver()); }

bool isOdbc(const QSqlDatabase &db) { return db.driverName() == QLatin1String("QODBC"); }

qint64 sessionId(const QSqlDatabase &db)
{
    QSqlQuery q = DbConnection::query(db);
    if (!q.exec(isPostgres(db) ? QStringLiteral("SELECT pg_backend_pid()") : QStringLiteral("SELECT @@SPID"))
        || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

QSqlQuery query(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    return q;
}

QString adapt(const QSqlDatabase &db, const QString &tsql)
{
    return isPostgres(db) ? SqlDialect::toPostgres(tsql) : tsql;
}

// Two failures the changeover treats apart, from the SQLSTATE (PostgreSQL, also through ODBC) or
// SQL Server's number: a lock wait that ran out, and a lost conflict of transactions.
std::optional<VbError> lockOrConflict(const QString &state, qint32 native, bool postgres, const QString &text)
{
    // A server that speaks T-SQL on top of PostgreSQL reports both under one general number of its
    // own (33557097), with PostgreSQL's text and no SQLSTATE of either kind: known by the text.
    const bool generalNumber = !postgres && native == 33557097;
    const bool lockText = generalNumber && text.contains(QLatin1String("due to lock timeout"));
    const bool conflictText = generalNumber && (text.contains(QLatin1String("could not serialize access"))
                                                || text.contains(QLatin1String("deadlock detected")));
    if (state == QLatin1String("55P03") || (!postgres && native == ErrNo::LockTimeout) || lockText)
        return VbError(ErrNo::LockTimeout,
                       QStringLiteral("Ein anderes Programm hält die betroffenen Zeilen gesperrt; die Anweisung hat "
                                      "die eingestellte Wartezeit (Schlüssel Sperrwartezeit im Abschnitt [Datenbank]) "
                                      "gewartet und wurde abgebrochen. Meldung des Servers: ")
                           + text,
                       QStringLiteral("Datenbank"));
    if (state == QLatin1String("40001") || state == QLatin1String("40P01")
        || (!postgres && (native == ErrNo::TransactionConflict || native == 3960)) || conflictText)
        return VbError(ErrNo::TransactionConflict,
                       QStringLiteral("Die Zeilen wurden gleichzeitig von einem anderen Programm geändert "
                                      "(Konflikt zweier Transaktionen). Meldung des Servers: ")
                           + text,
                       QStringLiteral("Datenbank"));
    return std::nullopt;
}

VbError toError(const QSqlError &error, bool postgres)
{
    const QString code = error.nativeErrorCode().trimmed();
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Datenbankfehler");
    const bool lost = error.type() == QSqlError::ConnectionError || isConnectionLost(error);
    bool numeric = false;
    const qint32 n = code.section(QLatin1Char(';'), 0, 0).toInt(&numeric);
    // A lock wait that ran out and a lost conflict of transactions get their own numbers and a
    // German text on both engines: the changeover reports the first and retries after the second.
    if (auto e = lockOrConflict(postgres ? code : QString(), numeric ? n : 0, postgres, text))
        return *e;
    if (!postgres && numeric && n != 0 && !lost)
        return VbError(n, text, QStringLiteral("Datenbank"));
    // PostgreSQL reports a five-character SQLSTATE, which is no number (even where it has only digits).
    if (!code.isEmpty() && (postgres || !numeric))
        text = QStringLiteral("[SQLSTATE ") + code + QStringLiteral("] ") + text;
    else if (!code.isEmpty() && n != 0)
        text = QLatin1Char('[') + code + QStringLiteral("] ") + text;
    return VbError(lost ? ErrNo::Connection : ErrNo::Database, text, QStringLiteral("Datenbank"));
}

VbError toError(const QSqlQuery &query)
{
    const QSqlDriver *driver = query.driver();
    const bool postgres = postgresDriver(driver);
    if (!driver || !query.result() || !driver->property(kOdbcProperty).toBool())
        return toError(query.lastError(), postgres);
    QList<Diagnostic> diags = diagnostics(SQL_HANDLE_STMT, handleOf(query.result()->handle()));
    if (diags.isEmpty())
        diags = diagnostics(SQL_HANDLE_DBC, handleOf(driver->handle()));
    const VbError e = fromDiagnostics(diags, query.lastError(), postgres);
    if (e.number() != ErrNo::Connection && connectionDead(handleOf(driver->handle())))
        return VbError(ErrNo::Connection, e.description(), e.source());
    return e;
}

VbError toError(const QSqlDatabase &db)
{
    const bool postgres = isPostgres(db);
    if (!isOdbc(db) || !db.driver())
        return toError(db.lastError(), postgres);
    return fromDiagnostics(diagnostics(SQL_HANDLE_DBC, handleOf(db.driver()->handle())), db.lastError(), postgres);
}

bool isConnectionLost(const QSqlError &error)
{
    const QString code = error.nativeErrorCode().trimmed();
    if (lostState(code))
        return true;
    const QString t = lowerText(error);
    return t.contains(QLatin1String("server closed the connection unexpectedly"))
           || t.contains(QLatin1String("terminating connection due to administrator command"))
           || t.contains(QLatin1String("no connection to the server"))
           || t.contains(QLatin1String("communication link failure"));
}

} // namespace DbConnection
