#include "suite/ServiceAgreements.h"

#include "db/DbConnection.h"
#include "errors/VbError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>

std::unique_ptr<ICAuftragCPM> ICAuftragCPM::createDefault() { return std::make_unique<CAuftragCPM>(); }

namespace {
// Closes the call's connection however the call ends (after every query on it is gone).
struct ConnectionGuard {
    QString name;
    ~ConnectionGuard() { DbConnection::close(name); }
};

VbError sourced(VbError e)
{
    if (e.record().source.isEmpty())
        e.record().source = QStringLiteral("CAuftragCPM.ChangeServiceagreementsKanzlei");
    return e;
}
} // namespace

bool CAuftragCPM::ChangeServiceagreementsKanzlei(const QVector<qint32> &ids, qint32 kanzleiAuf, bool dauerAuftraege)
{
    // The collectors' arrays start as one element 0 and may hold an id several times.
    QVector<qint32> keys;
    keys.reserve(ids.size());
    for (qint32 id : ids)
        if (id != 0)
            keys.append(id);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.isEmpty())
        return true;

    const QString column = dauerAuftraege ? QStringLiteral("flDA") : QStringLiteral("flAuftrag");
    ConnectionGuard guard;
    QSqlDatabase db = DbConnection::openDefault(QStringLiteral("ServiceAgreements"));
    guard.name = db.connectionName();
    const bool pg = DbConnection::isPostgres(db);

    if (!db.transaction())
        throw sourced(DbConnection::toError(db));
    // Rolls back while the failed query still exists: on PostgreSQL its prepared statement can
    // only be released once the aborted transaction has ended.
    auto fail = [&](const VbError &error) {
        const VbError e = sourced(error);
        db.rollback();
        throw e;
    };
    const qsizetype batch = m_batchSize > 0 ? m_batchSize : (pg ? PostgresBatch : SqlServerBatch);
    for (qsizetype from = 0; from < keys.size(); from += batch) {
        const QVector<qint32> part = keys.mid(from, batch);
        QSqlQuery q = DbConnection::query(db);
        // Forward-only: through ODBC a scrollable query asks the driver for a cursor of its own,
        // which SQL Server refuses or turns into a server cursor for an UPDATE.
        QString sql = QStringLiteral("UPDATE dbo.tServicevereinbarung SET flKanzlei = ? WHERE ") + column;
        if (pg) {
            // One array parameter: the statement text stays the same for any number of ids.
            sql += QStringLiteral(" = ANY(CAST(? AS integer[]))");
        } else {
            QStringList marks;
            marks.fill(QStringLiteral("?"), part.size());
            sql += QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        if (!q.prepare(sql))
            fail(DbConnection::toError(q));
        q.addBindValue(kanzleiAuf);
        if (pg) {
            QStringList texts;
            texts.reserve(part.size());
            for (qint32 id : part)
                texts.append(QString::number(id));
            q.addBindValue(QLatin1Char('{') + texts.join(QLatin1Char(',')) + QLatin1Char('}'));
        } else {
            for (qint32 id : part)
                q.addBindValue(id);
        }
        if (!q.exec())
            fail(DbConnection::toError(q));
    }
    if (!db.commit())
        fail(DbConnection::toError(db));
    return true;
}
