#include "db/DbConnection.h"

#include "db/SqlDialect.h"

#include <QAtomicInteger>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QThread>

namespace {
QAtomicInteger<quint64> g_counter;
// Set by a connection that opens: from then on a server that cannot be reached is most likely
// restarting, and a new connection waits for it for a while. Cleared when such a wait ran out.
QAtomicInteger<bool> g_connectedOnce;

// libpq's words for a server that is away or not ready yet (socket missing, nobody listening,
// starting up, shutting down, in recovery). A refused login or a missing database is no such case.
bool serverAway(const QSqlError &e)
{
    const QString t = (e.databaseText() + QLatin1Char(' ') + e.driverText()).toLower();
    for (const char *words : {"no such file or directory", "connection refused", "the database system is starting up",
                              "the database system is shutting down", "the database system is in recovery mode",
                              "the database system is not yet accepting connections"})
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

// FreeTDS needs these to speak a current protocol, keep umlauts intact and encrypt.
QString odbcConnectionText(const QString &text)
{
    if (!text.contains(QLatin1Char('=')))
        return text; // a DSN name: its own settings apply
    QString t = text;
    static const QRegularExpression freeTds(QStringLiteral("driver\\s*=\\s*\\{?freetds"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (freeTds.match(t).hasMatch()) {
        for (const auto &[k, v] : {std::pair{QStringLiteral("TDS_Version"), QStringLiteral("7.4")},
                                   std::pair{QStringLiteral("ClientCharset"), QStringLiteral("UTF-8")},
                                   std::pair{QStringLiteral("Encryption"), QStringLiteral("require")}})
            if (!t.contains(k + QLatin1Char('='), Qt::CaseInsensitive))
                t += (t.endsWith(QLatin1Char(';')) ? QString() : QStringLiteral(";")) + k + QLatin1Char('=') + v;
    }
    return t;
}

VbError connectError(const DbSettings &s, const QSqlError &e)
{
    const QString text = e.databaseText();
    const QString lower = (e.databaseText() + QLatin1Char(' ') + e.driverText()).toLower();
    QString what;
    if (lower.contains(QLatin1String("password authentication failed"))
        || lower.contains(QLatin1String("no password supplied")) || lower.contains(QLatin1String("login failed"))
        || (lower.contains(QLatin1String("role")) && lower.contains(QLatin1String("does not exist")))) {
        what = QStringLiteral("Die Anmeldung an der Datenbank wurde abgelehnt (Benutzer \"") + s.user
               + QStringLiteral("\" oder Passwort falsch). Den Benutzer stellen Sie im Schlüssel Benutzer ein, "
                                "das Passwort in der Passwortdatei von PostgreSQL (PGPASSFILE), im ODBC-DSN "
                                "oder in der Umgebungsvariablen VEMO_DB_PASSWORD.");
    } else if (lower.contains(QLatin1String("database")) && lower.contains(QLatin1String("does not exist"))) {
        what = QStringLiteral("Die Datenbank \"") + s.database
               + QStringLiteral("\" gibt es auf dem Server nicht (Schlüssel Datenbank).");
    } else {
        what = QStringLiteral("Die Datenbank ist nicht erreichbar (Server \"") + s.server
               + QStringLiteral("\", Datenbank \"") + s.database + QStringLiteral("\").");
    }
    QString detail = text.trimmed();
    if (detail.isEmpty())
        detail = e.driverText().trimmed();
    return VbError(ErrNo::Connection,
                   what + settingsHint(s)
                       + (detail.isEmpty() ? QString() : QStringLiteral(" Meldung des Treibers: ") + detail),
                   QStringLiteral("DbConnection"));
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
    QSqlDatabase db = QSqlDatabase::addDatabase(s.driver, connectionName);
    QString options = s.options;
    if (s.isPostgres()) {
        db.setHostName(s.server);
        if (s.port > 0)
            db.setPort(s.port);
        db.setDatabaseName(s.database);
        options = withOption(options, QStringLiteral("connect_timeout"), QStringLiteral("10"));
        options = withOption(options, QStringLiteral("application_name"), QStringLiteral("VemoKanzleiumstellung"));
    } else {
        db.setDatabaseName(odbcConnectionText(s.database));
        options = withOption(options, QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT"), QStringLiteral("10"));
    }
    db.setUserName(s.user);
    const QByteArray pw = qgetenv("VEMO_DB_PASSWORD");
    if (!pw.isEmpty())
        db.setPassword(QString::fromUtf8(pw));
    db.setConnectOptions(options);
    QElapsedTimer waiting;
    waiting.start();
    while (!db.open()) {
        const QSqlError error = db.lastError();
        if (s.isPostgres() && g_connectedOnce.loadRelaxed() && serverAway(error)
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
    // No statement waits forever for rows that another program holds locked.
    {
        QSqlQuery q(db);
        if (!q.exec(lockTimeoutStatement(s))) {
            VbError err = toError(q.lastError(), s.isPostgres());
            q = QSqlQuery();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
            throw err;
        }
    }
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

bool isPostgres(const QSqlDatabase &db) { return db.driverName() == QLatin1String("QPSQL"); }

QString adapt(const QSqlDatabase &db, const QString &tsql)
{
    return isPostgres(db) ? SqlDialect::toPostgres(tsql) : tsql;
}

VbError toError(const QSqlError &error, bool postgres)
{
    const QString code = error.nativeErrorCode().trimmed();
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Datenbankfehler");
    bool numeric = false;
    const qint32 n = code.section(QLatin1Char(';'), 0, 0).toInt(&numeric);
    // A lock wait that ran out and a lost conflict of transactions get their own numbers and a
    // German text on both engines: the changeover reports the first and retries after the second.
    if ((postgres && code == QLatin1String("55P03")) || (!postgres && numeric && n == ErrNo::LockTimeout))
        return VbError(ErrNo::LockTimeout,
                       QStringLiteral("Ein anderes Programm hält die betroffenen Zeilen gesperrt; die Anweisung hat "
                                      "die eingestellte Wartezeit (Schlüssel Sperrwartezeit im Abschnitt [Datenbank]) "
                                      "gewartet und wurde abgebrochen. Meldung des Servers: ")
                           + text,
                       QStringLiteral("Datenbank"));
    if ((postgres && (code == QLatin1String("40001") || code == QLatin1String("40P01")))
        || (!postgres && numeric && (n == ErrNo::TransactionConflict || n == 3960)))
        return VbError(ErrNo::TransactionConflict,
                       QStringLiteral("Die Zeilen wurden gleichzeitig von einem anderen Programm geändert "
                                      "(Konflikt zweier Transaktionen). Meldung des Servers: ")
                           + text,
                       QStringLiteral("Datenbank"));
    if (!postgres && numeric && n != 0)
        return VbError(n, text, QStringLiteral("Datenbank"));
    // PostgreSQL reports a five-character SQLSTATE, which is no error number.
    if (!code.isEmpty())
        text = QStringLiteral("[SQLSTATE ") + code + QStringLiteral("] ") + text;
    const bool lost = error.type() == QSqlError::ConnectionError;
    return VbError(lost ? ErrNo::Connection : ErrNo::Database, text, QStringLiteral("Datenbank"));
}

} // namespace DbConnection
