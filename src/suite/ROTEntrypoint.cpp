// ROTEntrypoint: the online portal (the scheduler's heartbeat, client numbers into the portal's outbox).
#include "suite/ROTEntrypoint.h"
#include "db/DbConnection.h"

#include "db/ScopedConnection.h"
#include "db/SqlDialect.h"
#include "errors/ErrorMapping.h"
#include "errors/VbError.h"
#include "suite/SuiteSettings.h"
#include "suite/SystemParameters.h"

#include <QSet>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <limits>

namespace {
const QString kClass = QStringLiteral("QVR_Applications_Global_PortalCOM.ROTEntrypoint");
const QString kService = QStringLiteral("KSDScheduler");

struct Heartbeat {
    qint64 ageSecs = -1;     // -1: no heartbeat row
    bool unreadable = false; // a row whose age the server could not give (NULL) or we could not read
};

// Age of the heartbeat, computed by the database server with its own clock and its own types:
// a wrong clock on this machine cannot make a dead scheduler look alive, and a type that reaches
// the driver as bytes (SQL Server's datetimeoffset through Qt's ODBC driver) is never read here.
Heartbeat readHeartbeat(ScopedConnection &c)
{
    QSqlQuery q = DbConnection::query(c.db());
    if (!q.prepare(SqlDialect::heartbeatAgeQuery(c.isPostgres())))
        throw DbConnection::toError(q);
    q.addBindValue(kService);
    if (!q.exec())
        throw DbConnection::toError(q);
    Heartbeat h;
    if (q.next()) {
        const QVariant v = q.value(0);
        bool ok = false;
        const qint64 age = v.toLongLong(&ok);
        if (v.isNull() || !ok) {
            h.unreadable = true;
        } else {
            // A heartbeat a little ahead of the server's clock is a fresh one.
            h.ageSecs = std::max<qint64>(0, age);
        }
    } else if (q.lastError().isValid()) {
        throw DbConnection::toError(q);
    }
    return h;
}

bool fresh(const Heartbeat &h, qint32 limit) { return !h.unreadable && h.ageSecs >= 0 && h.ageSecs <= limit; }

QString describe(const Heartbeat &h, qint32 limit)
{
    if (h.unreadable)
        return QStringLiteral("Der KORVANT Scheduler-Dienst gilt als nicht erreichbar: der Zeitpunkt seiner letzten "
                              "Meldung ist leer oder nicht lesbar.");
    if (h.ageSecs < 0)
        return QStringLiteral(
            "Der KORVANT Scheduler-Dienst hat sich noch nie gemeldet (kein Eintrag \"KSDScheduler\").");
    const QString when = QStringLiteral("vor %1 Sekunden (zulässig: %2 Sekunden)").arg(h.ageSecs).arg(limit);
    return fresh(h, limit) ? QStringLiteral("Der KORVANT Scheduler-Dienst ist erreichbar; letzte Meldung ") + when
                                 + QLatin1Char('.')
                           : QStringLiteral("Der KORVANT Scheduler-Dienst ist nicht erreichbar; letzte Meldung ") + when
                                 + QLatin1Char('.');
}
} // namespace

std::unique_ptr<IROTEntrypoint> IROTEntrypoint::createDefault() { return std::make_unique<ROTEntrypoint>(); }

qint32 ROTEntrypoint::maxAgeSeconds() { return SuiteSettings::current().schedulerMaxAgeSeconds; }

QString ROTEntrypoint::LastErrorSource() { return m_lastErrorSource; }

bool ROTEntrypoint::CheckLmgIsReachable(qint16 &state, qint32 &ageSecs, QString &service, QString &text)
{
    try {
        const qint32 limit = maxAgeSeconds();
        ScopedConnection c(QStringLiteral("Portal"));
        const Heartbeat h = readHeartbeat(c);
        const bool ok = fresh(h, limit);
        state = ok ? 1 : 0;
        ageSecs = static_cast<qint32>(std::min<qint64>(h.ageSecs, std::numeric_limits<qint32>::max()));
        service = kService;
        text = describe(h, limit);
        return ok;
    } catch (...) {
        m_lastErrorSource = kClass + QStringLiteral(".CheckLmgIsReachable");
        throw VbError(errorRecordFromCurrentException());
    }
}

QString ROTEntrypoint::SendMandanten(const QVector<qint32> &mandantNrn)
{
    QVariantList numbers;
    QSet<qint32> seen;
    for (qint32 n : mandantNrn) {
        if (n < 1)
            return QStringLiteral("Die Mandantennummer %1 ist ungültig (erlaubt sind nur Nummern ab 1). "
                                  "Es wurden keine Mandanten an KORVANT Online übergeben.")
                .arg(n);
        if (!seen.contains(n)) {
            seen.insert(n);
            numbers.append(n);
        }
    }
    if (numbers.isEmpty())
        return {};
    try {
        const qint32 limit = maxAgeSeconds();
        ScopedConnection c(QStringLiteral("Portal"));
        const Heartbeat h = readHeartbeat(c);
        if (!fresh(h, limit))
            return describe(h, limit) + QStringLiteral(" Es wurden keine Mandanten an KORVANT Online übergeben.");

        QSqlDatabase &db = c.db();
        if (!db.transaction())
            throw DbConnection::toError(db);
        try {
            const QString batch = QUuid::createUuid().toString(QUuid::WithoutBraces);
            QSqlQuery q = DbConnection::query(db);
            // Forward-only: through ODBC a scrollable query asks the driver for a cursor of its own.
            bool ok = false;
            if (c.isPostgres()) {
                // One round trip for the whole batch: the numbers travel as one bound array.
                // The text is PostgreSQL's own, so it does not go through the T-SQL adapter.
                QStringList list;
                list.reserve(numbers.size());
                for (const QVariant &n : numbers)
                    list.append(QString::number(n.toInt()));
                ok = q.prepare(QStringLiteral("INSERT INTO dbo.tPortalAusgang (Stapel, Ps_Nr) "
                                              "SELECT CAST(? AS uuid), unnest(CAST(? AS integer[]))"));
                if (ok) {
                    q.addBindValue(batch);
                    q.addBindValue(QLatin1Char('{') + list.join(QLatin1Char(',')) + QLatin1Char('}'));
                    ok = q.exec();
                }
            } else {
                ok = q.prepare(c.adapt(QStringLiteral("INSERT INTO dbo.tPortalAusgang (Stapel, Ps_Nr) VALUES (?, ?)")));
                if (ok) {
                    QVariantList batches;
                    batches.reserve(numbers.size());
                    for (qsizetype i = 0; i < numbers.size(); ++i)
                        batches.append(batch);
                    q.addBindValue(batches);
                    q.addBindValue(numbers);
                    ok = q.execBatch();
                }
            }
            if (!ok)
                throw DbConnection::toError(q);
            if (!db.commit())
                throw DbConnection::toError(db);
        } catch (...) {
            db.rollback();
            throw;
        }
        return {};
    } catch (...) {
        m_lastErrorSource = kClass + QStringLiteral(".SendMandanten");
        throw VbError(errorRecordFromCurrentException());
    }
}
