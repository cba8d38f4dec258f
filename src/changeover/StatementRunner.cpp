#include "changeover/StatementRunner.h"

#include "changeover/RunJournalStatements.h"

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

const QString StatementRunner::JournalProc = QStringLiteral("Umstellungsjournal");

qint32 StatementRunner::ExecuteSql(const QString &statement, const ChangeoverStatements::ChangedRows *rows)
{
    static const QString proc = QStringLiteral("ExecuteSql");
    const bool journal = rows && rows->table && m_ctx.run && m_ctx.run->journal;
    std::unique_ptr<IDatabaseCommand> cmd;
    try {
        qint32 n = 0;
        m_ctx.database([&] {
            cmd = ComponentFactory<IDatabaseCommand>::create();
            cmd->Connect();
            if (!journal)
                n = cmd->Execute(statement);
        });
        if (journal)
            n = journalled(*cmd, statement, *rows);
        m_ctx.writeProtocol(1, proc, kUmstellung + QString::number(n) + QStringLiteral(" Datensätze umgestellt"));
        m_ctx.database([&] {
            cmd->Disconnect();
            cmd.reset();
        });
        if (m_ctx.run)
            m_ctx.run->rowsMoved += n;
        m_ctx.stepChanged();
        return n;
    } catch (...) {
        release(m_ctx, cmd);
        m_ctx.dropStepIds();
        recordProblem(proc);
        m_ctx.stepChanged();
        return 0;
    }
}

qint32 StatementRunner::journalled(IDatabaseCommand &cmd, const QString &statement,
                                   const ChangeoverStatements::ChangedRows &rows)
{
    RunState &run = *m_ctx.run;
    const qint32 step = ++run.step;
    const auto send = [&](const QString &text, const std::function<void()> &work) {
        m_ctx.writeProtocol(1, JournalProc, text);
        m_ctx.database(work);
    };
    const auto end = [&](bool commit) {
        QStringList texts;
        m_ctx.database([&] { texts = cmd.EndTransactionStatements(commit); });
        for (const QString &text : texts)
            m_ctx.writeProtocol(1, JournalProc, text);
        m_ctx.database([&] { cmd.EndTransaction(commit); });
    };
    // The ids this step collected, as they stand in the arrays now (the collectors ran before).
    const struct {
        QChar art;
        QVector<qint32> ids;
    } collected[] = {{QLatin1Char('M'), RunState::since(m_ctx.malMandantNrn, run.mark.mandantNrn)},
                     {QLatin1Char('D'), RunState::since(m_ctx.malDauAuftragIDs, run.mark.dauerAuftragIds)},
                     {QLatin1Char('A'), RunState::since(m_ctx.malAuftragIDs, run.mark.auftragIds)}};

    for (int attempt = 1;; ++attempt) {
        bool open = false;
        try {
            QStringList begin;
            m_ctx.database([&] { begin = cmd.BeginTransactionStatements(); });
            for (const QString &text : begin)
                m_ctx.writeProtocol(1, JournalProc, text);
            m_ctx.database([&] { cmd.BeginTransaction(); });
            open = true;
            if (attempt > OptimisticAttempts) {
                const QString table = QString::fromLatin1(rows.table->name);
                QString lock;
                m_ctx.database([&] { lock = cmd.LockTableStatement(table); });
                send(lock, [&] { cmd.LockTable(table); });
            }

            const QString insert = RunJournalStatements::insertRows(run.runId, step, rows);
            qint32 inJournal = 0;
            send(insert, [&] { inJournal = cmd.Execute(insert); });
            // The UPDATE itself stands in the protocol already (the step wrote it); a repetition
            // sends it once more, so it is written once more.
            if (attempt > 1)
                m_ctx.writeProtocol(1, JournalProc, statement);
            qint32 n = 0;
            m_ctx.database([&] { n = cmd.Execute(statement); });
            if (n != inJournal) {
                open = false;
                end(false);
                throw VbError(ErrNo::Database,
                              QStringLiteral("Das Umstellungsjournal hält %1 Zeilen, die Anweisung hat %2 Zeilen "
                                             "geändert; der Schritt wurde zurückgenommen, es wurde nichts umgestellt.")
                                  .arg(inJournal)
                                  .arg(n),
                              JournalProc);
            }
            const QString counts = RunJournalStatements::addToCounts(run.runId, *rows.table, n);
            if (!counts.isEmpty())
                send(counts, [&] { cmd.Execute(counts); });
            for (const auto &c : collected) {
                if (c.ids.isEmpty())
                    continue;
                const QString ids = RunJournalStatements::insertIds(run.runId, step, c.art, qint32(c.ids.size()));
                QString list;
                list.reserve(c.ids.size() * 8);
                for (qsizetype i = 0; i < c.ids.size(); ++i) {
                    if (i)
                        list += QLatin1Char(',');
                    list += QString::number(c.ids.at(i));
                }
                send(ids, [&] { cmd.ExecuteBound(ids, {list}); });
            }
            open = false;
            end(true);
            return n;
        } catch (const VbError &e) {
            if (open) {
                try {
                    end(false);
                } catch (...) {
                    // The release of the command rolls back as well.
                }
            }
            if (e.number() != ErrNo::TransactionConflict || attempt >= MaxAttempts)
                throw;
            m_ctx.writeProtocol(1, JournalProc,
                                QStringLiteral("Konflikt mit einer gleichzeitigen Änderung derselben Zeilen; der "
                                               "Schritt wird wiederholt (Versuch %1 von %2).")
                                    .arg(attempt + 1)
                                    .arg(MaxAttempts));
        }
    }
}

void StatementRunner::collect(const QString &procText, const QString &category, const QString &column,
                              QVector<qint32> &array, const QString &statement)
{
    // Asked to stop: the query is not sent any more (the step then sends nothing either).
    if (m_ctx.cancelled())
        return;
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
