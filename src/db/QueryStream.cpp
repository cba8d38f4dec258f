#include "db/QueryStream.h"

#include "db/DbConnection.h"
#include "db/StatementCancel.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <algorithm>
#include <memory>

namespace {
QAtomicInteger<quint64> g_streams;

// Streams handed to retire() whose workers are not done yet (GUI thread only).
QList<QueryStream *> &retiredStreams()
{
    static QList<QueryStream *> streams;
    return streams;
}
} // namespace

// Lives in the stream's own thread and owns the connection there.
class QueryStreamWorker : public QObject {
    Q_OBJECT
public:
    QueryStreamWorker(QString name, std::shared_ptr<StatementCancel> cancel,
                      std::shared_ptr<QAtomicInteger<qint64>> session)
        : m_name(std::move(name)), m_cancel(std::move(cancel)), m_session(std::move(session))
    {
    }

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
            const bool opened = !QSqlDatabase::contains(m_name);
            if (opened)
                DbConnection::open(settings, m_name);
            // No handle of the connection outlives this block: a failed start may close it below.
            {
                QSqlDatabase db = QSqlDatabase::database(m_name, false);
                m_postgres = DbConnection::isPostgres(db);
                m_odbc = DbConnection::isOdbc(db);
                if (opened) {
                    m_cancel->attach(db); // through QPSQL a cancel request reaches whatever this session runs
                    m_session->storeRelease(DbConnection::sessionId(db));
                }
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
                } else {
                    // Prepared first, so that the statement's handle exists while it runs and a
                    // cancel request can reach it.
                    bool ok = m_query->prepare(DbConnection::adapt(db, sql));
                    if (ok) {
                        m_cancel->attach(*m_query);
                        ok = m_query->exec();
                    }
                    if (!ok) {
                        fail(DbConnection::toError(*m_query).record(), out);
                        return;
                    }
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
        m_cancel->detach();
        m_session->storeRelease(0);
        DbConnection::close(m_name);
    }

Q_SIGNALS:
    void rowsArrived(quint64 generation, const QList<QueryRow> &rows, bool finished);
    void failed(quint64 generation, qint32 number, const QString &description);

private:
    bool run(const QString &statement)
    {
        // The statement before goes with this one's handle (through ODBC).
        m_cancel->detachStatement();
        return m_query->exec(statement);
    }

    // A FETCH, where the statement's work is done. Through ODBC it is prepared first, so that its
    // handle is known while it runs and a cancel request (SQLCancel) reaches it. (Only the FETCH:
    // psqlODBC does not begin a transaction with a prepared BEGIN.)
    bool runCancellable(const QString &statement)
    {
        if (!m_odbc)
            return run(statement);
        m_cancel->detachStatement();
        if (!m_query->prepare(statement))
            return false;
        m_cancel->attach(*m_query);
        return m_query->exec();
    }

    // Reads the next `count` rows of the cursor. A batch shorter than asked for is the last one;
    // then the transaction ends at once, so the connection holds no snapshot while the grid stays open.
    QList<QueryRow> fetchFromCursor(int count, std::optional<ErrorRecord> *err)
    {
        const int n = std::max(count, 1);
        if (!runCancellable(QStringLiteral("FETCH FORWARD ") + QString::number(n) + QStringLiteral(" FROM vk_stream"))) {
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
        m_cancel->detachStatement(); // the statement goes
        if (closeConnection)
            m_cancel->detach(); // and the session
        m_query.reset();
        if (closeConnection && open) {
            m_session->storeRelease(0);
            DbConnection::close(m_name);
        }
        m_finished = true;
    }

    QString m_name;
    std::shared_ptr<StatementCancel> m_cancel;
    std::shared_ptr<QAtomicInteger<qint64>> m_session;
    std::unique_ptr<QSqlQuery> m_query;
    quint64 m_generation = 0;
    QStringList m_columns;
    int m_columnCount = 0;
    bool m_finished = true;
    bool m_postgres = false;
    bool m_odbc = false;
    bool m_inTransaction = false;
};

QueryStream::QueryStream(std::optional<DbSettings> settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_cancel(std::make_shared<StatementCancel>()),
      m_underWay(std::make_shared<QAtomicInt>(0)), m_session(std::make_shared<QAtomicInteger<qint64>>(0))
{
    qRegisterMetaType<QList<QueryRow>>();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("QueryStream"));
    m_worker =
        new QueryStreamWorker(QStringLiteral("QueryStream-") + QString::number(++g_streams), m_cancel, m_session);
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
    if (!m_retired) // a retired stream's worker has shut down already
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

template <typename F> void QueryStream::post(F &&work)
{
    m_underWay->ref();
    QMetaObject::invokeMethod(
        m_worker,
        [work = std::forward<F>(work), underWay = m_underWay]() mutable {
            work();
            underWay->deref();
        },
        Qt::QueuedConnection);
}

quint64 QueryStream::startAsync(const QString &sql, int firstBatchSize)
{
    const DbSettings settings = m_settings ? *m_settings : DbSettings::current();
    const quint64 gen = ++m_generation;
    post([this, w = m_worker, settings, sql, firstBatchSize, gen] {
        auto result = std::make_shared<QueryStreamWorker::StartResult>();
        w->startQuery(settings, sql, firstBatchSize, gen, result.get());
        // Back in the stream's thread. A stream deleted meanwhile drops the call (its
        // destructor waits for this worker, so `this` is valid while the call is posted).
        QMetaObject::invokeMethod(
            this,
            [this, gen, result] {
                if (result->error)
                    Q_EMIT startFailed(gen, *result->error);
                else
                    Q_EMIT started(gen, result->batch);
            },
            Qt::QueuedConnection);
    });
    return gen;
}

void QueryStream::fetchMore(int count)
{
    const quint64 gen = m_generation;
    post([w = m_worker, gen, count] { w->fetch(gen, count); });
}

bool QueryStream::isBusy() const { return m_underWay->loadAcquire() > 0; }

bool QueryStream::cancelRunning() { return m_cancel->cancel(); }

void QueryStream::retire(std::unique_ptr<QueryStream> stream)
{
    if (!stream)
        return;
    QueryStream *s = stream.release();
    s->m_retired = true;
    ++s->m_generation;
    s->disconnect(); // its answers go nowhere now
    if (s->isBusy())
        s->cancelRunning();
    if (retiredStreams().isEmpty()) {
        static bool once = false;
        if (!once) {
            once = true;
            qAddPostRoutine([] { QueryStream::waitForRetired(10000); });
        }
    }
    retiredStreams().append(s);
    // Connected before the quit is posted, so that the end cannot be missed.
    connect(
        s->m_thread, &QThread::finished, QCoreApplication::instance(),
        [s] {
            if (retiredStreams().removeAll(s) > 0)
                delete s;
        },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        s->m_worker,
        [w = s->m_worker, t = s->m_thread] {
            w->shutdown();
            t->quit();
        },
        Qt::QueuedConnection);
}

void QueryStream::waitForRetired(int ms)
{
    QElapsedTimer t;
    t.start();
    const QList<QueryStream *> streams = retiredStreams();
    for (QueryStream *s : streams) {
        s->cancelRunning();
        if (!s->m_thread->wait(QDeadlineTimer(std::max<qint64>(0, ms - t.elapsed()))))
            continue; // still working: left to the end of the process
        retiredStreams().removeAll(s);
        delete s;
    }
}

void QueryStream::stop()
{
    const quint64 gen = ++m_generation;
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, gen] { w->stopQuery(gen); }, Qt::BlockingQueuedConnection);
}

#include "QueryStream.moc"
