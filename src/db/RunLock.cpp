#include "db/RunLock.h"

#include "db/DbConnection.h"
#include "errors/VbError.h"

#include <QSqlQuery>

RunLock::RunLock() : RunLock(DbSettings::current()) {}

RunLock::RunLock(const DbSettings &settings) : m_settings(settings) {}

RunLock::~RunLock()
{
    try {
        release();
    } catch (...) {
        // Closing the session frees the lock on the server in any case.
    }
}

QString RunLock::acquireStatement() const
{
    if (m_settings.isPostgres())
        return QStringLiteral("SELECT pg_try_advisory_lock(%1) AS vk_sperre").arg(PostgresKey);
    return QStringLiteral("DECLARE @vk_ergebnis int; EXEC @vk_ergebnis = sp_getapplock @Resource = N'%1', "
                          "@LockMode = N'Exclusive', @LockOwner = N'Session', @LockTimeout = 0; "
                          "SELECT CASE WHEN @vk_ergebnis >= 0 THEN 1 ELSE 0 END AS vk_sperre;")
        .arg(QLatin1String(Resource));
}

QString RunLock::releaseStatement() const
{
    if (m_settings.isPostgres())
        return QStringLiteral("SELECT pg_advisory_unlock(%1) AS vk_frei").arg(PostgresKey);
    return QStringLiteral("EXEC sp_releaseapplock @Resource = N'%1', @LockOwner = N'Session';")
        .arg(QLatin1String(Resource));
}

bool RunLock::tryAcquire()
{
    if (m_held)
        return true;
    if (m_connectionName.isEmpty())
        m_connectionName = DbConnection::openDefault(QStringLiteral("RunLock"), m_settings).connectionName();
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery q = DbConnection::query(db);
    if (!q.exec(acquireStatement()))
        throw DbConnection::toError(q);
    // SQL Server answers in the batch's last result.
    bool got = false;
    do {
        if (q.isSelect() && q.next()) {
            got = q.value(0).toBool() || q.value(0).toInt() == 1;
            break;
        }
    } while (q.nextResult());
    m_held = got;
    if (!got) {
        // Nothing of ours to keep: the session goes, so that no idle login stays behind.
        q = QSqlQuery();
        db = QSqlDatabase();
        DbConnection::close(std::exchange(m_connectionName, QString()));
    }
    return got;
}

QString RunLock::checkStatement() const
{
    if (m_settings.isPostgres())
        return QStringLiteral("SELECT COUNT(*) AS vk_gehalten FROM pg_locks WHERE locktype = 'advisory' AND pid = "
                              "pg_backend_pid() AND granted");
    return QStringLiteral("SELECT CASE WHEN APPLOCK_MODE('public', N'%1', 'Session') = 'Exclusive' THEN 1 ELSE 0 END "
                          "AS vk_gehalten")
        .arg(QLatin1String(Resource));
}

QString RunLock::heldStatement() const
{
    if (m_settings.isPostgres())
        // A bigint key stands in classid (its upper 32 bits) and objid (its lower ones), objsubid 1.
        return QStringLiteral("SELECT COUNT(*) AS vk_gehalten FROM pg_locks WHERE locktype = 'advisory' AND database = "
                              "(SELECT oid FROM pg_database WHERE datname = current_database()) AND classid = %1 AND "
                              "objid = %2 AND objsubid = 1 AND granted")
            .arg(quint64(PostgresKey) >> 32)
            .arg(quint64(PostgresKey) & 0xFFFFFFFFu);
    return QStringLiteral("SELECT CASE WHEN APPLOCK_TEST('public', N'%1', 'Exclusive', 'Session') = 0 THEN 1 ELSE 0 "
                          "END AS vk_gehalten")
        .arg(QLatin1String(Resource));
}

bool RunLock::heldBySomeone()
{
    const QString name = DbConnection::openDefault(QStringLiteral("RunLockTest"), m_settings).connectionName();
    bool held = false;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QSqlQuery q = DbConnection::query(db);
        if (!q.exec(heldStatement()) || !q.next()) {
            const VbError e = DbConnection::toError(q);
            q = QSqlQuery();
            db = QSqlDatabase();
            DbConnection::close(name);
            throw e;
        }
        held = q.value(0).toInt() > 0;
    }
    DbConnection::close(name);
    return held;
}

bool RunLock::stillHeld()
{
    if (!m_held || m_connectionName.isEmpty())
        return false;
    bool held = false;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        QSqlQuery q = DbConnection::query(db);
        held = q.exec(checkStatement()) && q.next() && q.value(0).toInt() > 0;
    }
    if (held)
        return true;
    // The session is gone or no longer holds it: it goes, and tryAcquire may take the lock again on
    // a new one.
    m_held = false;
    DbConnection::close(std::exchange(m_connectionName, QString()));
    return false;
}

void RunLock::release()
{
    if (m_connectionName.isEmpty())
        return;
    if (m_held) {
        m_held = false;
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        QSqlQuery q = DbConnection::query(db);
        q.exec(releaseStatement()); // ending the session below frees it anyway
    }
    DbConnection::close(std::exchange(m_connectionName, QString()));
}
