/*
 * Takes back the rows a journalled run changed, step by step, and then synchronises what was set
 * back. undo opens an operation row in the journal, reads the run's steps into a list, names rows
 * an earlier undo left unlisted, and sends the remaining steps through undoStep, each in a
 * transaction of its own. Rows that changed since are read as Conflict records inside that
 * transaction and named in the protocol after its commit. syncBack then overwrites the context's
 * id arrays, so it has to follow the last step. preview only turns the journal's counts into text
 * lines.
 */
#include "changeover/RunUndo.h"
#include "suite/CountText.h"

#include "changeover/ChangeoverSync.h"
#include "changeover/RunJournalStatements.h"
#include "changeover/StatementRunner.h"
#include "db/DatabaseCommand.h"
#include "errors/ComponentFactory.h"

#include <QSet>

namespace RJ = RunJournalStatements;
namespace S = ChangeoverStatements;

const QString RunUndo::UndoProc = QStringLiteral("Rückgängig");

namespace {
// At most this many rows changed since the run are named one by one in the protocol.
constexpr int kNamedConflicts = 1000;

struct Conflict {
    qint32 key = 0;
    // Only used for tables whose MovedTable names a second key column.
    QVariant key2;
    QVariant before;  // what stood there before the run
    QVariant written; // what the run wrote
    QVariant now;     // what the row holds now
    bool gone = false;
    qint32 laterRun = 0; // a later changeover, not undone, moved the row again

    // The row holds its value from before the run again (set back by hand): nothing to do.
    bool back() const
    {
        // NULL is compared by hand, so it matches only NULL: before 12 and now 12 is back, before
        // NULL and now NULL is back, before 12 and now NULL is not. A row that a later changeover
        // moved is not back even when the values agree.
        return !gone && laterRun == 0 && (now.isNull() ? before.isNull() : !before.isNull() && now == before);
    }
};

// A row as the undo's statements name it (undoRowsChangedSince, undoRowsLeftAlone).
Conflict readConflict(IDatabaseCommand &cmd)
{
    Conflict c;
    c.key = cmd.ReadLong(QStringLiteral("Schluessel"), 0);
    c.key2 = cmd.ReadValue(QStringLiteral("Schluessel2"));
    c.before = cmd.ReadValue(QStringLiteral("Vorher"));
    c.written = cmd.ReadValue(QStringLiteral("Nachher"));
    c.now = cmd.ReadValue(QStringLiteral("Jetzt"));
    c.gone = cmd.ReadLong(QStringLiteral("Fehlt"), 0) == 1;
    // A NULL here turns into 0, which stands for no later changeover.
    c.laterRun = cmd.ReadValue(QStringLiteral("SpaeterLauf")).toInt();
    return c;
}

// NULL gets a word of its own, so that a message does not break off after the column name.
QString value(const QVariant &v) { return v.isNull() ? QStringLiteral("leer") : v.toString(); }

// Gives the table, the key column and its number, for example key 4711, and after a slash the
// second key column with its value where the table has one.
QString rowName(const S::MovedTable &t, const Conflict &c)
{
    QString name = QString::fromLatin1(t.name) + QLatin1Char(' ') + QString::fromLatin1(t.key) + QLatin1Char(' ')
                   + QString::number(c.key);
    if (t.key2)
        name += QStringLiteral(" / ") + QString::fromLatin1(t.key2) + QLatin1Char(' ') + c.key2.toString();
    return name;
}

QString tableLine(const QString &table, qint32 n)
{
    // The descriptors are compared by address, so this relies on movedTable returning the
    // constants themselves and not copies. A name it does not know gives null, matches none of
    // them and ends in the general line with the table's own name.
    const S::MovedTable *t = S::movedTable(table);
    if (t == &S::kPerson)
        return countText(n, QStringLiteral("Mandant"), QStringLiteral("Mandanten"))
               + QStringLiteral(" (Zust. Kanzlei allgemein)");
    if (t == &S::kManAufartKanzMit)
        return countText(n, QStringLiteral("Zuständigkeit je Auftragsart"),
                         QStringLiteral("Zuständigkeiten je Auftragsart"));
    if (t == &S::kDauerAuftrag)
        return countText(n, QStringLiteral("Dauerauftrag"), QStringLiteral("Daueraufträge"));
    if (t == &S::kAuftrag)
        return countText(n, QStringLiteral("Auftrag"), QStringLiteral("Aufträge"));
    if (t == &S::kKunden)
        return countText(n, QStringLiteral("Kunde"), QStringLiteral("Kunden"));
    if (t == &S::kBankkontoMandat)
        return countText(n, QStringLiteral("Bankkontomandat"), QStringLiteral("Bankkontomandate"))
               + QStringLiteral(" (Gültigkeit)");
    return countText(n, QStringLiteral("Zeile"), QStringLiteral("Zeilen")) + QStringLiteral(" in ") + table;
}

// The rows a step of an undo left alone: each that changed since the run (or is gone, or a later
// changeover moved it again) stays as it is and is named as a problem; one that holds its value
// from before the run again is named as back already. The first kNamedConflicts of each one by one.
void nameRowsLeftAlone(const ChangeoverContext &ctx, const S::MovedTable &table, const QList<Conflict> &rows)
{
    const QString proc = RunUndo::UndoProc + QLatin1Char(' ') + QString::fromLatin1(table.name);
    // Both counters run on past kNamedConflicts, because the closing lines need the full numbers.
    qint32 problems = 0;
    qint32 back = 0;
    for (const Conflict &c : rows) {
        // A row that is back already is a kind 1 entry and does not raise the problem count.
        if (c.back()) {
            if (++back <= kNamedConflicts)
                ctx.writeProtocol(1, proc,
                                  QStringLiteral("Schon zurückgesetzt: ") + rowName(table, c)
                                      + QStringLiteral(" hat wieder den Wert von vor der Umstellung (")
                                      + QString::fromLatin1(table.column) + QLatin1Char(' ') + value(c.now)
                                      + QStringLiteral(")."));
            continue;
        }
        if (++problems > kNamedConflicts)
            continue;
        const QString row = QStringLiteral("Nicht zurückgesetzt: ") + rowName(table, c);
        // The order of the cases matters: a row that is gone has no present value to show, and for
        // a row moved by a later changeover its number says more than the two values would.
        ctx.writeProtocol(
            2, proc,
            c.gone ? row + QStringLiteral(" gibt es nicht mehr.")
            : c.laterRun > 0
                ? row + QStringLiteral(" wurde danach von der Umstellung Nr. %1 wieder umgestellt.").arg(c.laterRun)
                : row + QStringLiteral(" wurde seit der Umstellung geändert (") + QString::fromLatin1(table.column)
                      + QStringLiteral(" jetzt ") + value(c.now) + QStringLiteral(", von der Umstellung geschrieben ")
                      + value(c.written) + QStringLiteral(")."));
        ctx.countProblem();
    }
    // The rest is one entry and one problem together. With 1203 changed rows, 1000 are named, the
    // closing line speaks of 203 more, and the problem count rises by 1001.
    if (problems > kNamedConflicts) {
        ctx.writeProtocol(2, proc,
                          QStringLiteral("Nicht zurückgesetzt: %1 weitere Zeilen von %2 wurden seit der Umstellung "
                                         "geändert.")
                              .arg(problems - kNamedConflicts)
                              .arg(QString::fromLatin1(table.name)));
        ctx.countProblem();
    }
    if (back > kNamedConflicts)
        ctx.writeProtocol(1, proc,
                          QStringLiteral("Schon zurückgesetzt: %1 weitere Zeilen von %2 haben wieder den Wert von vor "
                                         "der Umstellung.")
                              .arg(back - kNamedConflicts)
                              .arg(QString::fromLatin1(table.name)));
}

// Keeps the convention that an id array is never empty: one element 0 means no ids. From {5, 8}
// with 8 kept comes {5}; from {8} with 8 kept comes {0}; {0} itself stays {0}. The order of the
// remaining ids is unchanged.
QVector<qint32> without(const QVector<qint32> &ids, const QSet<qint32> &kept)
{
    QVector<qint32> out;
    out.reserve(ids.size());
    for (qint32 id : ids)
        if (!kept.contains(id) && !(ids.size() == 1 && id == 0))
            out.append(id);
    return out.isEmpty() ? QVector<qint32>(1, 0) : out;
}
} // namespace

// Does nothing when the context has no run state or that state has no hook. No answer is looked
// at, so the hook can stop the undo only by throwing.
void RunUndo::ensureLock() const
{
    if (m_ctx.run && m_ctx.run->ensureLock)
        m_ctx.run->ensureLock();
}

// One result row per table can add up to three lines: counts of 7, 2 and 0 give a line in setBack
// and one in kept, and none in alreadyBack.
RunUndo::Preview RunUndo::preview(const RunInfo &run)
{
    const QString statement = RJ::undoTableCounts(run.id, run.rueckgaengigAb);
    Preview out;
    RunJournal::readRows(m_ctx, statement, [&](IDatabaseCommand &cmd) {
        const QString table = cmd.ReadValue(QStringLiteral("Tabelle")).toString();
        if (const qint32 n = cmd.ReadLong(QStringLiteral("Anzahl"), 0))
            out.setBack << tableLine(table, n);
        if (const qint32 n = cmd.ReadLong(QStringLiteral("Bleibt"), 0))
            out.kept << tableLine(table, n);
        if (const qint32 n = cmd.ReadLong(QStringLiteral("Schon"), 0))
            out.alreadyBack << tableLine(table, n);
    });
    return out;
}

bool RunUndo::undo(const RunInfo &run, RunStart op)
{
    op.art = QLatin1Char('R');
    op.bezugLaufId = run.id;
    // The operation's row exists before any work is done. An exception from the code below leaves
    // this method without ending it, which is what makes the operation count as unfinished.
    const qint32 opId = m_journal.begin(op);

    // rows is the number of rows the journal holds for the step; undoStep checks its UPDATE
    // against it.
    struct Step {
        qint32 step;
        QString table;
        qint32 rows;
    };
    QList<Step> steps;
    const QString list = RJ::undoSteps(run.id);
    RunJournal::readRows(m_ctx, list, [&](IDatabaseCommand &cmd) {
        steps.append({cmd.ReadLong(QStringLiteral("Schritt"), 0), cmd.ReadValue(QStringLiteral("Tabelle")).toString(),
                      cmd.ReadLong(QStringLiteral("Anzahl"), 0)});
    });

    // The rows that an earlier undo left alone in a step it set back, whose list was cut: named
    // again, from the journal, as they are now.
    for (const Step &s : steps) {
        // Steps are undone downwards, so both marks mean "from this step up", and 0 means none
        // yet. With rueckgaengigAb 4 and rueckgaengigGemeldet 5, step 5 is set back and listed,
        // step 4 is set back but its list was cut, and step 3 is still to be undone.
        const bool setBack = run.rueckgaengigAb > 0 && s.step >= run.rueckgaengigAb;
        const bool listed = run.rueckgaengigGemeldet > 0 && s.step >= run.rueckgaengigGemeldet;
        // A table name that movedTable does not know is passed over here; for a step still to be
        // undone it is an error.
        if (setBack && !listed)
            if (const S::MovedTable *table = S::movedTable(s.table)) {
                nameLeftAloneAgain(run, s.step, *table);
                m_journal.setUndoListed(run.id, s.step);
            }
    }

    bool stopped = false;
    for (const Step &s : steps) {
        // Steps that an earlier, stopped undo set back already.
        if (run.rueckgaengigAb > 0 && s.step >= run.rueckgaengigAb)
            continue;
        // Asked only between steps, so a step that has begun is carried through to its commit or
        // its failure.
        if (m_ctx.cancelled()) {
            stopped = true;
            break;
        }
        ensureLock();
        const S::MovedTable *table = S::movedTable(s.table);
        // Raised before the step opens a transaction. The steps undone before it stay committed,
        // but the synchronisation below is not reached in this call.
        if (!table)
            throw VbError(ErrNo::Internal,
                          QStringLiteral("Das Umstellungsjournal nennt eine unbekannte Tabelle: ") + s.table, UndoProc);
        undoStep(run, s.step, *table, s.rows);
        // Set only after undoStep has written its list. If the program ends between the commit and
        // this line, the next undo finds the step set back but not listed and names its rows
        // again.
        m_journal.setUndoListed(run.id, s.step);
        m_ctx.stepChanged();
    }

    // The synchronisation as after a changeover, the other way round, for everything set back so
    // far (also by an earlier undo that stopped): the clients set back are announced again, the
    // service agreements of the standing orders and orders go to the source office, except those
    // of rows that stayed.
    ensureLock();
    m_portalTold = syncBack(run);
    // Looked at only after the synchronisation, so that a stopped undo also passes on what it has
    // set back so far.
    if (stopped) {
        m_journal.end(opId, RJ::Cancelled);
        return false;
    }
    if (!m_portalTold) {
        // The rows are back, but the portal still holds the clients at the target office: the run
        // is not undone until it has been told.
        m_ctx.writeProtocol(1, StatementRunner::JournalProc,
                            QStringLiteral("Das Online-Portal wurde über die zurückgesetzten Mandanten nicht "
                                           "informiert; die Umstellung Nr. %1 gilt deshalb nicht als rückgängig "
                                           "gemacht.")
                                .arg(run.id));
        m_journal.end(opId, RJ::Cancelled);
        return false;
    }
    // The undone run is closed first and the operation second. If the second call fails, the run
    // is already marked undone and only the operation's row stays open.
    m_journal.end(run.id, RJ::Undone);
    m_journal.end(opId, RJ::Finished);
    return true;
}

bool RunUndo::syncBack(const RunInfo &run)
{
    // Reads one column of a journal query into a list; no rows give an empty list.
    const auto read = [&](const QString &statement, const QString &column) {
        QVector<qint32> values;
        RunJournal::readRows(m_ctx, statement, [&](IDatabaseCommand &cmd) { values.append(cmd.ReadLong(column, 0)); });
        return values;
    };
    const QVector<qint32> clients = read(RJ::undoClientsSetBack(run.id), QStringLiteral("Ps_Nr"));
    // The journal gives the keys that were not set back. They are taken out of the run's collected
    // ids below, because the agreements of those orders have to stay with the office they have
    // now.
    const QVector<qint32> keptDa = read(RJ::undoKeysNotSetBack(run.id, S::kDauerAuftrag), QStringLiteral("Schluessel"));
    const QVector<qint32> keptA = read(RJ::undoKeysNotSetBack(run.id, S::kAuftrag), QStringLiteral("Schluessel"));
    const RunIds ids = m_journal.ids(run.id);
    // ChangeoverSync works on the context's arrays, so they must be filled before it is used. What
    // the arrays held before this call is lost.
    m_ctx.malMandantNrn = clients.isEmpty() ? QVector<qint32>(1, 0) : clients;
    m_ctx.malDauAuftragIDs = without(ids.dauerAuftragIds, QSet<qint32>(keptDa.begin(), keptDa.end()));
    m_ctx.malAuftragIDs = without(ids.auftragIds, QSet<qint32>(keptA.begin(), keptA.end()));
    ChangeoverSync sync(m_ctx);
    const bool told = sync.mSendMandantenToZez();
    // kanzleiVon, the office the run moved the rows away from, takes the place that the target
    // office has in a forward run.
    sync.mSendKanzleiToServiceagreements(run.kanzleiVon);
    return told;
}

// Sets one step back and returns the number of rows changed. Within a single transaction it reads
// the rows to leave alone, updates the others, compares the count and marks the step; a conflict
// with another program repeats the whole sequence. Only after the commit are the rows left alone
// written to the protocol.
qint32 RunUndo::undoStep(const RunInfo &run, qint32 step, const ChangeoverStatements::MovedTable &table, qint32 rows)
{
    const QString proc = UndoProc + QLatin1Char(' ') + QString::fromLatin1(table.name);
    std::unique_ptr<IDatabaseCommand> cmd;
    m_ctx.database([&] {
        cmd = ComponentFactory<IDatabaseCommand>::create();
        cmd->Connect();
    });
    const auto log = [&](const QString &text) { m_ctx.writeProtocol(1, StatementRunner::JournalProc, text); };
    // The texts are fetched and logged first and the transaction is ended in a second call, so
    // that the protocol holds the statement before it takes effect.
    const auto end = [&](bool commit) {
        QStringList texts;
        m_ctx.database([&] { texts = cmd->EndTransactionStatements(commit); });
        for (const QString &t : texts)
            log(t);
        m_ctx.database([&] { cmd->EndTransaction(commit); });
    };
    QList<Conflict> conflicts;
    qint32 n = 0;
    try {
        for (int attempt = 1;; ++attempt) {
            bool open = false;
            // Rows found by a failed attempt must not be counted again. With 10 rows and 2
            // conflicts, a second attempt without this would expect 6 changed rows instead of 8
            // and fail.
            conflicts.clear();
            try {
                QStringList begin;
                m_ctx.database([&] { begin = cmd->BeginTransactionStatements(); });
                for (const QString &t : begin)
                    log(t);
                m_ctx.database([&] { cmd->BeginTransaction(); });
                open = true;
                // The first OptimisticAttempts tries run without a table lock and count on a
                // conflict being reported. Later ones lock the whole table, so that other programs
                // cannot keep getting in the way.
                if (attempt > StatementRunner::OptimisticAttempts) {
                    const QString name = QString::fromLatin1(table.name);
                    QString lock;
                    m_ctx.database([&] { lock = cmd->LockTableStatement(name); });
                    log(lock);
                    m_ctx.database([&] { cmd->LockTable(name); });
                }

                // Read before the UPDATE and in the same transaction, since the expected count
                // below is worked out from it.
                const QString changed = RJ::undoRowsChangedSince(run.id, step, table);
                log(changed);
                m_ctx.database([&] {
                    if (cmd->OpenResultSet(changed, 0, QString()) > 0) {
                        do {
                            conflicts.append(readConflict(*cmd));
                        } while (cmd->Move(3));
                    }
                    cmd->CloseResultSet();
                });
                const QString update = RJ::undoUpdate(run.id, step, table);
                log(update);
                m_ctx.database([&] { n = cmd->Execute(update); });
                // A step of 10 journalled rows with 3 conflicts must change exactly 7. Any other
                // number means that the list of conflicts and the UPDATE did not see the same
                // rows, and nothing of the step is kept.
                const qint32 expected = rows - qint32(conflicts.size());
                if (n != expected) {
                    // Cleared before the rollback, so that the handler below does not end the same
                    // transaction a second time.
                    open = false;
                    end(false);
                    throw VbError(ErrNo::Database,
                                  QStringLiteral("Beim Zurücksetzen von %1 hätten %2 Zeilen geändert werden müssen, "
                                                 "geändert wurden %3; der Schritt wurde zurückgenommen.")
                                      .arg(QString::fromLatin1(table.name))
                                      .arg(expected)
                                      .arg(n),
                                  UndoProc);
                }
                // Sent in the step's own transaction: the mark and the rows are committed together
                // or not at all, and a later undo can rely on it to skip the step.
                const QString mark = RJ::undoMark(run.id, step);
                log(mark);
                m_ctx.database([&] { cmd->Execute(mark); });
                // From here on the handler sends no rollback of its own. A commit that fails with
                // a conflict is still repeated like any other conflict.
                open = false;
                end(true);
                break;
            } catch (const VbError &e) {
                if (open) {
                    try {
                        end(false);
                    } catch (...) {
                    }
                }
                // Only a transaction conflict is worth another try. Other errors, and a conflict
                // in the last attempt, leave the loop and reach the caller.
                if (e.number() != ErrNo::TransactionConflict || attempt >= StatementRunner::MaxAttempts)
                    throw;
                log(QStringLiteral("Konflikt mit einer gleichzeitigen Änderung derselben Zeilen; der Schritt wird "
                                   "wiederholt (Versuch %1 von %2).")
                        .arg(attempt + 1)
                        .arg(StatementRunner::MaxAttempts));
            }
        }
        // The command is closed and destroyed inside database, where it was also created, because
        // its connection belongs to that thread.
        m_ctx.database([&] {
            cmd->Disconnect();
            cmd.reset();
        });
    } catch (...) {
        m_ctx.database([&] { cmd.reset(); });
        throw;
    }

    // Written after the commit, so an attempt that was rolled back leaves no list of rows in the
    // protocol.
    nameRowsLeftAlone(m_ctx, table, conflicts);
    m_ctx.writeProtocol(
        1, proc, QStringLiteral("Rückgängig: ") + QString::number(n) + QStringLiteral(" Datensätze zurückgesetzt"));
    return n;
}

// Repeats the list for a step that is already set back. The rows are read afresh, so the values
// shown are those of today, and the ones still changed count as problems of this operation too.
void RunUndo::nameLeftAloneAgain(const RunInfo &run, qint32 step, const ChangeoverStatements::MovedTable &table)
{
    const QString statement = RJ::undoRowsLeftAlone(run.id, step, table);
    QList<Conflict> rows;
    RunJournal::readRows(m_ctx, statement, [&](IDatabaseCommand &cmd) { rows.append(readConflict(cmd)); });
    m_ctx.writeProtocol(
        1, UndoProc + QLatin1Char(' ') + QString::fromLatin1(table.name),
        QStringLiteral("Die Zeilen, die das Rückgängigmachen von Schritt %1 stehen gelassen hat, stehen "
                       "nicht vollständig im Protokoll des abgebrochenen Laufs; hier sind sie, wie das "
                       "Umstellungsjournal sie jetzt ergibt:")
            .arg(step));
    nameRowsLeftAlone(m_ctx, table, rows);
}
