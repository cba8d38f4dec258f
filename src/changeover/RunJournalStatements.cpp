/*
 * Builds the SQL texts of the journal and sends none of them. Numbers are written into the text,
 * while free texts stay ? placeholders that the caller binds in order. For each step the journal
 * keeps a moved row's key with its value before (Vorher) and after (Nachher). The undo and check
 * queries compare these with the row's present value, and the undo leaves alone what a later
 * changeover has moved again. The helpers for conditions expect the enclosing statement to call
 * the journal rows j.
 */
#include "changeover/RunJournalStatements.h"

namespace RunJournalStatements {

namespace {
using ChangeoverStatements::MovedTable;

// A NULL of the journal's integer columns: a bare NULL in a SELECT DISTINCT would be typed text.

QString num(qint64 n) { return QString::number(n); }
QString name(const char *s) { return QString::fromLatin1(s); }

// The key columns of a moved table, qualified by the name the statement uses for it.
QString key(const MovedTable &t, const QString &alias) { return alias + QLatin1Char('.') + name(t.key); }
// A table with a single key column has a null key2. The typed NULL keeps the column in the SELECT
// list, so insertRows and checkRowsSelected have the same shape for every table.
QString key2(const MovedTable &t, const QString &alias)
{
    return t.key2 ? alias + QLatin1Char('.') + name(t.key2) : QStringLiteral("CONVERT(int, NULL)");
}
QString column(const MovedTable &t, const QString &alias) { return alias + QLatin1Char('.') + name(t.column); }

// "row of t is the journal row j": the key, and the second key column where there is one.
QString sameRow(const MovedTable &t, const QString &alias)
{
    QString c = QStringLiteral("j.Schluessel = ") + key(t, alias);
    // For a table with one key column Schluessel2 is NULL, and a comparison with NULL is never
    // true; including it would match no row at all.
    if (t.key2)
        c += QStringLiteral(" AND j.Schluessel2 = ") + alias + QLatin1Char('.') + name(t.key2);
    return c;
}

// 1 while the row still holds what the run wrote (the value may be NULL: a mandate's validity).
QString stillAsWritten(const MovedTable &t, const QString &alias)
{
    // In SQL a comparison with NULL is unknown, neither true nor false, so the case of two NULLs
    // is tested separately. The CASE turns an unknown result into 0 as well: a value that is NULL
    // now while Nachher is 2 gives 0. Callers can therefore test for = 0 as well as = 1.
    const QString col = column(t, alias);
    return QStringLiteral("CASE WHEN ") + col + QStringLiteral(" = j.Nachher OR (") + col
           + QStringLiteral(" IS NULL AND j.Nachher IS NULL) THEN 1 ELSE 0 END");
}

// The journal row j of run runId names a row that a later changeover, not undone, moved again:
// setting it back would undo that changeover's move too.
QString movedAgainLater(qint32 runId)
{
    // COALESCE makes two missing second keys equal. If runs 12 and 15 both moved the row with key
    // 40 and no second key, 0 = 0 holds and run 15 is found for run 12; comparing NULL with NULL
    // would overlook it. Only higher run numbers count, so further steps of the same run do not
    // block its undo.
    return QStringLiteral("EXISTS (SELECT 1 FROM dbo.tUmstellungZeile k INNER JOIN dbo.tUmstellungLauf l ON l.LaufId "
                          "= k.LaufId WHERE k.LaufId > ")
           + num(runId)
           + QStringLiteral(" AND l.Art = 'U' AND l.Zustand <> 4 AND k.Tabelle = j.Tabelle AND k.Schluessel = "
                            "j.Schluessel AND COALESCE(k.Schluessel2, 0) = COALESCE(j.Schluessel2, 0))");
}

// The journal rows j of one step of run runId that name the table t (a step names one table; the
// condition makes sure that a statement never reads another table's rows with the same key).
QString ofStep(qint32 runId, qint32 step, const MovedTable &t)
{
    return QStringLiteral("j.LaufId = ") + num(runId) + QStringLiteral(" AND j.Schritt = ") + num(step)
           + QStringLiteral(" AND j.Tabelle = '") + name(t.name) + QLatin1Char('\'');
}

// The journal rows of a step that name table t, with the row as it is now: key, what stood before
// and what the run wrote, the value now, whether the row is gone, and the first later changeover,
// not undone, that moved it again; those for which `condition` holds.
QString rowsOf(qint32 runId, const QString &which, const MovedTable &t, const QString &condition)
{
    // The outer join keeps journal rows whose table row is gone: t's columns are then NULL and
    // Fehlt is 1. SpaeterLauf is NULL when no later changeover touched the row. The condition is
    // joined to the rest with AND, so a caller whose condition has an OR at its top level must put
    // it in brackets, or rows of other runs would slip in.
    QString on = QStringLiteral("t.") + name(t.key) + QStringLiteral(" = j.Schluessel");
    if (t.key2)
        on += QStringLiteral(" AND t.") + name(t.key2) + QStringLiteral(" = j.Schluessel2");
    return QStringLiteral("SELECT j.Schluessel, j.Schluessel2, j.Vorher, j.Nachher, t.") + name(t.column)
           + QStringLiteral(" AS Jetzt, CASE WHEN t.") + name(t.key)
           + QStringLiteral(" IS NULL THEN 1 ELSE 0 END AS Fehlt, (SELECT MIN(k.LaufId) FROM dbo.tUmstellungZeile k "
                            "INNER JOIN dbo.tUmstellungLauf l ON l.LaufId = k.LaufId WHERE k.LaufId > ")
           + num(runId)
           + QStringLiteral(" AND l.Art = 'U' AND l.Zustand <> 4 AND k.Tabelle = j.Tabelle AND k.Schluessel = "
                            "j.Schluessel AND COALESCE(k.Schluessel2, 0) = COALESCE(j.Schluessel2, 0)) AS SpaeterLauf "
                            "FROM dbo.tUmstellungZeile j LEFT OUTER JOIN dbo.")
           + name(t.name) + QStringLiteral(" t ON ") + on + QStringLiteral(" WHERE ") + which + QStringLiteral(" AND ")
           + condition + QStringLiteral(" ORDER BY j.Schluessel, j.Schluessel2");
}
QString rowsOfStep(qint32 runId, qint32 step, const MovedTable &t, const QString &condition)
{
    return rowsOf(runId, ofStep(runId, step, t), t, condition);
}
} // namespace

QString tablesPresent()
{
    // The names are compared in lower case because databases differ in how they store them;
    // PostgreSQL folds unquoted names to lower case. RunJournal::tablesExist compares the count
    // with JournalTableCount, so a name added here needs that constant raised.
    return QStringLiteral("SELECT COUNT(*) AS Anzahl FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = 'dbo' AND "
                          "LOWER(TABLE_NAME) IN ('tumstellunglauf', 'tumstellungzeile', 'tumstellungid', "
                          "'tumstellungschritt', 'tumstellungpruefung')");
}

// The new number is the highest one plus 1: after 12 comes 13, and in an empty table COALESCE
// gives 1. An aggregate without GROUP BY answers exactly one row, so one run row is inserted even
// then. Two sessions could work out the same number at once, which is why the caller must hold the
// run lock. The columns not listed, such as the counters and RueckgaengigAb, start with what the
// table defines for them.
QString insertRun(QChar art, qint32 bezugLaufId, qint32 mitId, qint32 kanzleiVon, qint32 kanzleiAuf, qint32 jahr)
{
    return QStringLiteral(
               "INSERT INTO dbo.tUmstellungLauf (LaufId, Art, BezugLaufId, Beginn, Benutzer, MitId, Rechner, "
               "KanzleiVon, KanzleiVonText, KanzleiAuf, KanzleiAufText, Auswahl, Kategorien, Optionen, Jahr, "
               "Zustand, SyncStand, Protokoll) SELECT COALESCE(MAX(LaufId), 0) + 1, '")
           + art + QStringLiteral("', ") + (bezugLaufId > 0 ? num(bezugLaufId) : QStringLiteral("NULL"))
           + QStringLiteral(", CURRENT_TIMESTAMP, ?, ") + num(mitId) + QStringLiteral(", ?, ") + num(kanzleiVon)
           + QStringLiteral(", ?, ") + num(kanzleiAuf) + QStringLiteral(", ?, ?, ?, ?, ")
           + (jahr > 0 ? num(jahr) : QStringLiteral("NULL")) + QStringLiteral(", ") + num(Running)
           + QStringLiteral(", ") + num(SyncNone) + QStringLiteral(", ? FROM dbo.tUmstellungLauf");
}

// Checks are numbered within their run: the first gets Nr 1, the next Nr 2. selectRuns relies on
// this, as it shows the check with the highest Nr. The one placeholder is the user.
QString insertCheck(qint32 runId, qint32 result, qint32 deviations)
{
    return QStringLiteral("INSERT INTO dbo.tUmstellungPruefung (LaufId, Nr, Zeitpunkt, Benutzer, Ergebnis, "
                          "Abweichungen) SELECT ")
           + num(runId) + QStringLiteral(", COALESCE(MAX(Nr), 0) + 1, CURRENT_TIMESTAMP, ?, ") + num(result)
           + QStringLiteral(", ") + num(deviations) + QStringLiteral(" FROM dbo.tUmstellungPruefung WHERE LaufId = ")
           + num(runId);
}

QString newestRunId() { return QStringLiteral("SELECT MAX(LaufId) AS LaufId FROM dbo.tUmstellungLauf"); }

QString setSyncStand(qint32 runId, qint32 stand)
{
    return QStringLiteral("UPDATE dbo.tUmstellungLauf SET SyncStand = ") + num(stand)
           + QStringLiteral(" WHERE LaufId = ") + num(runId);
}

QString setStepsDone(qint32 runId)
{
    return QStringLiteral("UPDATE dbo.tUmstellungLauf SET SchritteFertig = 1 WHERE LaufId = ") + num(runId);
}

// RunJournal::endedRun recognises this text in the protocol by a pattern over the whole statement.
// Any change here, even to a space or the order of the columns, needs the same change there.
QString endRun(qint32 runId, qint32 state)
{
    return QStringLiteral("UPDATE dbo.tUmstellungLauf SET Zustand = ") + num(state)
           + QStringLiteral(", Ende = CURRENT_TIMESTAMP WHERE LaufId = ") + num(runId);
}

// The newest check is picked inside the join condition, so a run with checks 1, 2 and 3 appears
// once, with check 3, and a run without checks stays in the list with NULLs. Moving that condition
// to the WHERE would drop the unchecked runs. RunJournal::select reads these column names, and
// RunJournal::completions relies on the falling order. filter must not be empty, since it follows
// the WHERE directly.
QString selectRuns(const QString &filter)
{
    return QStringLiteral(
               "SELECT l.LaufId, l.Art, l.BezugLaufId, l.Beginn, l.Ende, l.Benutzer, l.MitId, l.Rechner, "
               "l.KanzleiVon, l.KanzleiVonText, l.KanzleiAuf, l.KanzleiAufText, l.Auswahl, l.Kategorien, "
               "l.Optionen, l.Jahr, l.Zustand, l.SyncStand, l.SchritteFertig, l.RueckgaengigAb, "
               "l.RueckgaengigGemeldet, l.Protokoll, "
               "l.AnzahlMandanten, l.AnzahlDauerauftraege, l.AnzahlAuftraege, "
               "CASE WHEN EXISTS (SELECT 1 FROM dbo.tUmstellungZeile z WHERE z.LaufId = l.LaufId) THEN 1 ELSE 0 END "
               "AS HatZeilen, p.Ergebnis AS PruefErgebnis, p.Abweichungen AS PruefAbweichungen, "
               "p.Zeitpunkt AS PruefZeitpunkt FROM dbo.tUmstellungLauf l LEFT OUTER JOIN dbo.tUmstellungPruefung p "
               "ON p.LaufId = l.LaufId AND p.Nr = (SELECT MAX(q.Nr) FROM dbo.tUmstellungPruefung q WHERE q.LaufId = "
               "l.LaufId) WHERE ")
           + filter + QStringLiteral(" ORDER BY l.LaufId DESC");
}

QString changeovers() { return selectRuns(QStringLiteral("l.Art = 'U'")); }

QString interruptedRuns() { return selectRuns(QStringLiteral("l.Zustand = ") + num(Running)); }

// The same query, because the stored state is equal for a run that is going on and one that died;
// who holds the run lock makes the difference.
QString runningRuns() { return interruptedRuns(); }

QString oneRun(qint32 runId) { return selectRuns(QStringLiteral("l.LaufId = ") + num(runId)); }

QString completionsOf(qint32 runId)
{
    return selectRuns(QStringLiteral("l.Art = 'F' AND l.BezugLaufId = ") + num(runId));
}

QString insertRows(qint32 runId, qint32 step, const ChangeoverStatements::ChangedRows &rows)
{
    const MovedTable &t = *rows.table;
    const QString alias = name(t.name);
    return QStringLiteral("INSERT INTO dbo.tUmstellungZeile (LaufId, Schritt, Tabelle, Schluessel, Schluessel2, "
                          "Vorher, Nachher) SELECT ")
           + (rows.joined ? QStringLiteral("DISTINCT ") : QString()) + num(runId) + QStringLiteral(", ") + num(step)
           + QStringLiteral(", '") + alias + QStringLiteral("', ") + key(t, alias) + QStringLiteral(", ")
           + key2(t, alias) + QStringLiteral(", ") + column(t, alias) + QStringLiteral(", ")
           + (rows.value == QLatin1String("NULL") ? QStringLiteral("CONVERT(int, NULL)") : rows.value) + rows.from;
}

// The table is recognised by its address, so the caller must pass the constant of
// ChangeoverStatements itself; a copy would match nothing. A table without a counter gives an
// empty text, which is no statement to send. The counter grows with each step, 5 rows and then 3
// giving 8, and must start as a number because NULL + 5 stays NULL.
QString addToCounts(qint32 runId, const ChangeoverStatements::MovedTable &table, qint32 rows)
{
    QString col;
    if (&table == &ChangeoverStatements::kPerson)
        col = QStringLiteral("AnzahlMandanten");
    else if (&table == &ChangeoverStatements::kDauerAuftrag)
        col = QStringLiteral("AnzahlDauerauftraege");
    else if (&table == &ChangeoverStatements::kAuftrag)
        col = QStringLiteral("AnzahlAuftraege");
    else
        return {};
    return QStringLiteral("UPDATE dbo.tUmstellungLauf SET ") + col + QStringLiteral(" = ") + col + QStringLiteral(" + ")
           + num(rows) + QStringLiteral(" WHERE LaufId = ") + num(runId);
}

// The placeholder takes the ids as text separated by commas, the form that RunJournal::ids parses
// again. That method knows the kinds M, D and A and passes over others.
QString insertIds(qint32 runId, qint32 step, QChar art, qint32 count)
{
    return QStringLiteral("INSERT INTO dbo.tUmstellungId (LaufId, Schritt, Art, Anzahl, Werte) VALUES (") + num(runId)
           + QStringLiteral(", ") + num(step) + QStringLiteral(", '") + art + QStringLiteral("', ") + num(count)
           + QStringLiteral(", ?)");
}

// The bound is exclusive: afterStep 5 gives the steps from 6 on, and 0 gives them all. The sorting
// by step is what lets RunJournal::ids rebuild the arrays in their order.
QString selectIds(qint32 runId, qint32 afterStep)
{
    return QStringLiteral("SELECT Schritt, Art, Anzahl, Werte FROM dbo.tUmstellungId WHERE LaufId = ") + num(runId)
           + (afterStep > 0 ? QStringLiteral(" AND Schritt > ") + num(afterStep) : QString())
           + QStringLiteral(" ORDER BY Schritt, Art");
}

QString insertStep(qint32 runId, qint32 step, qint32 category, qint32 part, qint32 result, qint64 rows)
{
    return QStringLiteral("INSERT INTO dbo.tUmstellungSchritt (LaufId, Schritt, Kategorie, Teil, Ergebnis, Anzahl, "
                          "Meldung) VALUES (")
           + num(runId) + QStringLiteral(", ") + num(step) + QStringLiteral(", ") + num(category) + QStringLiteral(", ")
           + num(part) + QStringLiteral(", ") + num(result) + QStringLiteral(", ") + num(rows) + QStringLiteral(", ?)");
}

QString selectSteps()
{
    return QStringLiteral("SELECT s.LaufId, l.BezugLaufId, l.Zustand, s.Schritt, s.Kategorie, s.Teil, s.Ergebnis, "
                          "s.Anzahl, s.Meldung FROM dbo.tUmstellungSchritt s INNER JOIN dbo.tUmstellungLauf l ON "
                          "l.LaufId = s.LaufId WHERE l.Art = 'U' ORDER BY s.LaufId, s.Schritt");
}

// A step can leave its trace in just one of the three tables, so all are asked. MAX passes over
// NULL: highest steps of 4, none and 6 give 6. If the run has no step anywhere the answer is one
// row with NULL.
QString lastStep(qint32 runId)
{
    const QString n = num(runId);
    return QStringLiteral("SELECT MAX(x.Schritt) AS Schritt FROM (SELECT MAX(Schritt) AS Schritt FROM "
                          "dbo.tUmstellungSchritt WHERE LaufId = ")
           + n + QStringLiteral(" UNION ALL SELECT MAX(Schritt) FROM dbo.tUmstellungZeile WHERE LaufId = ") + n
           + QStringLiteral(" UNION ALL SELECT MAX(Schritt) FROM dbo.tUmstellungId WHERE LaufId = ") + n
           + QStringLiteral(") x");
}

// Where the selection joins other tables, a row that matches two partners would count twice;
// counting distinct keys prevents that.
QString countRows(const ChangeoverStatements::ChangedRows &rows)
{
    const MovedTable &t = *rows.table;
    return QStringLiteral("SELECT COUNT(")
           + (rows.joined ? QStringLiteral("DISTINCT ") + key(t, name(t.name)) : QStringLiteral("*"))
           + QStringLiteral(") AS Anzahl") + rows.from;
}

// The highest step comes first because steps must be set back in reverse. Suppose step 3 moved a
// row from 1 to 2 and step 7 from 2 to 5: undoing step 7 restores 2, which step 3 then recognises
// as its own value and turns into 1. Starting with step 3 would find 5 and leave the row alone.
QString undoSteps(qint32 runId)
{
    return QStringLiteral(
               "SELECT j.Schritt, j.Tabelle, COUNT(*) AS Anzahl FROM dbo.tUmstellungZeile j WHERE j.LaufId = ")
           + num(runId) + QStringLiteral(" GROUP BY j.Schritt, j.Tabelle ORDER BY j.Schritt DESC");
}

// Lists exactly the rows that undoUpdate will pass over: gone, no longer holding Nachher, or moved
// again by a later changeover. It has to be asked before that UPDATE, since afterwards the rows
// set back differ from Nachher too. The outer brackets are needed because rowsOf joins the
// condition with AND.
QString undoRowsChangedSince(qint32 runId, qint32 step, const ChangeoverStatements::MovedTable &table)
{
    const MovedTable &t = table;
    // A row that is gone counts as changed: it cannot be set back.
    return rowsOfStep(runId, step, t,
                      QStringLiteral("(CASE WHEN t.") + name(t.key) + QStringLiteral(" IS NOT NULL AND (t.")
                          + name(t.column) + QStringLiteral(" = j.Nachher OR (t.") + name(t.column)
                          + QStringLiteral(" IS NULL AND j.Nachher IS NULL)) THEN 0 ELSE 1 END = 1 OR ")
                          + movedAgainLater(runId) + QLatin1Char(')'));
}

// The counterpart for after undoUpdate, so it compares with Vorher. For a move from 1 to 2, a row
// that now holds 1 is left out, while one that holds 3 or is gone is listed. A row that a later
// changeover moved is listed whatever it holds.
QString undoRowsLeftAlone(qint32 runId, qint32 step, const ChangeoverStatements::MovedTable &table)
{
    const MovedTable &t = table;
    const QString col = QStringLiteral("t.") + name(t.column);
    return rowsOfStep(runId, step, t,
                      QStringLiteral("CASE WHEN t.") + name(t.key) + QStringLiteral(" IS NOT NULL AND (") + col
                          + QStringLiteral(" = j.Vorher OR (") + col
                          + QStringLiteral(" IS NULL AND j.Vorher IS NULL)) AND NOT ") + movedAgainLater(runId)
                          + QStringLiteral(" THEN 0 ELSE 1 END = 1"));
}

// The condition on step and key stands twice on purpose. The first subquery supplies the old
// value, while the EXISTS limits the UPDATE to rows the journal knows; without it the subquery
// would find nothing for all other rows and set their column to NULL. The first subquery may yield
// one journal row at most for each key, or the database rejects the statement.
QString undoUpdate(qint32 runId, qint32 step, const ChangeoverStatements::MovedTable &table)
{
    const MovedTable &t = table;
    const QString alias = name(t.name);
    return QStringLiteral("UPDATE dbo.") + alias + QStringLiteral(" SET ") + name(t.column)
           + QStringLiteral(" = (SELECT j.Vorher FROM dbo.tUmstellungZeile j WHERE ") + ofStep(runId, step, t)
           + QStringLiteral(" AND ") + sameRow(t, alias)
           + QStringLiteral(") WHERE EXISTS (SELECT 1 FROM dbo.tUmstellungZeile j WHERE ") + ofStep(runId, step, t)
           + QStringLiteral(" AND ") + sameRow(t, alias) + QStringLiteral(" AND ") + stillAsWritten(t, alias)
           + QStringLiteral(" = 1 AND NOT ") + movedAgainLater(runId) + QStringLiteral(")");
}

// Goes by the office the client has now, so it belongs after the rows were set back; a client
// returned to the old office by hand is listed as well.
QString undoClientsSetBack(qint32 runId)
{
    return QStringLiteral("SELECT t.Ps_Nr FROM dbo.Person_v4 t INNER JOIN dbo.tUmstellungZeile j ON j.Schluessel = "
                          "t.Ps_Id WHERE j.LaufId = ")
           + num(runId)
           + QStringLiteral(" AND j.Tabelle = 'Person_v4' AND t.flZustKanzlei = j.Vorher ORDER BY t.Ps_Nr");
}

// Looks at all steps of the run together and joins on the first key column alone, so it is for
// tables without a key2. A row that is gone counts as not set back.
QString undoKeysNotSetBack(qint32 runId, const ChangeoverStatements::MovedTable &table)
{
    const MovedTable &t = table;
    return QStringLiteral("SELECT j.Schluessel FROM dbo.tUmstellungZeile j LEFT OUTER JOIN dbo.") + name(t.name)
           + QStringLiteral(" t ON t.") + name(t.key) + QStringLiteral(" = j.Schluessel WHERE j.LaufId = ") + num(runId)
           + QStringLiteral(" AND j.Tabelle = '") + name(t.name) + QStringLiteral("' AND CASE WHEN t.") + name(t.key)
           + QStringLiteral(" IS NOT NULL AND (t.") + name(t.column) + QStringLiteral(" = j.Vorher OR (t.")
           + name(t.column) + QStringLiteral(" IS NULL AND j.Vorher IS NULL)) THEN 0 ELSE 1 END = 1");
}

// Steps are undone from the highest down, so a mark of 5 says that step 5 and those above it are
// back. stateText shows such a run as partly undone until its state is Undone, and undoTableCounts
// leaves these steps out when it is given the mark.
QString undoMark(qint32 runId, qint32 step)
{
    return QStringLiteral("UPDATE dbo.tUmstellungLauf SET RueckgaengigAb = ") + num(step)
           + QStringLiteral(" WHERE LaufId = ") + num(runId);
}

QString undoListed(qint32 runId, qint32 step)
{
    return QStringLiteral("UPDATE dbo.tUmstellungLauf SET RueckgaengigGemeldet = ") + num(step)
           + QStringLiteral(" WHERE LaufId = ") + num(runId);
}

// Puts each journal row into exactly one of three sums. For a move from 1 to 2, a row now holding
// 2 goes into Anzahl, one holding 1 into Schon, and one holding 3 into Bleibt; a row that is gone
// or was moved by a later changeover also goes into Bleibt. setBackFrom 0 counts the whole run.
QString undoTableCounts(qint32 runId, qint32 setBackFrom)
{
    namespace S = ChangeoverStatements;
    QStringList parts;
    int order = 0;
    // The order of this list is the order of the result, and a moved table that is not in it would
    // be missing from the counts.
    for (const MovedTable *t :
         {&S::kPerson, &S::kManAufartKanzMit, &S::kDauerAuftrag, &S::kAuftrag, &S::kKunden, &S::kBankkontoMandat}) {
        const QString alias = QStringLiteral("t");
        // Set back: the row is there, holds what the run wrote and no later changeover moved it.
        const QString setBack = QStringLiteral("CASE WHEN ") + key(*t, alias) + QStringLiteral(" IS NOT NULL AND ")
                                + stillAsWritten(*t, alias) + QStringLiteral(" = 1 AND NOT ") + movedAgainLater(runId)
                                + QStringLiteral(" THEN 1 ELSE 0 END");
        // Stays: neither set back nor back already. A row whose value the run wrote unchanged
        // (before = after, NULL included) is set back, never both.
        const QString col = column(*t, alias);
        // Unlike stillAsWritten this is a bare condition that can be unknown, for instance when
        // the column is NULL and Vorher is 1. It must stay inside a CASE, whose ELSE then decides.
        const QString atBefore = QStringLiteral("(") + col + QStringLiteral(" = j.Vorher OR (") + col
                                 + QStringLiteral(" IS NULL AND j.Vorher IS NULL))");
        const QString stays = QStringLiteral("CASE WHEN ") + key(*t, alias) + QStringLiteral(" IS NOT NULL AND (")
                              + stillAsWritten(*t, alias) + QStringLiteral(" = 1 OR ") + atBefore
                              + QStringLiteral(") AND NOT ") + movedAgainLater(runId)
                              + QStringLiteral(" THEN 0 ELSE 1 END");
        // Back already: the row holds its value from before the run again (set back by hand), and
        // no later changeover moved it. The undo names it, not as a problem.
        const QString back = QStringLiteral("CASE WHEN ") + key(*t, alias) + QStringLiteral(" IS NOT NULL AND ")
                             + stillAsWritten(*t, alias) + QStringLiteral(" = 0 AND ") + atBefore
                             + QStringLiteral(" AND NOT ") + movedAgainLater(runId)
                             + QStringLiteral(" THEN 1 ELSE 0 END");
        // Steps that an earlier, stopped undo set back already are the undo's no more.
        const QString steps = setBackFrom > 0 ? QStringLiteral(" AND j.Schritt < ") + num(setBackFrom) : QString();
        // UNION ALL promises no order, so each part carries its number in Folge for the outer
        // ORDER BY. A sum without GROUP BY answers one row of NULLs even when nothing matches; the
        // HAVING drops it, so tables the run did not move do not appear.
        parts << QStringLiteral("SELECT ") + num(++order) + QStringLiteral(" AS Folge, '") + name(t->name)
                     + QStringLiteral("' AS Tabelle, SUM(") + setBack + QStringLiteral(") AS Anzahl, SUM(") + stays
                     + QStringLiteral(") AS Bleibt, SUM(") + back
                     + QStringLiteral(") AS Schon FROM dbo.tUmstellungZeile j LEFT OUTER JOIN dbo.") + name(t->name)
                     + QStringLiteral(" t ON ") + sameRow(*t, alias) + QStringLiteral(" WHERE j.LaufId = ") + num(runId)
                     + QStringLiteral(" AND j.Tabelle = '") + name(t->name) + QLatin1Char('\'') + steps
                     + QStringLiteral(" HAVING COUNT(*) > 0");
    }
    return QStringLiteral("SELECT Folge, Tabelle, Anzahl, Bleibt, Schon FROM (")
           + parts.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") x ORDER BY Folge");
}

// Covers the whole run and compares with Nachher only. A later changeover does not excuse a
// difference: if run 12 wrote 2 and run 15 wrote 3, the row is listed for run 12 with SpaeterLauf
// 15, which tells the caller why it differs.
QString checkRowsChanged(qint32 runId, const ChangeoverStatements::MovedTable &table)
{
    const MovedTable &t = table;
    const QString col = QStringLiteral("t.") + name(t.column);
    return rowsOf(runId,
                  QStringLiteral("j.LaufId = ") + num(runId) + QStringLiteral(" AND j.Tabelle = '") + name(t.name)
                      + QLatin1Char('\''),
                  t,
                  QStringLiteral("CASE WHEN t.") + name(t.key) + QStringLiteral(" IS NOT NULL AND (") + col
                      + QStringLiteral(" = j.Nachher OR (") + col
                      + QStringLiteral(" IS NULL AND j.Nachher IS NULL)) THEN 0 ELSE 1 END = 1"));
}

// Repeats the selection of an UPDATE to find rows that it should have moved and that do not hold
// its value. The extra condition is added with AND, so rows.from must already end in a WHERE
// clause.
QString checkRowsSelected(const ChangeoverStatements::ChangedRows &rows)
{
    const MovedTable &t = *rows.table;
    const QString alias = name(t.name);
    // A row that holds the value the UPDATE writes already is not left behind (the mandates' UPDATE
    // selects by the office, not by the column it clears).
    const QString col = column(t, alias);
    // The test for NULL is needed because NULL <> 2 is unknown and would hide the row. With 2 as
    // the value, a row holding NULL or 1 is listed and one holding 2 is not; where the UPDATE
    // writes NULL, any other content is listed.
    const QString differs = rows.value == QLatin1String("NULL")
                                ? col + QStringLiteral(" IS NOT NULL")
                                : QStringLiteral("(") + col + QStringLiteral(" IS NULL OR ") + col
                                      + QStringLiteral(" <> ") + rows.value + QLatin1Char(')');
    return QStringLiteral("SELECT ") + (rows.joined ? QStringLiteral("DISTINCT ") : QString()) + key(t, alias)
           + QStringLiteral(" AS Schluessel, ") + key2(t, alias) + QStringLiteral(" AS Schluessel2") + rows.from
           + QStringLiteral(" AND ") + differs + QStringLiteral(" ORDER BY Schluessel, Schluessel2");
}

// Goes by time alone: it names each client with an entry created since the run began, whether or
// not the run moved that client. For an unknown run the subquery is NULL and nothing is listed.
QString checkPortalSince(qint32 runId)
{
    return QStringLiteral("SELECT DISTINCT p.Ps_Nr FROM dbo.tPortalAusgang p WHERE p.Erstellt >= (SELECT l.Beginn "
                          "FROM dbo.tUmstellungLauf l WHERE l.LaufId = ")
           + num(runId) + QStringLiteral(")");
}

// Lists every service agreement whose office differs from that of its order, not just those of
// this run; Umgestellt is 1 when this run moved the order. The standing order's office is used
// first, the single order's if there is none. With no office on either side of the comparison the
// result is unknown and the agreement is not listed.
QString checkAgreements(qint32 runId)
{
    return QStringLiteral("SELECT v.Id, v.flDA, v.flAuftrag, v.flKanzlei, COALESCE(d.flKanz, a.flKanzlei) AS "
                          "Kanzlei, CASE WHEN EXISTS (SELECT 1 FROM dbo.tUmstellungZeile j WHERE j.LaufId = ")
           + num(runId)
           + QStringLiteral(" AND ((j.Tabelle = 'tDauerAuftrag' AND j.Schluessel = v.flDA) OR (j.Tabelle = 'tAuftrag' "
                            "AND j.Schluessel = v.flAuftrag))) THEN 1 ELSE 0 END AS Umgestellt FROM "
                            "dbo.tServicevereinbarung v LEFT OUTER JOIN dbo.tDauerAuftrag d ON d.idDA = v.flDA LEFT "
                            "OUTER JOIN dbo.tAuftrag a ON a.idAuftrag = v.flAuftrag WHERE v.flKanzlei <> "
                            "COALESCE(d.flKanz, a.flKanzlei) ORDER BY v.Id");
}

} // namespace RunJournalStatements
