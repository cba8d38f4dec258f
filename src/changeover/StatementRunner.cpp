/*
 * Runs the statements of a changeover step and gathers the keys the synchronisation needs later.
 * The mGet methods come before ExecuteSql: through collect they append keys to the context's
 * arrays and note their queries in the run state. With a journal, ExecuteSql hands the UPDATE to
 * journalled, which records the old rows, repeats the noted queries, changes the rows and writes
 * the step's result in one transaction. Failures of a step or a query are not passed on to the
 * caller; they become kind 2 entries in the protocol and raise the problem count.
 */
#include "changeover/StatementRunner.h"

#include "changeover/RunJournalStatements.h"

#include "db/DatabaseCommand.h"
#include "errors/ComponentFactory.h"
#include "errors/ErrorMapping.h"
#include "errors/VbError.h"
#include "suite/SystemParameters.h"

#include <algorithm>
#include <limits>

namespace {

const QString kUmstellung = QStringLiteral("Umstellung: ");
// The journal keeps this much of a failure's text (tUmstellungSchritt.Meldung).
constexpr qsizetype kStepMessageLength = 500;

// Releases a command object that a failure left behind, in the thread that made it (its
// connection belongs there). No Disconnect: the release closes the connection anyway.
void release(const ChangeoverContext &ctx, std::unique_ptr<IDatabaseCommand> &cmd)
{
    if (!cmd)
        return;
    // A failure during the release is swallowed, so that the one that led here is the one
    // reported.
    try {
        ctx.database([&] { cmd.reset(); });
    } catch (...) {
    }
    // Does nothing after a normal release. It frees the object here only when the call above
    // failed before it could.
    cmd.reset();
}

VbError subscriptOutOfRange()
{
    return VbError(ErrNo::SubscriptOutOfRange, QStringLiteral("Index außerhalb des gültigen Bereichs"));
}

} // namespace

// Shares its numbering with auftragCategory: 1 occurs in both, 2 and 4 only here, 3 and 5 only
// there. Another code gives an empty text, and the count line in the protocol then names no
// category.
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

// Must be called from within a catch block, because it takes number and text from the exception
// being handled.
void StatementRunner::recordProblem(const QString &procText)
{
    const ErrorRecord e = errorRecordFromCurrentException();
    m_ctx.writeProtocol(2, procText,
                        QStringLiteral("Fehler: ") + QString::number(e.number) + QLatin1Char(' ') + e.description);
    m_ctx.countProblem();
}

const QString StatementRunner::JournalProc = QStringLiteral("Umstellungsjournal");

// Returns the number of rows changed. 0 stands for a failure as well as for an UPDATE that found
// nothing; the difference shows only in the protocol and the problem count.
qint32 StatementRunner::ExecuteSql(const QString &statement, const ChangeoverStatements::ChangedRows *rows)
{
    static const QString proc = QStringLiteral("ExecuteSql");
    // All four conditions are needed: journalled uses the table and the run state without testing
    // them again.
    const bool journal = rows && rows->table && m_ctx.run && m_ctx.run->journal;
    // The step's number, also for one that fails before its transaction: what became of it goes
    // into the journal either way.
    const qint32 step = journal ? ++m_ctx.run->step : 0;
    std::unique_ptr<IDatabaseCommand> cmd;
    try {
        qint32 n = 0;
        m_ctx.database([&] {
            cmd = ComponentFactory<IDatabaseCommand>::create();
            cmd->Connect();
            // Without a journal the UPDATE is sent at once, outside any transaction opened here.
            if (!journal)
                n = cmd->Execute(statement);
        });
        if (journal)
            n = journalled(*cmd, statement, *rows, step);
        m_ctx.writeProtocol(1, proc, kUmstellung + QString::number(n) + QStringLiteral(" Datensätze umgestellt"));
        m_ctx.database([&] {
            cmd->Disconnect();
            cmd.reset();
        });
        // Reached only when the step went through, so a failed step adds nothing to the progress.
        if (m_ctx.run)
            m_ctx.run->rowsMoved += n;
        m_ctx.stepChanged();
        return n;
    } catch (...) {
        // The release comes first, so that a transaction still open is rolled back before
        // recordFailedStep writes on a connection of its own.
        release(m_ctx, cmd);
        m_ctx.dropStepIds();
        const ErrorRecord e = errorRecordFromCurrentException();
        recordProblem(proc);
        if (journal)
            recordFailedStep(step,
                             QStringLiteral("Fehler: ") + QString::number(e.number) + QLatin1Char(' ') + e.description);
        m_ctx.stepChanged();
        return 0;
    }
}

// Adds a StepFailed row with 0 rows to the journal. The text is bound as a parameter and cut to
// the length kept there, so quotes in an error message cannot break the statement.
void StatementRunner::recordFailedStep(qint32 step, const QString &failure)
{
    const RunState &run = *m_ctx.run;
    // A negative category gets no step row, the same rule as for a successful step in journalled.
    if (run.category < 0)
        return;
    const QString insert =
        RunJournalStatements::insertStep(run.runId, step, run.category, run.part, RunJournalStatements::StepFailed, 0);
    m_ctx.writeProtocol(1, JournalProc, insert);
    // Written after the rollback, on a connection of its own. When even that fails (the server is
    // gone), the step has no row and counts as not run: the rest moves it all the same.
    try {
        m_ctx.database([&] {
            std::unique_ptr<IDatabaseCommand> cmd = ComponentFactory<IDatabaseCommand>::create();
            cmd->Connect();
            cmd->ExecuteBound(insert, {failure.left(kStepMessageLength)});
            cmd->Disconnect();
        });
    } catch (...) {
    }
}

// Does the whole step in one transaction on the caller's connection and returns the rows changed.
// Order: copy the rows into the journal, read the keys again, send the UPDATE, compare both
// counts, then write counts, keys and step row. An exception means that the step did not go
// through, and the caller then records it as failed.
qint32 StatementRunner::journalled(IDatabaseCommand &cmd, const QString &statement,
                                   const ChangeoverStatements::ChangedRows &rows, qint32 step)
{
    RunState &run = *m_ctx.run;
    // Logs the text before the work is sent, so a statement that fails or never returns can still
    // be found in the protocol.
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
    // The arrays a collection fills, by its letter, and where they stood when the step began.
    const auto arrayOf = [&](QChar art) -> QVector<qint32> & {
        return art == QLatin1Char('M')   ? m_ctx.malMandantNrn
               : art == QLatin1Char('D') ? m_ctx.malDauAuftragIDs
                                         : m_ctx.malAuftragIDs;
    };
    const auto markOf = [&](QChar art) {
        return art == QLatin1Char('M')   ? run.mark.mandantNrn
               : art == QLatin1Char('D') ? run.mark.dauerAuftragIds
                                         : run.mark.auftragIds;
    };

    for (int attempt = 1;; ++attempt) {
        bool open = false;
        try {
            QStringList begin;
            m_ctx.database([&] { begin = cmd.BeginTransactionStatements(); });
            for (const QString &text : begin)
                m_ctx.writeProtocol(1, JournalProc, text);
            m_ctx.database([&] { cmd.BeginTransaction(); });
            open = true;
            // After OptimisticAttempts tries without success the table itself is locked, before
            // the first row is read or written in this attempt.
            if (attempt > OptimisticAttempts) {
                const QString table = QString::fromLatin1(rows.table->name);
                QString lock;
                m_ctx.database([&] { lock = cmd.LockTableStatement(table); });
                send(lock, [&] { cmd.LockTable(table); });
            }

            // Has to run before the UPDATE: afterwards the values that an undo puts back could no
            // longer be read from the rows. Its row count is what the UPDATE is measured against.
            const QString insert = RunJournalStatements::insertRows(run.runId, step, rows);
            qint32 inJournal = 0;
            send(insert, [&] { inJournal = cmd.Execute(insert); });
            // The UPDATE itself stands in the protocol already (the step wrote it); a repetition
            // sends it once more, so it is written once more.
            if (attempt > 1)
                m_ctx.writeProtocol(1, JournalProc, statement);
            // The step's collections once more, in the transaction: the keys that go to the
            // synchronisation are those of the rows this UPDATE changes. Where they differ from
            // what the collector read before (another program changed rows in between), these
            // replace the step's part of the array.
            for (const RunState::Collection &c : run.collections) {
                m_ctx.writeProtocol(1, JournalProc, c.statement);
                QVector<qint32> now;
                m_ctx.database([&] {
                    if (cmd.OpenResultSet(c.statement, 0, QString()) > 0) {
                        do {
                            now.append(cmd.ReadLong(c.column, 0));
                        } while (cmd.Move(3));
                    }
                    cmd.CloseResultSet();
                });
                QVector<qint32> &array = arrayOf(c.art);
                // Only the part added since the step began; keys of earlier steps are not compared
                // or replaced.
                QVector<qint32> before = RunState::since(array, markOf(c.art));
                // A sorted copy, because only the set of keys matters for the comparison while the
                // array keeps the order in which they were read. {7, 3} before and {3, 7} now
                // count as equal.
                QVector<qint32> sortedNow = now;
                std::sort(before.begin(), before.end());
                std::sort(sortedNow.begin(), sortedNow.end());
                if (before != sortedNow) {
                    // Cuts the array back to where the step began. When the query finds nothing
                    // now, it stays that way.
                    RunState::restore(array, markOf(c.art));
                    if (!now.isEmpty()) {
                        // An array that holds only the placeholder 0 is replaced, not extended.
                        // With 7 and 3 read now, {0} becomes {7, 3}, while {5} from an earlier
                        // step becomes {5, 7, 3}.
                        if (RunState::filled(array) == 0)
                            array = now;
                        else
                            array += now;
                    }
                    m_ctx.writeProtocol(1, JournalProc,
                                        QStringLiteral("Die Schlüssel für die Synchronisation haben sich seit dem "
                                                       "Lesen geändert; es gelten die %1 in der Transaktion gelesenen "
                                                       "(vorher %2).")
                                            .arg(now.size())
                                            .arg(before.size()));
                }
            }
            qint32 n = 0;
            m_ctx.database([&] { n = cmd.Execute(statement); });
            // Every changed row must have its journal row and the other way round, or an undo
            // would miss rows or set back too many. If the journal took 12 rows and the UPDATE
            // changed 13, the step is rolled back. The error is not a conflict, so it is not tried
            // again.
            if (n != inJournal) {
                // The transaction is ended right here, so the handler must not roll it back once
                // more.
                open = false;
                end(false);
                throw VbError(ErrNo::Database,
                              QStringLiteral("Das Umstellungsjournal hält %1 Zeilen, die Anweisung hat %2 Zeilen "
                                             "geändert; der Schritt wurde zurückgenommen, es wurde nichts umgestellt.")
                                  .arg(inJournal)
                                  .arg(n),
                              JournalProc);
            }
            // An empty text means that there is no count to keep for this table, and nothing is
            // sent.
            const QString counts = RunJournalStatements::addToCounts(run.runId, *rows.table, n);
            if (!counts.isEmpty())
                send(counts, [&] { cmd.Execute(counts); });
            for (const QChar art : {QLatin1Char('M'), QLatin1Char('D'), QLatin1Char('A')}) {
                // Taken after the repeated queries, so the journal stores the keys that the
                // synchronisation will get. A letter without new keys gets no row.
                const QVector<qint32> collected = RunState::since(arrayOf(art), markOf(art));
                if (collected.isEmpty())
                    continue;
                const QString ids = RunJournalStatements::insertIds(run.runId, step, art, qint32(collected.size()));
                // The keys go in as one bound text, for example 3,7,12, so a step needs one row
                // per letter however many keys it has.
                QString list;
                list.reserve(collected.size() * 8);
                for (qsizetype i = 0; i < collected.size(); ++i) {
                    if (i)
                        list += QLatin1Char(',');
                    list += QString::number(collected.at(i));
                }
                send(ids, [&] { cmd.ExecuteBound(ids, {list}); });
            }
            // Written in the same transaction as the UPDATE, so a step is never on record as done
            // without its rows having been changed.
            if (run.category >= 0) {
                const QString done = RunJournalStatements::insertStep(run.runId, step, run.category, run.part,
                                                                      RunJournalStatements::StepDone, n);
                send(done, [&] { cmd.ExecuteBound(done, {QStringLiteral("")}); });
            }
            // A failed commit is not followed by a rollback from here; if it is a conflict, the
            // next attempt starts with a new transaction.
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
            // Anything but a conflict would most likely fail again, so it goes straight to
            // ExecuteSql, as does a conflict in attempt MaxAttempts.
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

// Appends one column of a query to an id array. A failure is recorded and not raised, so the
// caller's step goes on, with the array as far as it was filled.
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
        // The last index before the query; new keys start right after it unless the array is still
        // the placeholder.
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
                // A single 0 means no keys yet and is overwritten: {0} and 3 rows give an array of
                // 3. {5, 6} and 2 rows give an array of 4, filled from index 2 on.
                if (u == 0 && array.at(0) == 0) {
                    array = QVector<qint32>(n, 0);
                } else {
                    array.resize(u + 1 + n); // new elements are 0
                    i = u + 1;
                }
                // Rows fewer than announced leave the rest at 0; a row beyond the room made
                // for them is a failure and leaves the array as far as it was filled.
                do {
                    // The row count was fixed when the result set was opened, so a result set that
                    // delivers more rows than that must not write past the end.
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
        // The connection is given back first; the exception is still being handled, so
        // recordProblem can read it afterwards.
        release(m_ctx, cmd);
        recordProblem(procText);
    }
}

// Collects client numbers only when parameter 156 is at least 2; below that neither the array nor
// the list of collections is touched. A failure while reading the parameter counts as a problem
// and skips the query.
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
    if (gatePassed) {
        // Noted before the query runs, so that journalled can repeat it inside the transaction.
        // The letter decides which array it fills there, and the column must be the one collect
        // reads.
        if (m_ctx.run)
            m_ctx.run->collections.append({QLatin1Char('M'), statement, QStringLiteral("Ps_Nr")});
        collect(proc, QStringLiteral("Mandantenstamm: Zust. Kanzlei (Allgemein)"), QStringLiteral("Ps_Nr"),
                m_ctx.malMandantNrn, statement);
    }
}

void StatementRunner::mGetDauAuftragIDs(const QString &statement, qint32 code)
{
    // Without mbKanzleiOnline no keys are gathered, so the context's array stays as it is and
    // journalled has no query to repeat.
    if (!m_ctx.mbKanzleiOnline)
        return;
    if (m_ctx.run)
        m_ctx.run->collections.append({QLatin1Char('D'), statement, QStringLiteral("idDA")});
    collect(QStringLiteral("mGetDauAuftragIDs"), dauAuftragCategory(code), QStringLiteral("idDA"),
            m_ctx.malDauAuftragIDs, statement);
}

void StatementRunner::mGetAuftragIDs(const QString &statement, qint32 code)
{
    if (!m_ctx.mbKanzleiOnline)
        return;
    // The letter A leads journalled to malAuftragIDs, the same array that is passed to collect
    // below; the two have to agree, or the repeated query would correct the wrong one.
    if (m_ctx.run)
        m_ctx.run->collections.append({QLatin1Char('A'), statement, QStringLiteral("idAuftrag")});
    collect(QStringLiteral("mGetAuftragIDs"), auftragCategory(code), QStringLiteral("idAuftrag"), m_ctx.malAuftragIDs,
            statement);
}
