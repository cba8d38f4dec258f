/*
 * Keeps the journal of changeover runs. begin opens a run and answers its number, which the
 * setters, end and the queries for one run take from then on. The SQL comes from
 * RunJournalStatements; the methods write each text to the protocol and then send it through a
 * fresh command object inside the context's database work. select turns result rows into RunInfo
 * values, whose methods build the German texts for display. marker, markedRun and endedRun find a
 * run's borders in the protocol again, so they depend on the exact wording of the entries.
 */
#include "changeover/RunJournal.h"
#include "suite/CountText.h"

#include <QRegularExpression>
#include <algorithm>

#include "changeover/RunJournalStatements.h"
#include "changeover/RunSteps.h"
#include "changeover/StatementRunner.h"
#include "db/DatabaseCommand.h"
#include "errors/ComponentFactory.h"

namespace RJ = RunJournalStatements;

namespace {
// Converts to local time for display; an invalid time gives an empty text, because
// QDateTime::toString answers one.
QString when(const QDateTime &t) { return t.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")); }

// Parses the Werte column of the id rows: "4,8,15" gives three ids, an empty text gives none, and
// the gap in "4,,8" is skipped. A part that is no 32-bit number raises a VbError, so a damaged
// list cannot pass for a shorter one.
QVector<qint32> idList(const QString &text)
{
    QVector<qint32> ids;
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    ids.reserve(parts.size());
    for (const QString &p : parts) {
        bool ok = false;
        const qint32 v = p.toInt(&ok);
        if (!ok)
            throw VbError(ErrNo::TypeMismatch,
                          QStringLiteral("Das Umstellungsjournal enthält eine ungültige Id-Liste."),
                          StatementRunner::JournalProc);
        ids.append(v);
    }
    return ids;
}

// Appends to an id array as the collectors do: the empty state (one element 0) is replaced.
void append(QVector<qint32> &array, const QVector<qint32> &ids)
{
    if (ids.isEmpty())
        return;
    // With {0} in the array, the ids {5, 6} take its place; a following {7} is added and gives {5,
    // 6, 7}. Without the replacement the 0 would stay in front as if it were an id.
    if (array.size() == 1 && array.at(0) == 0)
        array = ids;
    else
        array += ids;
}
} // namespace

// R and F are tested first, so bezugLaufId decides between a repetition and a plain changeover for
// the remaining runs only. An undo or a completion may carry a bezugLaufId too, but its title does
// not show it.
QString RunInfo::title() const
{
    const QString what = art == QLatin1Char('R')   ? QStringLiteral("Rückgängig-Lauf")
                         : art == QLatin1Char('F') ? QStringLiteral("Abschluss-Lauf")
                         : bezugLaufId > 0         ? QStringLiteral("Wiederholung")
                                                   : QStringLiteral("Umstellung");
    const QString of = art == QLatin1Char('U') && bezugLaufId > 0
                           ? QStringLiteral(" zu Umstellung Nr. ") + QString::number(bezugLaufId)
                           : QString();
    return what + QStringLiteral(" Nr. ") + QString::number(id) + of + QStringLiteral(" vom ") + when(beginn)
           + QStringLiteral(" (") + benutzer + QStringLiteral(" an ") + rechner + QLatin1Char(')');
}

QString RunInfo::offices() const
{
    return QStringLiteral("von Kanzlei Nr. ") + kanzleiVonText + QStringLiteral(" auf Kanzlei Nr. ") + kanzleiAufText;
}

// The numbers are the counters in the run row, which addToCounts raises step by step; the
// journal's row entries are not counted here.
QString RunInfo::counts() const
{
    return countText(mandanten, QStringLiteral("Mandant"), QStringLiteral("Mandanten")) + QStringLiteral(", ")
           + countText(auftraege, QStringLiteral("Auftrag"), QStringLiteral("Aufträge")) + QStringLiteral(", ")
           + countText(dauerauftraege, QStringLiteral("Dauerauftrag"), QStringLiteral("Daueraufträge"));
}

QString RunInfo::checkText() const
{
    // select leaves -1 when the run has no check, and that must not read like a good result.
    if (pruefErgebnis < 0)
        return {};
    if (pruefErgebnis == 0)
        return QStringLiteral("in Ordnung");
    return countText(pruefAbweichungen, QStringLiteral("Abweichung"), QStringLiteral("Abweichungen"));
}

// A run still in state Running does not count even without rows, since it may yet move some.
bool RunInfo::movedNothing() const { return !zeilen && (zustand == RJ::Finished || zustand == RJ::Cancelled); }

QString RunInfo::stateText(bool lockHeldByOthers) const
{
    // An undo that stopped half-way leaves the run with some steps set back.
    if (rueckgaengigAb > 0 && zustand != RJ::Undone)
        return QStringLiteral("teilweise rückgängig gemacht");
    switch (zustand) {
    case RJ::Running:
        // The stored state cannot tell a live run from a dead one, so the lock information is
        // asked first. With nobody at work, finished steps mean that the synchronisation is still
        // due; otherwise the run stopped amid its steps.
        return lockHeldByOthers || laeuft ? QStringLiteral("läuft")
               : schritteFertig           ? QStringLiteral("Synchronisation offen")
                                          : QStringLiteral("unterbrochen");
    case RJ::Finished:
        return zeilen ? QStringLiteral("abgeschlossen") : QStringLiteral("abgeschlossen, nichts umgestellt");
    case RJ::Cancelled:
        return zeilen ? QStringLiteral("abgebrochen") : QStringLiteral("abgebrochen, nichts umgestellt");
    case RJ::Undone: return QStringLiteral("rückgängig gemacht");
    default: return QStringLiteral("unbekannt (%1)").arg(zustand);
    }
}

// The protocol entry is written first, so it is there even when sending fails. A statement with
// placeholders needs one value for each ?, in the order of the text; an empty list sends the
// statement unbound.
void RunJournal::execute(const QString &statement, const QVariantList &values)
{
    m_ctx.writeProtocol(1, StatementRunner::JournalProc, statement);
    m_ctx.database([&] {
        std::unique_ptr<IDatabaseCommand> cmd = ComponentFactory<IDatabaseCommand>::create();
        cmd->Connect();
        if (values.isEmpty())
            cmd->Execute(statement);
        else
            cmd->ExecuteBound(statement, values);
        cmd->Disconnect();
    });
}

// The names that are counted stand in the statement, the expected number in JournalTableCount.
// Both have to change together, or a complete journal would be taken for an incomplete one.
bool RunJournal::tablesExist()
{
    const QString statement = RJ::tablesPresent();
    m_ctx.writeProtocol(1, StatementRunner::JournalProc, statement);
    qint32 n = 0;
    m_ctx.database([&] {
        std::unique_ptr<IDatabaseCommand> cmd = ComponentFactory<IDatabaseCommand>::create();
        cmd->Connect();
        if (cmd->OpenResultSet(statement, 0, QString()) > 0)
            n = cmd->ReadLong(QStringLiteral("Anzahl"), 0);
        cmd->Disconnect();
    });
    return n == RJ::JournalTableCount;
}

// Inserts the row, then reads its number back with a second statement. The highest LaufId is this
// run's own only because the caller holds the run lock; otherwise another session could insert in
// between. An answer of 0 means that no number was read, and then no marker is written either.
qint32 RunJournal::begin(const RunStart &s)
{
    const QString insert = RJ::insertRun(s.art, s.bezugLaufId, s.mitId, s.kanzleiVon, s.kanzleiAuf, s.jahr);
    // An empty text goes in as an empty text, not as NULL (a null QString binds as NULL).
    const auto text = [](const QString &v) { return QVariant(v.isNull() ? QStringLiteral("") : v); };
    // These eight values follow the ? of insertRun, which writes the numbers between them straight
    // into its text. A changed order would store texts in the wrong columns.
    execute(insert, {text(s.benutzer), text(s.rechner), text(s.kanzleiVonText), text(s.kanzleiAufText), text(s.auswahl),
                     text(s.kategorien), text(s.optionen), text(s.protokoll)});
    const QString newest = RJ::newestRunId();
    m_ctx.writeProtocol(1, StatementRunner::JournalProc, newest);
    qint32 id = 0;
    m_ctx.database([&] {
        std::unique_ptr<IDatabaseCommand> cmd = ComponentFactory<IDatabaseCommand>::create();
        cmd->Connect();
        if (cmd->OpenResultSet(newest, 0, QString()) > 0)
            id = cmd->ReadLong(QStringLiteral("LaufId"), 0);
        cmd->Disconnect();
    });
    if (id > 0)
        m_ctx.writeProtocol(1, StatementRunner::JournalProc, marker(id, s.art));
    return id;
}

// markedRun reads this text back, so the wording up to the bracket must fit its pattern. A
// repetition is marked as "Umstellung" like any run that is neither F nor R.
QString RunJournal::marker(qint32 runId, QChar art)
{
    const QString kind = art == QLatin1Char('F')   ? QStringLiteral("Abschluss")
                         : art == QLatin1Char('R') ? QStringLiteral("Rückgängig")
                                                   : QStringLiteral("Umstellung");
    return QStringLiteral("Lauf Nr. %1 (%2)").arg(runId).arg(kind);
}

// "Lauf Nr. 12 (Umstellung)" gives 12. The procedure text is compared as well, so that an entry of
// another procedure that starts alike is not taken for a marker.
qint32 RunJournal::markedRun(const QString &procedure, const QString &message)
{
    static const QRegularExpression pattern(QStringLiteral("^Lauf Nr\\. (\\d+) \\("));
    if (procedure != StatementRunner::JournalProc)
        return 0;
    const QRegularExpressionMatch m = pattern.match(message);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Recognises the UPDATE built by endRun: one that ends in "WHERE LaufId = 12" gives 12. The
// pattern covers the whole entry, so other updates of the run row do not match, and it has to
// follow any change to endRun's text.
qint32 RunJournal::endedRun(const QString &procedure, const QString &message)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^UPDATE dbo\\.tUmstellungLauf SET Zustand = \\d+, Ende = CURRENT_TIMESTAMP WHERE LaufId = (\\d+)$"));
    if (procedure != StatementRunner::JournalProc)
        return 0;
    const QRegularExpressionMatch m = pattern.match(message);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

void RunJournal::setSyncStand(qint32 runId, qint32 stand) { execute(RJ::setSyncStand(runId, stand)); }

// From here on stateText shows a run that stays in state Running without a live session as
// "Synchronisation offen" instead of "unterbrochen".
void RunJournal::setStepsDone(qint32 runId) { execute(RJ::setStepsDone(runId)); }

void RunJournal::setUndoListed(qint32 runId, qint32 step) { execute(RJ::undoListed(runId, step)); }

void RunJournal::end(qint32 runId, qint32 state) { execute(RJ::endRun(runId, state)); }

void RunJournal::recordCheck(qint32 runId, qint32 result, qint32 deviations, const QString &benutzer)
{
    execute(RJ::insertCheck(runId, result, deviations), {QVariant(benutzer.isNull() ? QStringLiteral("") : benutzer)});
}

void RunJournal::readRows(const ChangeoverContext &ctx, const QString &statement,
                          const std::function<void(IDatabaseCommand &)> &row)
{
    readRows(ctx, StatementRunner::JournalProc, statement, row);
}

// OpenResultSet leaves the first row current, hence the do loop: moving first would lose that row.
// An empty result never calls row. The command object ends with the database work, so row must
// copy what it wants to keep. The work holds its surroundings by reference and callers use the
// collected data right afterwards, so it has to be finished when database returns.
void RunJournal::readRows(const ChangeoverContext &ctx, const QString &proc, const QString &statement,
                          const std::function<void(IDatabaseCommand &)> &row)
{
    ctx.writeProtocol(1, proc, statement);
    ctx.database([&] {
        std::unique_ptr<IDatabaseCommand> cmd = ComponentFactory<IDatabaseCommand>::create();
        cmd->Connect();
        if (cmd->OpenResultSet(statement, 0, QString()) > 0) {
            do {
                row(*cmd);
            } while (cmd->Move(3));
        }
        cmd->Disconnect();
    });
}

// Reads the columns of selectRuns by name, so both must be changed together. laeuft and
// nichtUmgestellt are not part of that query and keep their defaults here.
QList<RunInfo> RunJournal::select(const QString &statement)
{
    QList<RunInfo> runs;
    readRows(m_ctx, statement, [&](IDatabaseCommand &cmd) {
        const auto v = [&](const char *column) { return cmd.ReadValue(QLatin1String(column)); };
        // NULL becomes 0, which reverses insertRun: it stores a bezugLaufId or jahr of 0 as NULL.
        const auto i = [&](const char *column) { return v(column).isNull() ? 0 : v(column).toInt(); };
        RunInfo r;
        r.id = i("LaufId");
        // An empty Art counts as a changeover; the test also keeps at(0) from reading past an
        // empty text.
        const QString art = v("Art").toString().trimmed();
        r.art = art.isEmpty() ? QLatin1Char('U') : art.at(0);
        r.bezugLaufId = i("BezugLaufId");
        r.beginn = v("Beginn").toDateTime();
        r.ende = v("Ende").toDateTime();
        r.benutzer = v("Benutzer").toString();
        r.mitId = i("MitId");
        r.rechner = v("Rechner").toString();
        r.kanzleiVon = i("KanzleiVon");
        r.kanzleiVonText = v("KanzleiVonText").toString();
        r.kanzleiAuf = i("KanzleiAuf");
        r.kanzleiAufText = v("KanzleiAufText").toString();
        r.auswahl = v("Auswahl").toString();
        r.kategorien = v("Kategorien").toString();
        r.optionen = v("Optionen").toString();
        r.jahr = i("Jahr");
        r.zustand = i("Zustand");
        r.syncStand = i("SyncStand");
        r.schritteFertig = i("SchritteFertig") != 0;
        r.rueckgaengigAb = i("RueckgaengigAb");
        r.rueckgaengigGemeldet = i("RueckgaengigGemeldet");
        r.protokoll = v("Protokoll").toString();
        r.mandanten = i("AnzahlMandanten");
        r.dauerauftraege = i("AnzahlDauerauftraege");
        r.auftraege = i("AnzahlAuftraege");
        r.zeilen = i("HatZeilen") != 0;
        // NULL means that the outer join found no check. Without this test i would answer 0, which
        // checkText shows as "in Ordnung".
        if (!v("PruefErgebnis").isNull()) {
            r.pruefErgebnis = i("PruefErgebnis");
            r.pruefAbweichungen = i("PruefAbweichungen");
            r.pruefZeitpunkt = v("PruefZeitpunkt").toDateTime();
        }
        runs.append(r);
    });
    return runs;
}

QList<RunInfo> RunJournal::changeovers() { return select(RJ::changeovers()); }

// Selects by state alone, so interrupted undo and completion runs are among them too.
QList<RunInfo> RunJournal::interrupted() { return select(RJ::interruptedRuns()); }

std::optional<RunInfo> RunJournal::run(qint32 runId)
{
    const QList<RunInfo> r = select(RJ::oneRun(runId));
    if (r.isEmpty())
        return std::nullopt;
    return r.first();
}

QList<RunInfo> RunJournal::completions(qint32 runId)
{
    QList<RunInfo> runs = select(RJ::completionsOf(runId));
    // selectRuns sorts by falling LaufId, so reversing gives the oldest first.
    std::reverse(runs.begin(), runs.end());
    return runs;
}

// Each row holds the ids of one kind from one step, and the query sorts by step, so appending
// keeps the step order. A kind without ids keeps its single 0. The list is parsed before its kind
// is looked at: a damaged one stops the read even under an unknown Art, while a readable one of
// that sort is ignored.
RunIds RunJournal::ids(qint32 runId, qint32 afterStep)
{
    const QString statement = RJ::selectIds(runId, afterStep);
    RunIds ids;
    readRows(m_ctx, statement, [&](IDatabaseCommand &cmd) {
        const QString art = cmd.ReadValue(QStringLiteral("Art")).toString().trimmed();
        const QVector<qint32> list = idList(cmd.ReadValue(QStringLiteral("Werte")).toString());
        if (art == QLatin1String("M"))
            append(ids.mandantNrn, list);
        else if (art == QLatin1String("D"))
            append(ids.dauerAuftragIds, list);
        else if (art == QLatin1String("A"))
            append(ids.auftragIds, list);
    });
    return ids;
}

QList<StepRecord> RunJournal::stepRecords()
{
    const QString statement = RJ::selectSteps();
    QList<StepRecord> records;
    readRows(m_ctx, statement, [&](IDatabaseCommand &cmd) {
        const auto i = [&](const char *column) {
            const QVariant v = cmd.ReadValue(QLatin1String(column));
            return v.isNull() ? 0 : v.toInt();
        };
        StepRecord r;
        r.runId = i("LaufId");
        r.bezugLaufId = i("BezugLaufId");
        r.zustand = i("Zustand");
        r.step = i("Schritt");
        r.category = i("Kategorie");
        r.part = i("Teil");
        r.result = i("Ergebnis");
        // Read as a 64-bit number because insertStep takes the count as qint64.
        r.rows = cmd.ReadValue(QStringLiteral("Anzahl")).toLongLong();
        r.message = cmd.ReadValue(QStringLiteral("Meldung")).toString();
        records.append(r);
    });
    return records;
}

qint32 RunJournal::lastStep(qint32 runId)
{
    const QString statement = RJ::lastStep(runId);
    m_ctx.writeProtocol(1, StatementRunner::JournalProc, statement);
    qint32 step = 0;
    m_ctx.database([&] {
        std::unique_ptr<IDatabaseCommand> cmd = ComponentFactory<IDatabaseCommand>::create();
        cmd->Connect();
        if (cmd->OpenResultSet(statement, 0, QString()) > 0) {
            // MAX answers one row even for a run without steps, with NULL in it; that becomes 0.
            const QVariant v = cmd->ReadValue(QStringLiteral("Schritt"));
            step = v.isNull() ? 0 : v.toInt();
        }
        cmd->Disconnect();
    });
    return step;
}

// An undo or a completion is named by the changeover it works on, a changeover by its own number:
// undo run 15 of changeover 12 appears with 12. holder can be empty although the lock is taken,
// for instance before the other session's begin has inserted its row; then the general text has to
// do.
QString RunJournal::lockRefusalText(const std::optional<RunInfo> &holder)
{
    QString text = QStringLiteral("Umstellung nicht möglich.  \r\nEs läuft bereits eine Kanzleiumstellung auf dieser "
                                  "Datenbank; es kann immer nur eine zur selben Zeit laufen.");
    if (holder) {
        const QString what =
            holder->art == QLatin1Char('R')
                ? QStringLiteral("Rückgängig-Lauf für Umstellung Nr. ") + QString::number(holder->bezugLaufId)
            : holder->art == QLatin1Char('F')
                ? QStringLiteral("Abschluss der Umstellung Nr. ") + QString::number(holder->bezugLaufId)
                : QStringLiteral("Umstellung Nr. ") + QString::number(holder->id);
        const QDateTime b = holder->beginn.toLocalTime();
        text += QStringLiteral("\r\n\r\n") + what + QStringLiteral(": gestartet am ")
                + b.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" um ")
                + b.toString(QStringLiteral("HH:mm")) + QStringLiteral(" von ") + holder->benutzer
                + QStringLiteral(" an ") + holder->rechner + QStringLiteral(",\r\n") + holder->offices()
                + QLatin1Char('.');
    }
    text +=
        QStringLiteral("\r\n\r\nBitte warten Sie, bis sie beendet ist, und starten Sie die Umstellung dann erneut.");
    return text;
}

QString RunJournal::tablesMissingText()
{
    return QStringLiteral("Umstellung nicht möglich.  \r\nDie Suite-Datenbank enthält die Tabellen des "
                          "Umstellungsjournals nicht (dbo.tUmstellungLauf, dbo.tUmstellungZeile, dbo.tUmstellungId, "
                          "dbo.tUmstellungSchritt; eine ältere Fassung des Skripts legte die letzte noch nicht an). "
                          "Ohne Journal kann eine unterbrochene Umstellung nicht abgeschlossen und keine Umstellung "
                          "rückgängig gemacht werden.\r\n\r\nBitte lassen Sie das Skript db/sqlserver/journal.sql (SQL "
                          "Server) bzw. db/journal.sql (PostgreSQL) in der Suite-Datenbank ausführen. Nur mit der "
                          "Einstellung OhneJournal=1 im Abschnitt [Kanzleiumstellung] der Datei VemoSuite.ini läuft "
                          "eine Umstellung auch ohne Journal.");
}
