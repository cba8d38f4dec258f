#include "db/DatabaseCommand.h"

#include "db/DbConnection.h"
#include "db/DbSettings.h"
#include "db/SqlDialect.h"
#include "errors/VbError.h"

#include <QHash>
#include <QMutex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QThread>
#include <QThreadStorage>
#include <limits>
#include <utility>

namespace {
VbError notConnected()
{
    return VbError(ErrNo::ObjectMissing,
                   QStringLiteral("Der Datenbankbefehl ist nicht mit der Datenbank verbunden (Connect fehlt)."),
                   QStringLiteral("DatabaseCommand"));
}

VbError noCurrentRow()
{
    return VbError(3021, QStringLiteral("Kein aktueller Datensatz."), QStringLiteral("DatabaseCommand"));
}

QString settingsKey(const DbSettings &s)
{
    return QStringList{s.driver, s.server,  QString::number(s.port),        s.database,
                       s.user,   s.options, QString::number(int(s.dialect))}
        .join(QChar(0));
}

// Connection pooling, as database drivers do it: a released command's connection stays open for
// the next command of the same thread and the same settings, instead of a new server process,
// login and session set-up per statement. One idle connection per thread; it is closed when
// the thread ends. A connection that fails a probe when it is taken again (the server restarted,
// the session was ended) is closed and a new one opened.
//
// Per thread through Qt (QThreadStorage), not as a thread-local object: Qt closes it while it
// still runs the thread (a QThread's at its end, the main thread's when the application object
// goes). With mingw-w64 a thread-local object's destructor runs after its storage has been freed,
// which corrupts the heap of the Windows program at each thread's end.
// The session id of each thread's connection, for sessionOfThread().
QMutex g_sessionsMutex;
QHash<const QThread *, qint64> g_sessions;

void publishSession(const QThread *thread, qint64 session)
{
    const QMutexLocker lock(&g_sessionsMutex);
    if (session > 0)
        g_sessions.insert(thread, session);
    else
        g_sessions.remove(thread);
}

struct IdleConnection {
    QString name;
    QString key;
    qint64 session = 0;
    const QThread *thread = nullptr; // where it was published (the thread is ending when this goes)
    ~IdleConnection()
    {
        if (thread)
            publishSession(thread, 0);
        if (!name.isEmpty())
            DbConnection::close(name);
    }
};
QThreadStorage<IdleConnection> g_idle;

QString takeIdle(const QString &key)
{
    IdleConnection &idle = g_idle.localData();
    if (idle.name.isEmpty())
        return {};
    const QString name = std::exchange(idle.name, QString());
    const bool sameSettings = std::exchange(idle.key, QString()) == key;
    if (sameSettings && QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QSqlQuery probe = DbConnection::query(db);
        if (db.isOpen() && probe.exec(QStringLiteral("SELECT 1")))
            return name;
    }
    DbConnection::close(name);
    return {};
}

void release(const QString &name, const QString &key)
{
    if (name.isEmpty())
        return;
    IdleConnection &idle = g_idle.localData();
    if (!idle.name.isEmpty())
        DbConnection::close(std::exchange(idle.name, QString()));
    idle.name = name;
    idle.key = key;
}
} // namespace

qint64 DatabaseCommand::sessionOfThread(const QThread *thread)
{
    const QMutexLocker lock(&g_sessionsMutex);
    return g_sessions.value(thread, 0);
}

DatabaseCommand::DatabaseCommand() = default;

DatabaseCommand::~DatabaseCommand()
{
    endOpenTransaction();
    release(std::exchange(m_connectionName, QString()), m_settingsKey);
}

void DatabaseCommand::endOpenTransaction()
{
    if (!m_inTransaction || m_connectionName.isEmpty())
        return;
    m_inTransaction = false;
    // A session that goes back to the pool must carry nothing of this transaction; when even the
    // rollback fails the connection is broken and not kept.
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    bool ok = db.rollback();
    if (ok && !m_postgres)
        ok = DbConnection::query(db).exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ COMMITTED"));
    if (!ok) {
        db = QSqlDatabase();
        DbConnection::close(std::exchange(m_connectionName, QString()));
    }
}

bool DatabaseCommand::Connect()
{
    if (!m_connectionName.isEmpty())
        return true;
    const DbSettings settings = DbSettings::current();
    m_settingsKey = settingsKey(settings);
    IdleConnection &idle = g_idle.localData();
    const qint64 idleSession = idle.session;
    m_connectionName = takeIdle(m_settingsKey);
    if (m_connectionName.isEmpty()) {
        m_connectionName = DbConnection::openDefault(QStringLiteral("DatabaseCommand"), settings).connectionName();
        idle.session = DbConnection::sessionId(QSqlDatabase::database(m_connectionName, false));
    } else {
        idle.session = idleSession;
    }
    idle.thread = QThread::currentThread();
    publishSession(idle.thread, idle.session);
    m_postgres = DbConnection::isPostgres(QSqlDatabase::database(m_connectionName, false));
    return true;
}

qint32 DatabaseCommand::Execute(const QString &statement)
{
    if (m_connectionName.isEmpty())
        throw notConnected();
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery q = DbConnection::query(db);
    if (DbConnection::isPostgres(db)) {
        // libpq's PQcmdTuples through QPSQL, SQLRowCount through psqlODBC: the statement's own count.
        if (!q.exec(DbConnection::adapt(db, statement)))
            throw DbConnection::toError(q);
        const int n = q.numRowsAffected();
        if (n < 0)
            throw VbError(ErrNo::Database, QStringLiteral("Der Treiber meldet keine Anzahl geänderter Zeilen."),
                          QStringLiteral("DatabaseCommand"));
        return n;
    }
    if (!q.exec(SqlDialect::rowCountBatch(statement))) {
        const VbError e = DbConnection::toError(q);
        q.finish();
        // A batch that the server aborted stops before its SET NOCOUNT OFF; the session goes back
        // to the pool and must count rows as usual for whoever uses it next.
        QSqlQuery reset = DbConnection::query(db);
        reset.exec(QStringLiteral("SET NOCOUNT OFF"));
        throw e;
    }
    const std::optional<qint64> n = countFromBatch(q, QLatin1String(SqlDialect::RowCountColumn));
    if (!n)
        throw VbError(ErrNo::Database, QStringLiteral("Der Server meldet keine Anzahl geänderter Zeilen."),
                      QStringLiteral("DatabaseCommand"));
    if (*n > std::numeric_limits<qint32>::max())
        throw VbError(ErrNo::Overflow, QStringLiteral("Zu viele geänderte Zeilen für eine 32-Bit-Zahl."),
                      QStringLiteral("DatabaseCommand"));
    return static_cast<qint32>(*n);
}

std::optional<qint64> DatabaseCommand::countFromBatch(QSqlQuery &q, const QString &column)
{
    // The results of the batch in order: a trigger's SELECT, for instance, may come first.
    // Only the result with the named column counts; the remaining results are read to the end,
    // so the session is free for the next statement.
    std::optional<qint64> count;
    do {
        if (!q.isSelect())
            continue;
        const int idx = q.record().indexOf(column);
        if (idx >= 0 && !count && q.next()) {
            bool ok = false;
            const qint64 v = q.value(idx).toLongLong(&ok);
            if (ok && !q.value(idx).isNull())
                count = v;
        }
    } while (q.nextResult());
    if (q.lastError().isValid())
        throw DbConnection::toError(q);
    return count;
}

qint32 DatabaseCommand::OpenResultSet(const QString &statement, qint32, const QString &)
{
    if (m_connectionName.isEmpty())
        throw notConnected();
    CloseResultSet();
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    // Forward-only: the rows come in blocks from the driver and are kept here once, so the
    // count is exact and each row costs no round trip of its own.
    QSqlQuery q = DbConnection::query(db);
    if (!q.exec(DbConnection::adapt(db, statement)))
        throw DbConnection::toError(q);
    const QSqlRecord rec = q.record();
    const int width = rec.count();
    m_columns.clear();
    for (int c = 0; c < width; ++c)
        m_columns.append(rec.fieldName(c));
    // One flat array for all rows: a million ids cost one growing allocation, not a million.
    if (q.size() > 0)
        m_values.reserve(qsizetype(q.size()) * width);
    qsizetype rows = 0;
    while (q.next()) {
        for (int c = 0; c < width; ++c)
            m_values.append(q.value(c));
        ++rows;
    }
    // An error after the last row (for instance a lost connection) must not pass as the end.
    if (q.lastError().isValid())
        throw DbConnection::toError(q);
    if (rows > std::numeric_limits<qint32>::max())
        throw VbError(ErrNo::Overflow, QStringLiteral("Zu viele Zeilen im Ergebnis."),
                      QStringLiteral("DatabaseCommand"));
    m_rowCount = rows;
    m_open = true;
    m_current = m_rowCount == 0 ? -1 : 0;
    return static_cast<qint32>(m_rowCount);
}

qint32 DatabaseCommand::ReadLong(const QString &column, qint32)
{
    if (!m_open || m_current < 0 || m_current >= m_rowCount)
        throw noCurrentRow();
    // A collector reads the same column from every row: look its index up once.
    if (m_lastColumnIndex < 0 || m_lastColumn.compare(column, Qt::CaseInsensitive) != 0) {
        m_lastColumnIndex = -1;
        for (qsizetype c = 0; c < m_columns.size(); ++c)
            if (m_columns.at(c).compare(column, Qt::CaseInsensitive) == 0) {
                m_lastColumnIndex = c;
                m_lastColumn = column;
                break;
            }
    }
    const qsizetype idx = m_lastColumnIndex;
    if (idx < 0)
        throw VbError(3265, QStringLiteral("Die Spalte \"") + column + QStringLiteral("\" gibt es im Ergebnis nicht."),
                      QStringLiteral("DatabaseCommand"));
    const QVariant &v = m_values.at(m_current * m_columns.size() + idx);
    if (v.isNull())
        throw VbError(94,
                      QStringLiteral("Unzulässige Verwendung von Null (Spalte \"") + column + QStringLiteral("\")."),
                      QStringLiteral("DatabaseCommand"));
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok)
        throw VbError(ErrNo::TypeMismatch,
                      QStringLiteral("Der Wert der Spalte \"") + column + QStringLiteral("\" ist keine ganze Zahl."),
                      QStringLiteral("DatabaseCommand"));
    if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        throw VbError(ErrNo::Overflow,
                      QStringLiteral("Überlauf: der Wert der Spalte \"") + column
                          + QStringLiteral("\" passt nicht in eine 32-Bit-Zahl."),
                      QStringLiteral("DatabaseCommand"));
    return static_cast<qint32>(n);
}

bool DatabaseCommand::Move(qint32 code)
{
    if (!m_open)
        throw noCurrentRow();
    const qsizetype n = m_rowCount;
    switch (code) {
    case 1: m_current = n > 0 ? 0 : -1; break;
    case 2: m_current = m_current > 0 ? m_current - 1 : -1; break;
    case 3: m_current = (m_current >= 0 && m_current < n) ? m_current + 1 : n; break;
    case 4: m_current = n - 1; break;
    default:
        throw VbError(ErrNo::Internal,
                      QStringLiteral("Unbekannter Bewegungscode ") + QString::number(code) + QLatin1Char('.'),
                      QStringLiteral("DatabaseCommand"));
    }
    return m_current >= 0 && m_current < n;
}

bool DatabaseCommand::CloseResultSet()
{
    m_values.clear();
    m_values.squeeze();
    m_rowCount = 0;
    m_columns.clear();
    m_lastColumn.clear();
    m_lastColumnIndex = -1;
    m_current = -1;
    const bool was = m_open;
    m_open = false;
    return was;
}

void DatabaseCommand::Disconnect()
{
    CloseResultSet();
    endOpenTransaction();
    release(std::exchange(m_connectionName, QString()), m_settingsKey);
}

qint32 DatabaseCommand::ExecuteBound(const QString &statement, const QVariantList &values)
{
    if (m_connectionName.isEmpty())
        throw notConnected();
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery q = DbConnection::query(db);
    // The count as Execute takes it: the driver's own on PostgreSQL, the batch's on SQL Server.
    const bool pg = DbConnection::isPostgres(db);
    if (!q.prepare(pg ? DbConnection::adapt(db, statement) : SqlDialect::rowCountBatch(statement)))
        throw DbConnection::toError(q);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        const VbError e = DbConnection::toError(q);
        if (!pg) {
            q.finish();
            QSqlQuery reset = DbConnection::query(db);
            reset.exec(QStringLiteral("SET NOCOUNT OFF"));
        }
        throw e;
    }
    if (pg) {
        const int n = q.numRowsAffected();
        if (n < 0)
            throw VbError(ErrNo::Database, QStringLiteral("Der Treiber meldet keine Anzahl geänderter Zeilen."),
                          QStringLiteral("DatabaseCommand"));
        return n;
    }
    const std::optional<qint64> n = countFromBatch(q, QLatin1String(SqlDialect::RowCountColumn));
    if (!n || *n > std::numeric_limits<qint32>::max())
        throw VbError(ErrNo::Database, QStringLiteral("Der Server meldet keine gültige Anzahl geänderter Zeilen."),
                      QStringLiteral("DatabaseCommand"));
    return static_cast<qint32>(*n);
}

QVariant DatabaseCommand::ReadValue(const QString &column)
{
    if (!m_open || m_current < 0 || m_current >= m_rowCount)
        throw noCurrentRow();
    for (qsizetype c = 0; c < m_columns.size(); ++c)
        if (m_columns.at(c).compare(column, Qt::CaseInsensitive) == 0)
            return m_values.at(m_current * m_columns.size() + c);
    throw VbError(3265, QStringLiteral("Die Spalte \"") + column + QStringLiteral("\" gibt es im Ergebnis nicht."),
                  QStringLiteral("DatabaseCommand"));
}

QStringList DatabaseCommand::beginTransactionTexts(bool postgres)
{
    return {QStringLiteral("BEGIN TRANSACTION"), postgres
                                                     ? QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ")
                                                     : QStringLiteral("SET TRANSACTION ISOLATION LEVEL SERIALIZABLE")};
}

QStringList DatabaseCommand::endTransactionTexts(bool postgres, bool commit)
{
    QStringList texts{commit ? QStringLiteral("COMMIT TRANSACTION") : QStringLiteral("ROLLBACK TRANSACTION")};
    // SQL Server keeps an isolation level for the session: the pooled session gets its default back.
    if (!postgres)
        texts << QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
    return texts;
}

QString DatabaseCommand::lockTableText(bool postgres, const QString &table)
{
    // PostgreSQL: the lock comes before the transaction's snapshot, so no row of the table can
    // change between the snapshot and the end. SQL Server: a shared lock on the whole table, held
    // to the end (the statement reads a row, so the server takes it): other writers wait, readers
    // do not, and the step's own UPDATE raises it for itself.
    return postgres ? QStringLiteral("LOCK TABLE dbo.%1 IN SHARE ROW EXCLUSIVE MODE").arg(table)
                    : QStringLiteral("SELECT TOP (1) 1 AS vk_sperre FROM dbo.%1 WITH (TABLOCK, HOLDLOCK)").arg(table);
}

QStringList DatabaseCommand::BeginTransactionStatements()
{
    if (m_connectionName.isEmpty())
        throw notConnected();
    return beginTransactionTexts(m_postgres);
}

void DatabaseCommand::BeginTransaction()
{
    if (m_connectionName.isEmpty())
        throw notConnected();
    if (m_inTransaction)
        throw VbError(ErrNo::Internal, QStringLiteral("Es ist bereits eine Transaktion offen."),
                      QStringLiteral("DatabaseCommand"));
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.transaction())
        throw DbConnection::toError(db);
    m_inTransaction = true;
    QSqlQuery q = DbConnection::query(db);
    if (!q.exec(BeginTransactionStatements().at(1)))
        throw DbConnection::toError(q);
}

QStringList DatabaseCommand::EndTransactionStatements(bool commit) { return endTransactionTexts(m_postgres, commit); }

void DatabaseCommand::EndTransaction(bool commit)
{
    if (m_connectionName.isEmpty())
        throw notConnected();
    if (!m_inTransaction)
        throw VbError(ErrNo::Internal, QStringLiteral("Es ist keine Transaktion offen."),
                      QStringLiteral("DatabaseCommand"));
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const bool ok = commit ? db.commit() : db.rollback();
    if (!ok) {
        const VbError e = DbConnection::toError(db);
        endOpenTransaction(); // a failed commit leaves nothing behind on the pooled session
        throw e;
    }
    m_inTransaction = false;
    if (!m_postgres) {
        // The transaction has ended as asked; a session that cannot get its default isolation
        // back is not pooled, but that is no failure of the transaction.
        QSqlQuery q = DbConnection::query(db);
        if (!q.exec(EndTransactionStatements(commit).at(1))) {
            q = QSqlQuery();
            db = QSqlDatabase();
            DbConnection::close(std::exchange(m_connectionName, QString()));
        }
    }
}

QString DatabaseCommand::LockTableStatement(const QString &table)
{
    if (m_connectionName.isEmpty())
        throw notConnected();
    return lockTableText(m_postgres, table);
}

void DatabaseCommand::LockTable(const QString &table)
{
    if (!m_inTransaction)
        throw VbError(ErrNo::Internal, QStringLiteral("Eine Tabelle wird nur in einer Transaktion gesperrt."),
                      QStringLiteral("DatabaseCommand"));
    QSqlQuery q = DbConnection::query(QSqlDatabase::database(m_connectionName, false));
    if (!q.exec(LockTableStatement(table)))
        throw DbConnection::toError(q);
}

namespace {
VbError notOffered(const char *what)
{
    return VbError(438, QStringLiteral("Die Datenbank-Komponente unterstützt %1 nicht.").arg(QLatin1String(what)),
                   QStringLiteral("DatabaseCommand"));
}
} // namespace

qint32 IDatabaseCommand::ExecuteBound(const QString &, const QVariantList &) { throw notOffered("ExecuteBound"); }
QVariant IDatabaseCommand::ReadValue(const QString &) { throw notOffered("ReadValue"); }
QStringList IDatabaseCommand::BeginTransactionStatements() { throw notOffered("Transaktionen"); }
void IDatabaseCommand::BeginTransaction() { throw notOffered("Transaktionen"); }
QStringList IDatabaseCommand::EndTransactionStatements(bool) { throw notOffered("Transaktionen"); }
void IDatabaseCommand::EndTransaction(bool) { throw notOffered("Transaktionen"); }
QString IDatabaseCommand::LockTableStatement(const QString &) { throw notOffered("Tabellensperren"); }
void IDatabaseCommand::LockTable(const QString &) { throw notOffered("Tabellensperren"); }

std::unique_ptr<IDatabaseCommand> IDatabaseCommand::createDefault() { return std::make_unique<DatabaseCommand>(); }
