#pragma once

#include "support/TestDatabase.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <tuple>

// What really happened to the rows the changeover moves, seen by the database itself: an AFTER
// UPDATE trigger on each moved table writes every row the program's login updated (session user
// vemo_app) with its values before and after into dbo.vk_audit. Rolled-back transactions leave
// nothing there, and other sessions (the test's own writers run as the administrator) are not
// recorded. The run journal must hold exactly these rows.
namespace JournalAudit {

// One updated row: table (lower case), key, second key (0 when none), changed column before and
// after (NULL as null QVariant).
using Row = std::tuple<QString, qint64, qint64, QVariant, QVariant>;

inline void install(const TestDatabase &db)
{
    db.exec("CREATE TABLE dbo.vk_audit (id bigserial PRIMARY KEY, tabelle text, benutzer text, alt jsonb, neu jsonb)");
    db.exec("CREATE FUNCTION dbo.vk_audit_fn() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$ BEGIN "
            "INSERT INTO dbo.vk_audit (tabelle, benutzer, alt, neu) VALUES (TG_TABLE_NAME, session_user, to_jsonb(OLD), "
            "to_jsonb(NEW)); RETURN NEW; END $$");
    for (const char *t : {"person_v4", "tmanaufartkanzmit", "tdauerauftrag", "tauftrag", "kunden_v4", "ret_bankkontomandat"})
        db.exec(QStringLiteral("CREATE TRIGGER vk_audit AFTER UPDATE ON dbo.%1 FOR EACH ROW EXECUTE FUNCTION dbo.vk_audit_fn()")
                    .arg(QLatin1String(t)));
}

// key column, second key column, changed column of each moved table (lower case, as in JSON).
inline std::tuple<QString, QString, QString> columnsOf(const QString &table)
{
    const QString t = table.toLower();
    if (t == "person_v4")
        return {"ps_id", "", "flzustkanzlei"};
    if (t == "tmanaufartkanzmit")
        return {"flman", "flaufart", "flkanz"};
    if (t == "tdauerauftrag")
        return {"idda", "", "flkanz"};
    if (t == "tauftrag")
        return {"idauftrag", "", "flkanzlei"};
    if (t == "kunden_v4")
        return {"kd_id", "", "ps_id_mandant"};
    return {"bkm_id", "", "ps_id_gueltig"};
}

inline QList<Row> sorted(QList<Row> rows)
{
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a))
               < std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
    });
    return rows;
}

// The rows the program's login updated, optionally only since audit row id `after`.
inline QList<Row> updated(const TestDatabase &db, qint64 after = 0)
{
    QList<Row> out;
    for (const char *table : {"person_v4", "tmanaufartkanzmit", "tdauerauftrag", "tauftrag", "kunden_v4", "ret_bankkontomandat"}) {
        const auto [key, key2, column] = columnsOf(QLatin1String(table));
        for (const QVariantList &v : db.rows(
                 QStringLiteral("SELECT (alt->>'%1')::bigint, %2, (alt->>'%3')::int, (neu->>'%3')::int FROM dbo.vk_audit "
                                "WHERE benutzer = 'vemo_app' AND tabelle = '%4' AND id > %5")
                     .arg(key, key2.isEmpty() ? QStringLiteral("0::bigint") : QStringLiteral("(alt->>'%1')::bigint").arg(key2),
                          column, QLatin1String(table))
                     .arg(after)))
            out.append({QLatin1String(table), v.at(0).toLongLong(), v.at(1).toLongLong(), v.at(2), v.at(3)});
    }
    return sorted(out);
}

inline qint64 lastId(const TestDatabase &db) { return db.scalar("SELECT coalesce(max(id), 0) FROM dbo.vk_audit").toLongLong(); }

// The journal's rows of a run in the same shape.
inline QList<Row> journalled(const TestDatabase &db, qint32 runId)
{
    QList<Row> out;
    for (const QVariantList &r : db.rows(QStringLiteral("SELECT lower(tabelle), schluessel, coalesce(schluessel2, 0), "
                                                        "vorher, nachher FROM dbo.tumstellungzeile WHERE laufid = %1")
                                             .arg(runId)))
        out.append({r.at(0).toString(), r.at(1).toLongLong(), r.at(2).toLongLong(), r.at(3), r.at(4)});
    return sorted(out);
}

// A run row as the program writes it, for tests that drive the steps without the window.
inline void insertRun(const TestDatabase &db, qint32 runId, int von = 1, int auf = 2)
{
    db.exec(QStringLiteral("INSERT INTO dbo.tUmstellungLauf (LaufId, Art, Beginn, Benutzer, MitId, Rechner, KanzleiVon, "
                           "KanzleiVonText, KanzleiAuf, KanzleiAufText, Auswahl, Kategorien, Optionen, Zustand, SyncStand, "
                           "Protokoll) VALUES (%1, 'U', now(), 'test', 11, 'testrechner', %2, '%2', %3, '%3', '', "
                           "'0,1,2,3,4,5,6', '', 1, 0, 'test.log')")
                .arg(runId)
                .arg(von)
                .arg(auf));
}

// A checksum of everything the changeover moves: equal checksums, equal tables.
inline QString movedTablesChecksum(const TestDatabase &db)
{
    QString sum;
    for (const char *t : {"person_v4", "tmanaufartkanzmit", "tdauerauftrag", "tauftrag", "kunden_v4", "ret_bankkontomandat"})
        sum += db.scalar(QStringLiteral("SELECT md5(coalesce(string_agg(md5(x::text), '' ORDER BY x::text), '')) FROM dbo.%1 x")
                             .arg(QLatin1String(t)))
                   .toString()
               + QLatin1Char(' ');
    return sum;
}

} // namespace JournalAudit

inline std::ostream &operator<<(std::ostream &os, const JournalAudit::Row &r)
{
    const auto v = [](const QVariant &x) { return x.isNull() ? std::string("NULL") : x.toString().toStdString(); };
    return os << "(" << std::get<0>(r).toStdString() << " " << std::get<1>(r) << "/" << std::get<2>(r) << ": "
              << v(std::get<3>(r)) << " -> " << v(std::get<4>(r)) << ")";
}
