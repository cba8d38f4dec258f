#pragma once

#include "changeover/RunJournal.h"
#include "suite/SelectionInput.h"

#include <QList>
#include <QString>
#include <QStringList>

// What became of the ticked categories of a run, from the journal's step rows (tUmstellungSchritt),
// and what is left to move: the statements that did not go through. Pure, no database.
//
// A category went through when each of its UPDATEs (two for the customer master: customers, then
// mandates) has a row "went through", in the run itself or in a later run that repeated its steps
// and was not undone; it failed when an UPDATE of it failed and none went through since; otherwise
// it never ran (the run stopped or died before it, or while the UPDATE waited).

// One UPDATE of a category: part 1, or 2 for the mandates' statement of the customer master.
struct RunPart {
    int category = 0;
    int part = 1;
    bool operator==(const RunPart &o) const { return category == o.category && part == o.part; }
};

// One row of tUmstellungSchritt with the run it belongs to.
struct StepRecord {
    qint32 runId = 0;
    qint32 bezugLaufId = 0; // the run whose steps this run repeated (0: none)
    qint32 zustand = 0;     // of the run
    qint32 step = 0;
    qint32 category = 0;
    qint32 part = 1;
    qint32 result = 0; // RunJournalStatements::StepResult
    qint64 rows = 0;
    QString message;
};

struct CategoryOutcome {
    enum Outcome { Done, Failed, NotRun };
    int category = 0;
    Outcome outcome = NotRun;
    qint64 rows = 0;     // moved by its UPDATEs that went through
    QString message;     // the last failure, for Failed
    QList<RunPart> left; // its UPDATEs that did not go through
};

namespace RunSteps {

// The ticked categories of a run, in the order of the run (its column Kategorien).
QList<int> categoriesOf(const RunInfo &run);

// False for a run that was journalled before the step rows existed: what its steps did is not
// known, and it is only ever synchronised.
bool known(const RunInfo &run, const QList<StepRecord> &records);
// Per ticked category of the run, what became of it; records: the step rows of the journal's
// changeovers (RunJournal::stepRecords), the run's own and those of the runs that repeated it.
QList<CategoryOutcome> outcomes(const RunInfo &run, const QList<StepRecord> &records);
// The UPDATEs that did not go through, in the order of the run.
QList<RunPart> rest(const QList<CategoryOutcome> &outcomes);
// The categories among them ("Aufträge, Kundenstamm").
QString restCaptions(const QList<RunPart> &rest);
// "Aufträge: durchgeführt (6 Datensätze)", "Aufträge: fehlgeschlagen (Fehler: 1222 …)",
// "Aufträge: nicht ausgeführt", one line per ticked category.
QStringList outcomeLines(const QList<CategoryOutcome> &outcomes);

// The choice the run was made with, as its journal row records it: offices, the client id list
// (empty: the whole office), the two client flags, the four option boxes and the year. The rest of
// a run and a repetition use it unchanged, so that they select what the run itself would have.
SelectionInput inputOf(const RunInfo &run);
// The options as the journal row records them (column Optionen).
QString optionsText(const SelectionInput &in);

} // namespace RunSteps
