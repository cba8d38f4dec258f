#include "db/QueryStream.h"

#include "db/DbConnection.h"

#include <QAtomicInteger>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <algorithm>
#include <memory>

namespace {
QAtomicInteger<quint64> g_streams;
}

// Lives in the stream's own thread and owns the connection there.
class QueryStreamWorker : public QObject {
    Q_OBJECT
public:
    explicit QueryStreamWorker(QString name) : m_name(std::move(name)) {}

    struct StartResult {
        QueryStream::FirstBatch batch;
        std::optional<ErrorRecord> error;
    };

    Q_INVOKABLE void startQuery(const DbSettings &settings, const QString &sql, int firstBatch, quint64 generation,
                                StartResult *out)
    {
        dropQuery();
        m_generation = generation;
        try {
            if (!QSqlDatabase::contains(m_name))
                DbConnection::open(settings, m_name);
            // No handle of the connection outlives this block: a failed start may close it below.
            {
                QSqlDatabase db = QSqlDatabase::database(m_name, false);
                m_postgres = DbConnection::isPostgres(db);
                m_query = std::make_unique<QSqlQuery>(db);
                m_query->setForwardOnly(true);
                m_finished = false;
                if (m_postgres) {
                    // A cursor lets the server plan for the first rows instead of the whole result
                    // (a sorted result otherwise costs its full sort before the first row), and
                    // reads no further than the batches asked for. The same through psqlODBC.
                    m_inTransaction = true;
                    if (!run(QStringLiteral("BEGIN READ ONLY")) || !run(QStringLiteral("SET LOCAL jit = off"))
                        || !run(QStringLiteral("DECLARE vk_stream NO SCROLL CURSOR FOR ")
                                + DbConnection::adapt(db, sql))) {
                        fail(DbConnection::toError(*m_query).record(), out);
                        return;
                    }
                } else if (!m_query->exec(DbConnection::adapt(db, sql))) {
                    fail(DbConnection::toError(*m_query).record(), out);
                    return;
                }
            }
            std::optional<ErrorRecord> err;
            if (m_postgres) {
                out->batch.rows = fetchFromCursor(firstBatch, &err);
            } else {
                takeColumns();
                out->batch.rows = read(firstBatch, &err);
            }
            if (err) {
                fail(*err, out);
                return;
            }
            out->batch.columns = m_columns;
            out->batch.generation = generation;
            out->batch.finished = m_finished;
        } catch (const VbError &e) {
            fail(e.record(), out);
        }
    }

    Q_INVOKABLE void fetch(quint64 generation, int count)
    {
        if (generation != m_generation || !m_query || m_finished)
            return;
        std::optional<ErrorRecord> err;
        QList<QueryRow> rows = m_postgres ? fetchFromCursor(count, &err) : read(count, &err);
        if (err) {
            dropQuery(err->number == ErrNo::Connection);
            Q_EMIT failed(generation, err->number, err->description);
            return;
        }
        Q_EMIT rowsArrived(generation, rows, m_finished);
    }

    Q_INVOKABLE void stopQuery(quint64 generation)
    {
        m_generation = generation;
        dropQuery();
    }

    Q_INVOKABLE void shutdown()
    {
        dropQuery();
        DbConnection::close(m_name);
    }

Q_SIGNALS:
    void rowsArrived(quint64 generation, const QList<QueryRow> &rows, bool finished);
    void failed(quint64 generation, qint32 number, const QString &description);

private:
    bool run(const QString &statement) { return m_query->exec(statement); }

    // Reads the next `count` rows of the cursor. A batch shorter than asked for is the last one;
    // then the transaction ends at once, so the connection holds no snapshot while the grid stays open.
    QList<QueryRow> fetchFromCursor(int count, std::optional<ErrorRecord> *err)
    {
        const int n = std::max(count, 1);
        if (!run(QStringLiteral("FETCH FORWARD ") + QString::number(n) + QStringLiteral(" FROM vk_stream"))) {
            m_finished = true;
            *err = DbConnection::toError(*m_query).record();
            return {};
        }
        takeColumns();
        QList<QueryRow> rows = read(n, err);
        if (*err)
            return rows;
        m_finished = rows.size() < n;
        if (m_finished) {
            if (run(QStringLiteral("COMMIT")))
                m_inTransaction = false; // else dropQuery tries a rollback and drops the connection
            else
                *err = DbConnection::toError(*m_query).record();
        }
        return rows;
    }

    // The result's column names, from the first result of the statement (the first FETCH on
    // PostgreSQL, which names them even when it has no rows).
    void takeColumns()
    {
        if (!m_columns.isEmpty())
            return;
        const QSqlRecord rec = m_query->record();
        m_columnCount = rec.count();
        for (int c = 0; c < rec.count(); ++c)
            m_columns.append(rec.fieldName(c));
    }

    QList<QueryRow> read(int count, std::optional<ErrorRecord> *err)
    {
        QList<QueryRow> rows;
        rows.reserve(count);
        while (rows.size() < count) {
            if (!m_query->next()) {
                m_finished = true;
                // The end of the rows may also be an error (a lost connection, a failed cast).
                if (m_query->lastError().isValid())
                    *err = DbConnection::toError(*m_query).record();
                break;
            }
            QueryRow row;
            row.reserve(m_columnCount);
            for (int c = 0; c < m_columnCount; ++c)
                row.append(m_query->value(c));
            rows.append(std::move(row));
        }
        return rows;
    }

    void fail(const ErrorRecord &error, StartResult *out)
    {
        // A connection that is gone is not kept for the next statement.
        dropQuery(error.number == ErrNo::Connection);
        out->error = error;
    }

    // Abandons the current statement and keeps the connection for the next one, so an abandoned
    // or failed preview costs no new login (through ODBC, to SQL Server, a login costs far more
    // than a statement). On PostgreSQL the cursor's transaction is rolled back. A plain result
    // that is still being read (SQL Server's default result set) is closed with the ODBC cursor
    // (Qt's finish(), SQLCloseCursor): the driver cancels the rest of the rows instead of reading
    // them, and the connection is free again. The connection is closed only when it is lost or
    // the rollback fails, and only after the query is gone, so no handle of it is still in use.
    void dropQuery(bool closeConnection = false)
    {
        m_columns.clear();
        m_columnCount = 0;
        if (!m_query)
            return;
        const bool open = QSqlDatabase::contains(m_name);
        if (m_inTransaction) {
            m_inTransaction = false;
            m_query->finish();
            closeConnection = closeConnection || !open || !run(QStringLiteral("ROLLBACK"));
        } else {
            m_query->finish();
        }
        m_query.reset();
        if (closeConnection && open)
            DbConnection::close(m_name);
        m_finished = true;
    }

    QString m_name;
    std::unique_ptr<QSqlQuery> m_query;
    quint64 m_generation = 0;
    QStringList m_columns;
    int m_columnCount = 0;
    bool m_finished = true;
    bool m_postgres = false;
    bool m_inTransaction = false;
};

QueryStream::QueryStream(std::optional<DbSettings> settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings))
{
    qRegisterMetaType<QList<QueryRow>>();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("QueryStream"));
    m_worker = new QueryStreamWorker(QStringLiteral("QueryStream-") + QString::number(++g_streams));
    m_worker->moveToThread(m_thread);
    connect(m_worker, &QueryStreamWorker::rowsArrived, this, [this](quint64 g, const QList<QueryRow> &rows, bool fin) {
        if (g == m_generation)
            Q_EMIT rowsArrived(g, rows, fin);
    });
    connect(m_worker, &QueryStreamWorker::failed, this, [this](quint64 g, qint32 n, const QString &d) {
        if (g == m_generation)
            Q_EMIT failed(g, n, d);
    });
    m_thread->start();
}

QueryStream::~QueryStream()
{
    QMetaObject::invokeMethod(m_worker, &QueryStreamWorker::shutdown, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    delete m_thread;
}

QueryStream::FirstBatch QueryStream::start(const QString &sql, int firstBatchSize)
{
    const DbSettings settings = m_settings ? *m_settings : DbSettings::current();
    const quint64 gen = ++m_generation;
    QueryStreamWorker::StartResult result;
    QMetaObject::invokeMethod(
        m_worker, [&] { m_worker->startQuery(settings, sql, firstBatchSize, gen, &result); },
        Qt::BlockingQueuedConnection);
    if (result.error)
        throw VbError(*result.error);
    return result.batch;
}

void QueryStream::fetchMore(int count)
{
    const quint64 gen = m_generation;
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, gen, count] { w->fetch(gen, count); }, Qt::QueuedConnection);
}

void QueryStream::stop()
{
    const quint64 gen = ++m_generation;
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, gen] { w->stopQuery(gen); }, Qt::BlockingQueuedConnection);
}

#include "QueryStream.moc"
