#include "db/StatementCancel.h"

#include "db/OdbcPlatform.h"

#include <QLibrary>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>

namespace {

// libpq: PGcancel *PQgetCancel(PGconn *); void PQfreeCancel(PGcancel *); int PQcancel(PGcancel *, char *, int)
using PQgetCancelFn = void *(*)(void *);
using PQfreeCancelFn = void (*)(void *);
using PQcancelFn = int (*)(void *, char *, int);

struct LibPq {
    PQgetCancelFn getCancel = nullptr;
    PQfreeCancelFn freeCancel = nullptr;
    PQcancelFn cancel = nullptr;
    LibPq()
    {
        QLibrary lib(QStringLiteral("pq"), 5);
        if (!lib.load())
            return;
        getCancel = reinterpret_cast<PQgetCancelFn>(lib.resolve("PQgetCancel"));
        freeCancel = reinterpret_cast<PQfreeCancelFn>(lib.resolve("PQfreeCancel"));
        cancel = reinterpret_cast<PQcancelFn>(lib.resolve("PQcancel"));
        if (!getCancel || !freeCancel || !cancel)
            getCancel = nullptr;
    }
};

const LibPq &libpq()
{
    static const LibPq lib;
    return lib;
}

// The driver's handle, when it is of one of the named types (QSqlDriver::handle and
// QSqlResult::handle hand out pointers wrapped in a QVariant; libpq's connection comes as
// "PGconn*" or under its struct's name "pg_conn*", an ODBC handle as "SQLHANDLE" or "void*").
void *handleOf(const QVariant &v, std::initializer_list<const char *> typeNames)
{
    if (!v.isValid())
        return nullptr;
    for (const char *name : typeNames)
        if (qstrcmp(v.typeName(), name) == 0)
            return *static_cast<void *const *>(v.constData());
    return nullptr;
}

} // namespace

StatementCancel::~StatementCancel() { detach(); }

void StatementCancel::attach(const QSqlDatabase &db)
{
    detach();
    if (!db.driver() || !libpq().getCancel)
        return;
    void *conn = handleOf(db.driver()->handle(), {"PGconn*", "pg_conn*"});
    if (!conn)
        return;
    void *c = libpq().getCancel(conn);
    QMutexLocker lock(&m_mutex);
    m_pgCancel = c;
}

void StatementCancel::attach(const QSqlQuery &query)
{
    void *stmt = query.result() ? handleOf(query.result()->handle(), {"SQLHANDLE", "void*"}) : nullptr;
    QMutexLocker lock(&m_mutex);
    m_odbcStatement = stmt;
}

void StatementCancel::detachStatement()
{
    // Waits for a cancel() under way: the handle is not used once this returns.
    QMutexLocker lock(&m_mutex);
    m_odbcStatement = nullptr;
}

void StatementCancel::detach()
{
    QMutexLocker lock(&m_mutex);
    if (m_pgCancel && libpq().freeCancel)
        libpq().freeCancel(m_pgCancel);
    m_pgCancel = nullptr;
    m_odbcStatement = nullptr;
}

bool StatementCancel::cancel()
{
    QMutexLocker lock(&m_mutex);
    if (m_pgCancel) {
        char err[256] = {};
        return libpq().cancel(m_pgCancel, err, sizeof err) == 1;
    }
    if (m_odbcStatement)
        return SQL_SUCCEEDED(SQLCancel(static_cast<SQLHSTMT>(m_odbcStatement)));
    return false;
}
