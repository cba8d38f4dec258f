#pragma once

#include "changeover/ChangeoverContext.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

class IDatabaseCommand;
struct StepRecord;

// One run as the journal knows it (tUmstellungLauf with its counts).
struct RunInfo {
    qint32 id = 0;
    QChar art; // U changeover, F completion of an interrupted one, R undo
    qint32 bezugLaufId = 0;
    QDateTime beginn;
    QDateTime ende; // null while it runs
    QString benutzer;
    qint32 mitId = 0;
    QString rechner;
    qint32 kanzleiVon = 0;
    QString kanzleiVonText; // "1 Müller & Söhne": number and name as the question named them
    qint32 kanzleiAuf = 0;
    QString kanzleiAufText;
    QString auswahl;
    QString kategorien;
    QString optionen;
    qint32 jahr = 0;
    qint32 zustand = 0;
    qint32 syncStand = 0;
    bool schritteFertig = false; // every ticked step was sent (before the synchronisation)
    qint32 rueckgaengigAb = 0;
    qint32 rueckgaengigGemeldet = 0; // undo: the lowest step whose rows left alone are all in the protocol
    QString protokoll;
    qint32 mandanten = 0; // rows moved in Person_v4, tDauerAuftrag, tAuftrag
    qint32 dauerauftraege = 0;
    qint32 auftraege = 0;
    // The categories whose steps did not go through ("Aufträge; Kundenstamm"), for the list of runs;
    // empty when everything went through or it is not known.
    QString nichtUmgestellt;
    bool laeuft = false; // in state "läuft" and going on now: another session holds the run lock
    bool zeilen = true;  // the journal holds rows it moved
    // The newest check after the run ("Nachprüfung"): -1 none, 0 in Ordnung, 1 deviations.
    qint32 pruefErgebnis = -1;
    qint32 pruefAbweichungen = 0;
    QDateTime pruefZeitpunkt;

    // "Umstellung Nr. 12 vom 16.12.2026 10:15 (demo an pc-17)"; a repetition of another run's steps
    // "Wiederholung Nr. 13 zu Umstellung Nr. 12 vom …"
    QString title() const;
    // "von Kanzlei Nr. 1 Müller & Söhne auf Kanzlei Nr. 2 Schmidt"
    QString offices() const;
    // "7 Mandanten, 120 Aufträge, 3 Daueraufträge"
    QString counts() const;
    // "läuft", "abgeschlossen", "abgebrochen", "rückgängig gemacht", "unterbrochen" (died amid its
    // steps), "Synchronisation offen" (its steps are through, its synchronisation is not) …
    QString stateText(bool lockHeldByOthers = false) const;
    // The newest check for the list of runs: "in Ordnung", "3 Abweichungen", empty when none.
    QString checkText() const;
    // Ended without moving a row: listed as such ("abgeschlossen, nichts umgestellt") and not
    // offered for undo.
    bool movedNothing() const;
};

// Who starts a run, and what for: the fields of a new run row.
struct RunStart {
    QChar art = QLatin1Char('U');
    qint32 bezugLaufId = 0;
    QString benutzer;
    qint32 mitId = 0;
    QString rechner;
    qint32 kanzleiVon = 0;
    QString kanzleiVonText;
    qint32 kanzleiAuf = 0;
    QString kanzleiAufText;
    QString auswahl;
    QString kategorien;
    QString optionen;
    qint32 jahr = 0;
    QString protokoll;
};

// The ids a run's committed steps collected, in step order: exactly what the run's arrays held
// for the synchronisation after those steps.
struct RunIds {
    QVector<qint32> mandantNrn{0};
    QVector<qint32> dauerAuftragIds{0};
    QVector<qint32> auftragIds{0};
};

// The run rows of the journal: each statement goes into the protocol (procedure text
// "Umstellungsjournal") before it is sent, through a database command object of its own in the
// context's database work. Failures are raised as VbError.
class RunJournal {
public:
    explicit RunJournal(const ChangeoverContext &ctx) : m_ctx(ctx) {}

    // The journal's tables are all in the database (an older journal without the step rows is
    // not enough: the script adds them).
    bool tablesExist();
    // A new run row in state "läuft"; answers its id and writes the marker entry below. The caller
    // holds the run lock.
    qint32 begin(const RunStart &start);
    // The protocol entry that marks where a run of the journal begins ("Lauf Nr. 12
    // (Umstellung)", procedure text "Umstellungsjournal"), so that the protocol viewer can show
    // one run's entries; and the run that a protocol entry begins (marker) or ends (the run's
    // end in the journal), 0 for any other entry.
    static QString marker(qint32 runId, QChar art);
    static qint32 markedRun(const QString &procedure, const QString &message);
    static qint32 endedRun(const QString &procedure, const QString &message);
    void setSyncStand(qint32 runId, qint32 stand);
    void setStepsDone(qint32 runId);
    // An undo has named every row that a step left alone (see RunUndo).
    void setUndoListed(qint32 runId, qint32 step);
    void end(qint32 runId, qint32 state);
    // The result of a check after the run (0 in Ordnung, 1 deviations), as the list of runs shows it.
    void recordCheck(qint32 runId, qint32 result, qint32 deviations, const QString &benutzer);

    QList<RunInfo> changeovers();
    // Runs left in state "läuft": with the lock ours, they died.
    QList<RunInfo> interrupted();
    std::optional<RunInfo> run(qint32 runId);
    // The completions (Art F) of a run, oldest first: they moved its rest under its number.
    QList<RunInfo> completions(qint32 runId);
    // The ids of the run's steps after afterStep (0: all).
    RunIds ids(qint32 runId, qint32 afterStep = 0);
    // What became of the UPDATEs of every changeover (RunSteps), and the highest step number a
    // run has used so far.
    QList<StepRecord> stepRecords();
    qint32 lastStep(qint32 runId);

    // The German text that refuses a run because another one holds the lock; names the newest
    // running run of the journal (who, where, since when, which offices) when there is one.
    static QString lockRefusalText(const std::optional<RunInfo> &holder);
    // The German text that refuses a run because the journal's tables are missing.
    static QString tablesMissingText();

    // A query of the journal: the statement goes into the protocol ("Umstellungsjournal") before
    // it is sent, then row is called for each row of its result, on the context's database thread.
    static void readRows(const ChangeoverContext &ctx, const QString &statement,
                         const std::function<void(IDatabaseCommand &)> &row);
    // The same for any query, with its own procedure text in the protocol.
    static void readRows(const ChangeoverContext &ctx, const QString &proc, const QString &statement,
                         const std::function<void(IDatabaseCommand &)> &row);

private:
    QList<RunInfo> select(const QString &statement);
    void execute(const QString &statement, const QVariantList &values = {});

    const ChangeoverContext &m_ctx;
};
