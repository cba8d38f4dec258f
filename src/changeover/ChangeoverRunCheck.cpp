// What a run leaves behind at the source office (the question's "Einzelheiten …", the driver's
// --auswirkung) and the check after a run ("Nachprüfung": at the end of every run with journal,
// from "Umstellungen …", the driver's --pruefen).
#include "changeover/ChangeoverRun.h"

#include "changeover/ChangeoverCategories.h"
#include "changeover/RunImpact.h"
#include "errors/BSErrorHandling.h"
#include "errors/VbProc.h"
#include "suite/BSToolsClass.h"

namespace {
// The deviations a closing message names; the protocol names them all.
constexpr int kDeviationsInMessage = 10;
} // namespace

// The rows are always read here; the totals only when the caller brings none. An empty optional
// means that mbCountAside did not get to its end, so a caller must not take it for an empty
// result: a table without rows is a valid answer of its own.
std::optional<RowTable> ChangeoverRun::impactTable(const QList<int> &ticked, const SelectionInput &in,
                                                   qint64 kanzleiVonNr, const QList<RunImpact::Count> *counted)
{
    QList<RunImpact::Count> counts = counted ? *counted : QList<RunImpact::Count>();
    QList<RunImpact::Row> rows;
    if (!mbCountAside(QStringLiteral("Was bei Kanzlei Nr. %1 bleibt, wird zusammengestellt …").arg(kanzleiVonNr),
                      [&](const RunState &counting) {
                          // Totals handed in by the caller go into the summary line unchanged,
                          // which spares a second count.
                          if (!counted)
                              counts = RunImpact::count(changeoverContext(), ticked, in);
                          // The state is asked between the two queries, so a stop during the count
                          // does not start the reading of the rows.
                          if (!counting.cancel)
                              rows = RunImpact::rows(changeoverContext(), ticked, in);
                      }))
        return std::nullopt;
    RowTable table;
    table.title = QStringLiteral("Was bei Kanzlei Nr. %1 bleibt").arg(kanzleiVonNr);
    table.summary = RunImpact::line(counts, kanzleiVonNr, in);
    table.header = {QStringLiteral("Kategorie"), QStringLiteral("Mandant"), QStringLiteral("Name"),
                    QStringLiteral("Schlüssel"), QStringLiteral("Grund")};
    table.rows.reserve(rows.size());
    for (const RunImpact::Row &r : rows) {
        QString category = ChangeoverCategories::caption(r.category);
        // Parts of category 6 share one caption, so part 1 gets a suffix to tell it from the
        // others.
        if (r.category == 6 && r.part == 1)
            category += QStringLiteral(" (Bankkontomandate)");
        // Five cells in the order of the header; a row without a client number gets an empty cell
        // so that the columns still match.
        table.rows.append({category, r.clientNr.isNull() ? QString() : r.clientNr.toString(), r.clientName,
                           RunImpact::keyText(r), RunImpact::reasonText(r.reason, r.category, in)});
    }
    return table;
}

// The check itself, without any message to the user, which is checkRun's part. The protocol lines
// are written before the verdict goes into the journal.
RunCheckResult ChangeoverRun::mCheckRun(qint32 runId)
{
    // A reader set in m_program takes precedence; otherwise the protocols are looked for in the
    // protocol directory, with an empty path when there is no bsTools.
    RunCheckAfter::ProtocolReader reader = m_program.protocolReader;
    if (!reader)
        reader = RunCheckAfter::filesIn(
            m_program.bsTools ? m_program.bsTools->GetPath(BSToolsClass::PathProtocol, false) : QString());
    const RunCheckResult result = RunCheckAfter(changeoverContext(), reader).check(runId);
    for (const RunCheckAfter::Line &line : RunCheckAfter::protocolLines(result))
        m_write(line.kind, RunCheckAfter::CheckProc, line.message);
    // Only a check that reached a verdict is recorded: 0 for in order, 1 for deviations, then
    // their number. Three deviations give 1 and 3; with another status recordCheck is not called.
    if (result.status == RunCheckResult::InOrdnung || result.status == RunCheckResult::Abweichungen)
        RunJournal(changeoverContext())
            .recordCheck(runId, result.status == RunCheckResult::InOrdnung ? 0 : 1, qint32(result.deviations.size()),
                         m_program.benutzer);
    return result;
}

std::optional<RunCheckResult> ChangeoverRun::checkRun(qint32 runId)
{
    return vbProc("mCheckRun", m_className, OnError::Report, [&]() -> std::optional<RunCheckResult> {
        // Both a missing journal and a stopped check answer nullopt; this flag tells them apart,
        // so it has to be cleared before each check.
        mbJournalRefused = false;
        if (!RunJournal(changeoverContext()).tablesExist()) {
            mbJournalRefused = true;
            refused(RunJournal::tablesMissingText());
            return std::nullopt;
        }
        std::optional<RunCheckResult> result;
        // The result is filled inside the callback, so it may be dereferenced below only because a
        // false answer has already left the method.
        if (!mbCountAside(QStringLiteral("Die Umstellung Nr. %1 wird nachgeprüft …").arg(runId),
                          [&](const RunState &) { result = mCheckRun(runId); }))
            return std::nullopt;
        ui().show(checkText(*result),
                  result->status == RunCheckResult::Abweichungen ? RunUi::Warning : RunUi::Information, RunUi::Ok);
        return result;
    });
}

// Only a result with deviations gets more than the summary. With 13 deviations the text names ten
// and adds "und 3 weitere"; with exactly ten that last line is left out.
QString ChangeoverRun::checkText(const RunCheckResult &result)
{
    QString text = RunCheckAfter::summary(result);
    if (result.status != RunCheckResult::Abweichungen)
        return text;
    for (qsizetype i = 0; i < result.deviations.size() && i < kDeviationsInMessage; ++i)
        text += kCrLf + QStringLiteral("– ") + result.deviations.at(i).text;
    if (result.deviations.size() > kDeviationsInMessage)
        text += kCrLf + QStringLiteral("– und %1 weitere (siehe Protokoll)").arg(result.deviations.size() - kDeviationsInMessage);
    return text;
}
