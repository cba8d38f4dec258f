/*
 * Turns a run's journal rows into what became of each ticked category, what is left to move and
 * the German texts that show it, and carries the options of a selection to and from their journal
 * text. The functions keep no state and pass values along: outcomes() takes its categories from
 * categoriesOf(), its result feeds rest() and outcomeLines(), and rest() feeds restCaptions(). Ask
 * known() first, because outcomes() counts a StepsUnknown row as neither done nor failed and would
 * show such a category as not run.
 */
#include "changeover/RunSteps.h"

#include "changeover/ChangeoverCategories.h"
#include "changeover/RunJournalStatements.h"
#include "suite/SelectionRules.h"

#include <QLocale>
#include <QSet>

namespace RJ = RunJournalStatements;

namespace {
// This much of a failure's text stands in a line of a question or message.
constexpr qsizetype kMessageInLine = 160;
} // namespace

namespace RunSteps {

QList<int> categoriesOf(const RunInfo &run)
{
    QList<int> out;
    for (const QString &c : run.kategorien.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int v = c.trimmed().toInt(&ok);
        // The ok test matters because toInt() gives 0 for unreadable text, and 0 is a valid
        // category. "2, 5,5,9,x" yields 2 and 5.
        if (ok && v >= 0 && v < 7 && !out.contains(v))
            out.append(v);
    }
    return out;
}

// Looks only at the run's own rows. A run without any rows counts as known, and its categories
// then come out as not run.
bool known(const RunInfo &run, const QList<StepRecord> &records)
{
    for (const StepRecord &r : records)
        if (r.runId == run.id && r.result == RJ::StepsUnknown)
            return false;
    return true;
}

QList<CategoryOutcome> outcomes(const RunInfo &run, const QList<StepRecord> &records)
{
    // The run and the runs that repeated its steps (and theirs), unless they were undone.
    QSet<qint32> runs{run.id};
    // The records may name a repetition before the run it repeated, so one pass is not enough. If
    // 7 repeated 5 and 9 repeated 7, with 9's row first, the first pass adds 7 and the second adds
    // 9. The set only grows, so the loop ends. An undone run is not added, and nothing is reached
    // through it.
    for (bool grew = true; grew;) {
        grew = false;
        for (const StepRecord &r : records)
            if (!runs.contains(r.runId) && runs.contains(r.bezugLaufId) && r.zustand != RJ::Undone) {
                runs.insert(r.runId);
                grew = true;
            }
    }
    QList<CategoryOutcome> out;
    for (int category : categoriesOf(run)) {
        CategoryOutcome o;
        o.category = category;
        bool failed = false;
        for (int part = 1; part <= ChangeoverCategories::partCount(category); ++part) {
            bool done = false;
            for (const StepRecord &r : records) {
                if (!runs.contains(r.runId) || r.category != category || r.part != part)
                    continue;
                // One success settles the part, whatever failures stand before or after it. Rows
                // add up over both parts and all runs in the set.
                if (r.result == RJ::StepDone) {
                    done = true;
                    o.rows += r.rows;
                } else if (r.result == RJ::StepFailed) {
                    failed = true;
                    // A later record overwrites the text, so the order of the records decides
                    // which failure is shown.
                    o.message = r.message;
                }
            }
            if (!done)
                o.left.append({category, part});
        }
        // What is left decides before the failed flag, which stays set after a successful
        // repetition. With part 1 done (40 rows) and part 2 failed, the category is Failed, keeps
        // its 40 rows and leaves only part 2.
        o.outcome = o.left.isEmpty() ? CategoryOutcome::Done
                    : failed         ? CategoryOutcome::Failed
                                     : CategoryOutcome::NotRun;
        if (o.outcome == CategoryOutcome::Done)
            o.message.clear();
        out.append(o);
    }
    return out;
}

QList<RunPart> rest(const QList<CategoryOutcome> &outcomes)
{
    QList<RunPart> out;
    for (const CategoryOutcome &o : outcomes)
        out += o.left;
    return out;
}

// Both parts of one category share a caption, which is named once.
QString restCaptions(const QList<RunPart> &rest)
{
    QStringList names;
    for (const RunPart &p : rest)
        if (!names.contains(ChangeoverCategories::caption(p.category)))
            names << ChangeoverCategories::caption(p.category);
    // A caption holds a comma of its own ("fakturierte, nicht verrechnete Vorschüsse").
    return names.join(QStringLiteral("; "));
}

QStringList outcomeLines(const QList<CategoryOutcome> &outcomes)
{
    const QLocale de(QLocale::German);
    QStringList lines;
    for (const CategoryOutcome &o : outcomes) {
        QString what;
        switch (o.outcome) {
        case CategoryOutcome::Done:
            what = QStringLiteral("durchgeführt (%1 Datensätze)").arg(de.toString(o.rows));
            break;
        case CategoryOutcome::Failed:
            what = QStringLiteral("fehlgeschlagen");
            if (!o.message.isEmpty()) {
                // The first line of the failure, as the protocol's kind 2 entry begins; all of it
                // stands there.
                QString first = o.message.section(QLatin1Char('\n'), 0, 0).trimmed();
                // The cut text is 162 characters long: 160 and the two of the ending.
                if (first.size() > kMessageInLine)
                    first = first.left(kMessageInLine) + QStringLiteral(" …");
                what += QStringLiteral(" (") + first + QLatin1Char(')');
            }
            break;
        case CategoryOutcome::NotRun: what = QStringLiteral("nicht ausgeführt"); break;
        }
        // The customer master moves customers and mandates in two statements: one can be through.
        if (o.outcome != CategoryOutcome::Done && o.rows > 0)
            what += QStringLiteral(", teilweise durchgeführt (%1 Datensätze)").arg(de.toString(o.rows));
        lines << ChangeoverCategories::caption(o.category) + QStringLiteral(": ") + what;
    }
    return lines;
}

// Starts from the defaults of SelectionInput: an option missing from the text keeps its default,
// and an unknown key is skipped.
SelectionInput inputOf(const RunInfo &run)
{
    SelectionInput in;
    in.mlKanzleiVon = run.kanzleiVon;
    in.mlKanzleiAuf = run.kanzleiAuf;
    in.malManIds = SelectionRules::idsFromText(run.auswahl, QStringLiteral("RunJournal"));
    for (const QString &item : run.optionen.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = item.section(QLatin1Char('='), 0, 0);
        // A value that is missing or not a number reads as 0, which switches a flag off.
        const int value = item.section(QLatin1Char('='), 1).toInt();
        if (key == QLatin1String("Papierkorb"))
            in.mbPapierkorb = value != 0;
        else if (key == QLatin1String("MandantBis"))
            in.mbMandantBis = value != 0;
        else if (key == QLatin1String("InklBeendVP"))
            in.chkInklbeendVP = value;
        else if (key == QLatin1String("InklBeendSA"))
            in.chkInklBeendSA = value;
        else if (key == QLatin1String("InklOhneBerechnung"))
            in.chkInklOhneBerechnung = value;
        else if (key == QLatin1String("InklNieFakturiert"))
            in.chkInklNieFakturiert = value;
    }
    // No year recorded: no year condition (not the picker's preset).
    in.jahr = run.jahr > 0 ? QVariant(run.jahr) : QVariant();
    return in;
}

// The keys must stay the same as those inputOf() compares with, also for rows already in the
// journal: a renamed key would be skipped there without notice. The flags are written as 0 or 1,
// the boxes with their number as it is.
QString optionsText(const SelectionInput &in)
{
    return QStringLiteral("Papierkorb=%1;MandantBis=%2;InklBeendVP=%3;InklBeendSA=%4;InklOhneBerechnung=%5;"
                          "InklNieFakturiert=%6")
        .arg(int(in.mbPapierkorb))
        .arg(int(in.mbMandantBis))
        .arg(in.chkInklbeendVP)
        .arg(in.chkInklBeendSA)
        .arg(in.chkInklOhneBerechnung)
        .arg(in.chkInklNieFakturiert);
}

} // namespace RunSteps
