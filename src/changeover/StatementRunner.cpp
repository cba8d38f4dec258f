#include "changeover/StatementRunner.h"

#include "db/DatabaseCommand.h"
#include "errors/ComponentFactory.h"
#include "errors/ErrorMapping.h"
#include "errors/VbError.h"
#include "suite/SystemParameters.h"

#include <limits>

namespace {

const QString kUmstellung = QStringLiteral("Umstellung: ");

// Releases a command object that a failure left behind, in the thread that made it (its
// connection belongs there). No Disconnect: the release closes the connection anyway.
void release(const ChangeoverContext &ctx, std::unique_ptr<IDatabaseCommand> &cmd)
{
    if (!cmd)
        return;
    try {
        ctx.database([&] { cmd.reset(); });
    } catch (...) {
    }
    cmd.reset();
}

VbError subscriptOutOfRange()
{
    return VbError(ErrNo::SubscriptOutOfRange, QStringLiteral("Index außerhalb des gültigen Bereichs"));
}

} // namespace

QString StatementRunner::dauAuftragCategory(qint32 code)
{
    switch (code) {
    case 1:
        return QStringLiteral("Mandantenstamm: Zust. Kanzlei (Auftragswesen) (Vorschuss-Pauschalen + Serienaufträge)");
    case 2: return QStringLiteral("Vorschuss-Pauschalen");
    case 4: return QStringLiteral("Serienaufträge");
    default: return {};
    }
}

QString StatementRunner::auftragCategory(qint32 code)
{
    switch (code) {
    case 1: return QStringLiteral("Mandantenstamm: Zust. Kanzlei (Auftragswesen) (Aufträge)");
    case 3: return QStringLiteral("fakturierte, nicht verrechnete Vorschüsse (ohne Daueraufträge)");
    case 5: return QStringLiteral("Aufträge (ohne Daueraufträge)");
    default: return {};
    }
}

void StatementRunner::recordProblem(const QString &procText)
{
    const ErrorRecord e = errorRecordFromCurrentException();
    m_ctx.writeProtocol(2, procText,
                        QStringLiteral("Fehler: ") + QString::number(e.number) + QLatin1Char(' ') + e.description);
    m_ctx.countProblem();
}

qint32 StatementRunner::ExecuteSql(const QString &statement)
{
    static const QString proc = QStringLiteral("ExecuteSql");
    std::unique_ptr<IDatabaseCommand> cmd;
    try {
        qint32 n = 0;
        m_ctx.database([&] {
            cmd = ComponentFactory<IDatabaseCommand>::create();
            cmd->Connect();
            n = cmd->Execute(statement);
        });
        m_ctx.writeProtocol(1, proc, kUmstellung + QString::number(n) + QStringLiteral(" Datensätze umgestellt"));
        m_ctx.database([&] {
            cmd->Disconnect();
            cmd.reset();
        });
        return n;
    } catch (...) {
        release(m_ctx, cmd);
        recordProblem(proc);
        return 0;
    }
}

void StatementRunner::collect(const QString &procText, const QString &category, const QString &column,
                              QVector<qint32> &array, const QString &statement)
{
    std::unique_ptr<IDatabaseCommand> cmd;
    try {
        // An erased array has no upper bound to remember.
        if (array.isEmpty())
            throw subscriptOutOfRange();
        const qsizetype u = array.size() - 1;
        m_ctx.database([&] {
            cmd = ComponentFactory<IDatabaseCommand>::create();
            cmd->Connect();
        });
        m_ctx.writeProtocol(1, procText, statement);
        qint32 n = 0;
        m_ctx.database([&] {
            n = cmd->OpenResultSet(statement, 0, QString());
            if (n > 0) {
                qsizetype i = 0;
                if (u == 0 && array.at(0) == 0) {
                    array = QVector<qint32>(n, 0);
                } else {
                    array.resize(u + 1 + n); // new elements are 0
                    i = u + 1;
                }
                // Rows fewer than announced leave the rest at 0; a row beyond the room made
                // for them is a failure and leaves the array as far as it was filled.
                do {
                    if (i >= array.size())
                        throw subscriptOutOfRange();
                    array[i] = cmd->ReadLong(column, 0);
                    ++i;
                } while (cmd->Move(3));
            }
            cmd->CloseResultSet();
            cmd->Disconnect();
            cmd.reset();
        });
        m_ctx.writeProtocol(1, procText + QLatin1Char(' ') + category,
                            QString::number(n) + QStringLiteral(" Datensätze gelesen"));
    } catch (...) {
        release(m_ctx, cmd);
        recordProblem(procText);
    }
}

void StatementRunner::mGetMandantNrn(const QString &statement)
{
    static const QString proc = QStringLiteral("mGetMandantNrn");
    bool gatePassed = false;
    try {
        gatePassed = numericValue(m_ctx.getParameter(156)) >= 2;
    } catch (...) {
        recordProblem(proc);
        return;
    }
    if (gatePassed)
        collect(proc, QStringLiteral("Mandantenstamm: Zust. Kanzlei (Allgemein)"), QStringLiteral("Ps_Nr"),
                m_ctx.malMandantNrn, statement);
}

void StatementRunner::mGetDauAuftragIDs(const QString &statement, qint32 code)
{
    if (!m_ctx.mbKanzleiOnline)
        return;
    collect(QStringLiteral("mGetDauAuftragIDs"), dauAuftragCategory(code), QStringLiteral("idDA"),
            m_ctx.malDauAuftragIDs, statement);
}

void StatementRunner::mGetAuftragIDs(const QString &statement, qint32 code)
{
    if (!m_ctx.mbKanzleiOnline)
        return;
    collect(QStringLiteral("mGetAuftragIDs"), auftragCategory(code), QStringLiteral("idAuftrag"), m_ctx.malAuftragIDs,
            statement);
}
