#include "suite/SelectionSource.h"

#include "db/DbConnection.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>

QString DbSelectionSource::statement(qint32 flags)
{
    if (listsOffices(flags))
        return QStringLiteral("SELECT Id, Nr, Kurzname, Name, Ort FROM dbo.V_QVR_System_Stammdaten_Kanzleien "
                              "ORDER BY Nr");
    // Clients (kind 4) with their responsible office, so that a user can tell namesakes apart.
    // The responsible office's id comes last: it is no column of the list but lets the list
    // show the clients of one office.
    return QStringLiteral("SELECT man.Ps_Id, man.Ps_Nr, man.Ps_KurzName, man.Ps_Name, kan.Ps_KurzName, man.Ps_Bis, "
                          "man.flZustKanzlei "
                          "FROM dbo.Person_v4 man LEFT OUTER JOIN dbo.Person_v4 kan ON kan.Ps_Id = man.flZustKanzlei "
                          "WHERE man.Ps_Art = 4 ORDER BY man.Ps_Nr");
}

QStringList DbSelectionSource::detailHeaders(qint32 flags) const
{
    if (listsOffices(flags))
        return {QStringLiteral("Name"), QStringLiteral("Ort")};
    return {QStringLiteral("Name"), QStringLiteral("Kanzlei"), QStringLiteral("Mandant bis")};
}

QList<SelectionEntry> DbSelectionSource::load(qint32 flags)
{
    QList<SelectionEntry> entries;
    QSqlDatabase db = DbConnection::openDefault(QStringLiteral("SelectionField"));
    const QString name = db.connectionName();
    try {
        QSqlQuery q = DbConnection::query(db);
        if (!q.exec(DbConnection::adapt(db, statement(flags))))
            throw DbConnection::toError(q);
        const bool withOffice = !listsOffices(flags);
        const int detailCount = q.record().count() - 3 - (withOffice ? 1 : 0);
        while (q.next()) {
            SelectionEntry e;
            e.id = q.value(0).toInt();
            e.nr = q.value(1).toInt();
            e.name = q.value(2).toString();
            if (withOffice)
                e.officeId = q.value(3 + detailCount).toInt();
            for (int c = 0; c < detailCount; ++c) {
                const QVariant v = q.value(3 + c);
                e.details.append(v.typeId() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("dd.MM.yyyy"))
                                                                : v.toString());
            }
            entries.append(std::move(e));
        }
        if (q.lastError().isValid())
            throw DbConnection::toError(q);
    } catch (...) {
        db = QSqlDatabase();
        DbConnection::close(name);
        throw;
    }
    db = QSqlDatabase();
    DbConnection::close(name);
    return entries;
}
