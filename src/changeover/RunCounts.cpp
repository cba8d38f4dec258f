#include "changeover/RunCounts.h"

#include "changeover/ChangeoverStatements.h"
#include "changeover/RunJournalStatements.h"
#include "db/DatabaseCommand.h"
#include "errors/ComponentFactory.h"

#include <QLocale>

namespace S = ChangeoverStatements;

namespace {
QList<S::ChangedRows> rowsOf(int category, const ChangeoverInput &in)
{
    switch (category) {
    case 0: return {S::mandanten(in).rows};
    case 1: return {S::aufArtZust(in).rows};
    case 2: return {S::vorschusspauschale(in).rows};
    case 3: return {S::faktNichtVerrechneteVorschuesse(in).rows};
    case 4: return {S::serienAuftrage(in).rows};
    case 5: return {S::auftrage(in).rows};
    case 6: {
        const S::Kunden k = S::kunden(in);
        return {k.kundenRows, k.bankkontoMandatRows};
    }
    default: return {};
    }
}

QString n(qint64 v) { return QLocale(QLocale::German).toString(v); }
} // namespace

namespace RunCounts {

QList<qint64> count(const ChangeoverContext &ctx, int category, const ChangeoverInput &in)
{
    QList<qint64> counts;
    for (const S::ChangedRows &rows : rowsOf(category, in)) {
        const QString statement = RunJournalStatements::countRows(rows);
        ctx.writeProtocol(1, QStringLiteral("Zählung"), statement);
        qint64 c = 0;
        ctx.database([&] {
            std::unique_ptr<IDatabaseCommand> cmd = ComponentFactory<IDatabaseCommand>::create();
            cmd->Connect();
            if (cmd->OpenResultSet(statement, 0, QString()) > 0)
                c = cmd->ReadValue(QStringLiteral("Anzahl")).toLongLong();
            cmd->Disconnect();
        });
        counts.append(c);
    }
    return counts;
}

QString line(int category, const QString &caption, const QList<qint64> &counts)
{
    const qint64 a = counts.value(0);
    QString what;
    switch (category) {
    case 0: what = n(a) + QStringLiteral(" Mandanten"); break;
    case 1: what = n(a) + QStringLiteral(" Zuständigkeiten je Auftragsart"); break;
    case 2:
    case 4: what = n(a) + QStringLiteral(" Daueraufträge"); break;
    case 3:
    case 5: what = n(a) + QStringLiteral(" Aufträge"); break;
    case 6: what = n(a) + QStringLiteral(" Kunden, ") + n(counts.value(1)) + QStringLiteral(" Bankkontomandate"); break;
    default: what = n(a);
    }
    return caption + QStringLiteral(": ") + what;
}

} // namespace RunCounts
