#include "changeover/RunCheckAfter.h"

#include "changeover/ChangeoverCategories.h"
#include "changeover/ChangeoverStatements.h"
#include "changeover/RunJournal.h"
#include "changeover/RunJournalStatements.h"
#include "changeover/RunSteps.h"
#include "changeover/StatementRunner.h"
#include "db/DatabaseCommand.h"
#include "suite/CountText.h"
#include "suite/SystemParameters.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <map>

namespace RJ = RunJournalStatements;
namespace S = ChangeoverStatements;

const QString RunCheckAfter::CheckProc = QStringLiteral("Nachprüfung");

namespace {

constexpr int kNamedDeviations = 1000;

// The check's reads of the journal go into the protocol as the check's own statements.
ChangeoverContext checkContext(const ChangeoverContext &ctx)
{
    ChangeoverContext c = ctx;
    c.writeProtocol = [write = ctx.writeProtocol](qint32 kind, const QString &proc, const QString &msg) {
        write(kind, proc == StatementRunner::JournalProc ? RunCheckAfter::CheckProc : proc, msg);
    };
    return c;
}

QString value(const QVariant &v) { return v.isNull() ? QStringLiteral("leer") : v.toString(); }
QString name(const char *s) { return QString::fromLatin1(s); }

// "idAuftrag 5006", "flMan 301 / flAufArt 200"
QString keyText(const S::MovedTable &t, const QVariant &key, const QVariant &key2)
{
    QString k = name(t.key) + QLatin1Char(' ') + value(key);
    if (t.key2)
        k += QStringLiteral(" / ") + name(t.key2) + QLatin1Char(' ') + value(key2);
    return k;
}

QSet<qint32> idSet(const QVector<qint32> &ids)
{
    QSet<qint32> s;
    for (qint32 id : ids)
        if (id != 0)
            s.insert(id);
    return s;
}

const S::MovedTable *const kTables[] = {&S::kPerson,  &S::kManAufartKanzMit, &S::kDauerAuftrag,
                                        &S::kAuftrag, &S::kKunden,           &S::kBankkontoMandat};

class Checker {
public:
    Checker(const ChangeoverContext &ctx, const RunCheckAfter::ProtocolReader &protocol, const RunInfo &run)
        : m_ctx(ctx), m_protocol(protocol), m_run(run), m_journal(ctx), m_in(RunSteps::inputOf(run))
    {
    }

    QList<RunCheckDeviation> run()
    {
        const QList<StepRecord> records = m_journal.stepRecords();
        const RunIds ids = m_journal.ids(m_run.id);
        rowsAsWritten();
        nothingLeftBehind(records);
        portal(ids);
        agreements(ids);
        if (RunSteps::known(m_run, records))
            protocolCounts(records);
        return m_out;
    }

private:
    void add(int rule, const QString &table, const QString &key, const QString &text)
    {
        m_out.append(RunCheckDeviation{rule, table, key, text});
    }
    void read(const QString &statement, const std::function<void(IDatabaseCommand &)> &row)
    {
        RunJournal::readRows(m_ctx, statement, row);
    }

    // Rule 1.
    void rowsAsWritten()
    {
        for (const S::MovedTable *t : kTables) {
            read(RJ::checkRowsChanged(m_run.id, *t), [&](IDatabaseCommand &cmd) {
                const QString key = keyText(*t, cmd.ReadValue(QStringLiteral("Schluessel")),
                                            cmd.ReadValue(QStringLiteral("Schluessel2")));
                const QString row = name(t->name) + QLatin1Char(' ') + key;
                const QString values = QStringLiteral(" (") + name(t->column) + QStringLiteral(" jetzt ")
                                       + value(cmd.ReadValue(QStringLiteral("Jetzt")))
                                       + QStringLiteral(", von der Umstellung geschrieben ")
                                       + value(cmd.ReadValue(QStringLiteral("Nachher"))) + QStringLiteral(").");
                const QVariant later = cmd.ReadValue(QStringLiteral("SpaeterLauf"));
                QString text;
                if (cmd.ReadValue(QStringLiteral("Fehlt")).toInt() == 1)
                    text = row + QStringLiteral(" gibt es nicht mehr.");
                else if (!later.isNull() && later.toInt() > 0)
                    text =
                        row
                        + QStringLiteral(" wurde danach von der Umstellung Nr. %1 wieder umgestellt").arg(later.toInt())
                        + values;
                else
                    text = row + QStringLiteral(" wurde seitdem geändert") + values;
                add(1, name(t->name), key, text);
            });
        }
    }

    // Rule 2.
    void nothingLeftBehind(const QList<StepRecord> &records)
    {
        const bool known = RunSteps::known(m_run, records);
        QList<CategoryOutcome> outcomes;
        if (known) {
            outcomes = RunSteps::outcomes(m_run, records);
        } else {
            // What the steps of an older run did is not known: each category is checked as if it
            // went through.
            for (int c : RunSteps::categoriesOf(m_run)) {
                CategoryOutcome o;
                o.category = c;
                o.outcome = CategoryOutcome::Done;
                outcomes.append(o);
            }
        }
        for (const CategoryOutcome &o : outcomes) {
            const QString caption = ChangeoverCategories::caption(o.category);
            const QList<ChangeoverCategories::Update> updates =
                ChangeoverCategories::category(o.category).updates(m_in);
            if (o.outcome != CategoryOutcome::Done) {
                const S::MovedTable *t = updates.isEmpty() ? nullptr : updates.first().rows.table;
                add(2, t ? name(t->name) : QString(), QString(),
                    QStringLiteral("Die Kategorie „") + caption + QStringLiteral("“ wurde nicht umgestellt: ")
                        + RunSteps::outcomeLines({o}).value(0).mid(caption.size() + 2) + QLatin1Char('.'));
                continue;
            }
            for (const ChangeoverCategories::Update &u : updates) {
                const S::MovedTable &t = *u.rows.table;
                read(RJ::checkRowsSelected(u.rows), [&](IDatabaseCommand &cmd) {
                    const QString key = keyText(t, cmd.ReadValue(QStringLiteral("Schluessel")),
                                                cmd.ReadValue(QStringLiteral("Schluessel2")));
                    add(2, name(t.name), key,
                        name(t.name) + QLatin1Char(' ') + key + QStringLiteral(" steht noch bei Kanzlei ")
                            + m_run.kanzleiVonText + QStringLiteral(", obwohl „") + caption
                            + QStringLiteral("“ umgestellt wurde und keine Option sie dort lässt."));
                });
            }
        }
    }

    // Rule 3.
    void portal(const RunIds &ids)
    {
        const QSet<qint32> clients = idSet(ids.mandantNrn);
        if (clients.isEmpty())
            return;
        if (m_run.syncStand < RJ::SyncPortal) {
            add(3, QStringLiteral("tPortalAusgang"), QString(),
                QStringLiteral("tPortalAusgang: Das Online-Portal wurde über die %1 nicht informiert.")
                    .arg(countText(clients.size(), QStringLiteral("umgestellten Mandanten"),
                                   QStringLiteral("umgestellten Mandanten"))));
            return;
        }
        // Without the portal (parameter 156 below 2) the run tells it nothing.
        if (m_ctx.getParameter && numericValue(m_ctx.getParameter(156)) < 2)
            return;
        QSet<qint32> sent;
        read(RJ::checkPortalSince(m_run.id),
             [&](IDatabaseCommand &cmd) { sent.insert(cmd.ReadValue(QStringLiteral("Ps_Nr")).toInt()); });
        QList<qint32> missing;
        for (qint32 nr : clients)
            if (!sent.contains(nr))
                missing.append(nr);
        std::sort(missing.begin(), missing.end());
        for (qint32 nr : missing)
            add(3, QStringLiteral("tPortalAusgang"), QStringLiteral("Ps_Nr %1").arg(nr),
                QStringLiteral("tPortalAusgang Ps_Nr %1: Der Mandant steht seit dem Beginn der Umstellung nicht im "
                               "Ausgang des Online-Portals.")
                    .arg(nr));
    }

    // Rule 4.
    void agreements(const RunIds &ids)
    {
        const QSet<qint32> standingOrders = idSet(ids.dauerAuftragIds);
        const QSet<qint32> orders = idSet(ids.auftragIds);
        const bool moved =
            !standingOrders.isEmpty() || !orders.isEmpty() || m_run.dauerauftraege > 0 || m_run.auftraege > 0;
        if (!moved)
            return;
        if (m_run.syncStand < RJ::SyncDone) {
            add(4, QStringLiteral("tServicevereinbarung"), QString(),
                QStringLiteral("tServicevereinbarung: Die Servicevereinbarungen der umgestellten Daueraufträge und "
                               "Aufträge wurden nicht umgestellt."));
            return;
        }
        read(RJ::checkAgreements(m_run.id), [&](IDatabaseCommand &cmd) {
            const QVariant da = cmd.ReadValue(QStringLiteral("flDA"));
            const QVariant order = cmd.ReadValue(QStringLiteral("flAuftrag"));
            const bool ofRun = cmd.ReadValue(QStringLiteral("Umgestellt")).toInt() == 1
                               || (!da.isNull() && standingOrders.contains(da.toInt()))
                               || (!order.isNull() && orders.contains(order.toInt()));
            if (!ofRun)
                return;
            const QString key = QStringLiteral("Id ") + value(cmd.ReadValue(QStringLiteral("Id")));
            const QString of = da.isNull() ? QStringLiteral("ihr Auftrag idAuftrag ") + value(order)
                                           : QStringLiteral("ihr Dauerauftrag idDA ") + value(da);
            add(4, QStringLiteral("tServicevereinbarung"), key,
                QStringLiteral("tServicevereinbarung ") + key + QStringLiteral(" zeigt auf Kanzlei ")
                    + value(cmd.ReadValue(QStringLiteral("flKanzlei"))) + QStringLiteral(", ") + of
                    + QStringLiteral(" liegt bei Kanzlei ") + value(cmd.ReadValue(QStringLiteral("Kanzlei")))
                    + QLatin1Char('.'));
        });
    }

    // The row counts that the protocol sections of a run name, in order ("Umstellung: 4 Datensätze
    // umgestellt" of ExecuteSql, from the entry that marks the run to its end in the journal).
    std::optional<QList<qint64>> protocolCountsOf(const RunInfo &run)
    {
        static const QRegularExpression moved(QStringLiteral("^Umstellung: (\\d+) Datensätze umgestellt$"));
        const std::optional<QList<ProtocolEntry>> entries = m_protocol ? m_protocol(run.protokoll) : std::nullopt;
        if (!entries)
            return std::nullopt;
        QList<qint64> counts;
        bool inside = false;
        for (const ProtocolEntry &e : *entries) {
            const QString proc = e.texts.value(0);
            const QString msg = e.texts.value(1);
            if (RunJournal::markedRun(proc, msg) == run.id) {
                inside = true;
                continue;
            }
            if (!inside)
                continue;
            if (RunJournal::endedRun(proc, msg) == run.id)
                break;
            if (proc == QLatin1String("ExecuteSql")) {
                const QRegularExpressionMatch m = moved.match(msg);
                if (m.hasMatch())
                    counts.append(m.captured(1).toLongLong());
            }
        }
        return counts;
    }

    // Rule 5.
    void protocolCounts(const QList<StepRecord> &records)
    {
        // The run's own protocol, then those of the completions that moved its rest.
        QList<RunInfo> sections{m_run};
        sections += m_journal.completions(m_run.id);
        QList<qint64> counts;
        for (const RunInfo &r : sections) {
            const std::optional<QList<qint64>> c = protocolCountsOf(r);
            if (!c) {
                add(5, QStringLiteral("Protokoll"), r.protokoll,
                    QStringLiteral("Das Protokoll %1 ist nicht lesbar; die Zahlen des Umstellungsjournals lassen sich "
                                   "damit nicht vergleichen.")
                        .arg(r.protokoll));
                return;
            }
            counts += *c;
        }
        QList<StepRecord> steps;
        for (const StepRecord &s : records)
            if (s.runId == m_run.id && s.result == RJ::StepDone)
                steps.append(s);
        std::sort(steps.begin(), steps.end(), [](const StepRecord &a, const StepRecord &b) { return a.step < b.step; });

        std::map<const S::MovedTable *, qint64> byTable;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const StepRecord &s = steps.at(i);
            const S::MovedTable *t = tableOf(s);
            const QString table = t ? name(t->name) : QString();
            const QString key = QStringLiteral("Schritt %1").arg(s.step);
            const QString what =
                table + QStringLiteral(" Schritt %1 (%2)").arg(s.step).arg(ChangeoverCategories::caption(s.category));
            if (i >= counts.size()) {
                add(5, table, key,
                    what
                        + QStringLiteral(
                              ": Das Umstellungsjournal (tUmstellungSchritt) zählt %1, das Protokoll nennt dafür keine Zahl.")
                              .arg(countText(s.rows, QStringLiteral("umgestellte Zeile"),
                                             QStringLiteral("umgestellte Zeilen"))));
                continue;
            }
            byTable[t] += counts.at(i);
            if (counts.at(i) != s.rows)
                add(5, table, key,
                    what
                        + QStringLiteral(": Das Umstellungsjournal (tUmstellungSchritt) zählt %1, das Protokoll %2.")
                              .arg(countText(s.rows, QStringLiteral("umgestellte Zeile"),
                                             QStringLiteral("umgestellte Zeilen")))
                              .arg(counts.at(i)));
        }
        if (counts.size() > steps.size())
            add(5, QStringLiteral("Protokoll"), m_run.protokoll,
                QStringLiteral("Das Protokoll nennt %1 umgestellte Schritte, das Umstellungsjournal %2.")
                    .arg(counts.size())
                    .arg(steps.size()));
        if (counts.size() != steps.size())
            return;
        // The run row's counts (Person_v4, tDauerAuftrag, tAuftrag).
        const struct {
            const S::MovedTable *table;
            qint32 journal;
            const char *column;
        } runCounts[] = {{&S::kPerson, m_run.mandanten, "AnzahlMandanten"},
                         {&S::kDauerAuftrag, m_run.dauerauftraege, "AnzahlDauerauftraege"},
                         {&S::kAuftrag, m_run.auftraege, "AnzahlAuftraege"}};
        for (const auto &c : runCounts) {
            const auto it = byTable.find(c.table);
            const qint64 logged = it == byTable.end() ? 0 : it->second;
            if (logged != c.journal)
                add(5, QStringLiteral("tUmstellungLauf"), QStringLiteral("LaufId %1").arg(m_run.id),
                    QStringLiteral("tUmstellungLauf LaufId %1: %2 ist %3, das Protokoll nennt für %4 %5 umgestellte "
                                   "Zeilen.")
                        .arg(m_run.id)
                        .arg(QString::fromLatin1(c.column))
                        .arg(c.journal)
                        .arg(name(c.table->name))
                        .arg(logged));
        }
    }

    const S::MovedTable *tableOf(const StepRecord &s) const
    {
        if (s.category < 0 || s.category >= ChangeoverCategories::Count)
            return nullptr;
        const QList<ChangeoverCategories::Update> updates = ChangeoverCategories::category(s.category).updates(m_in);
        return s.part >= 1 && s.part <= updates.size() ? updates.at(s.part - 1).rows.table : nullptr;
    }

    const ChangeoverContext &m_ctx;
    const RunCheckAfter::ProtocolReader &m_protocol;
    const RunInfo &m_run;
    RunJournal m_journal;
    SelectionInput m_in;
    QList<RunCheckDeviation> m_out;
};

const char *ruleCaption(int rule)
{
    switch (rule) {
    case 1: return "seit der Umstellung geändert";
    case 2: return "bei der Quellkanzlei geblieben";
    case 3: return "nicht im Ausgang des Online-Portals";
    case 4: return "Servicevereinbarung bei anderer Kanzlei";
    case 5: return "Zahl weicht vom Protokoll ab";
    default: return "";
    }
}

} // namespace

RunCheckAfter::RunCheckAfter(const ChangeoverContext &ctx, ProtocolReader protocol)
    : m_ctx(checkContext(ctx)), m_protocol(std::move(protocol))
{
}

RunCheckResult RunCheckAfter::check(qint32 runId)
{
    RunCheckResult r;
    r.runId = runId;
    RunJournal journal(m_ctx);
    const std::optional<RunInfo> run = journal.run(runId);
    if (!run) {
        r.status = RunCheckResult::NichtGefunden;
        return r;
    }
    if (run->art != QLatin1Char('U')) {
        r.status = RunCheckResult::KeineUmstellung;
        return r;
    }
    if (run->zustand == RJ::Undone) {
        r.status = RunCheckResult::Rueckgaengig;
        return r;
    }
    if (run->rueckgaengigAb > 0) {
        r.status = RunCheckResult::TeilweiseRueckgaengig;
        return r;
    }
    if (run->zustand == RJ::Running) {
        r.status = RunCheckResult::Laeuft;
        return r;
    }
    r.deviations = Checker(m_ctx, m_protocol, *run).run();
    r.status = r.deviations.isEmpty() ? RunCheckResult::InOrdnung : RunCheckResult::Abweichungen;
    return r;
}

RunCheckAfter::ProtocolReader RunCheckAfter::filesIn(const QString &directory)
{
    return [directory](const QString &fileName) -> std::optional<QList<ProtocolEntry>> {
        // The journal names a file of the protocol directory, never a path.
        if (fileName.isEmpty() || QFileInfo(fileName).fileName() != fileName)
            return std::nullopt;
        const QFileInfo file(QDir(directory).filePath(fileName));
        if (!file.isFile() || !file.isReadable())
            return std::nullopt;
        return ProtocolFormat::readFile(file.filePath());
    };
}

QString RunCheckAfter::summary(const RunCheckResult &result)
{
    const QString nr = QString::number(result.runId);
    switch (result.status) {
    case RunCheckResult::InOrdnung: return QStringLiteral("Nachprüfung der Umstellung Nr. %1: in Ordnung.").arg(nr);
    case RunCheckResult::NichtGefunden:
        return QStringLiteral("Nachprüfung: Das Umstellungsjournal kennt keine Umstellung Nr. %1.").arg(nr);
    case RunCheckResult::KeineUmstellung:
        return QStringLiteral("Nachprüfung: Lauf Nr. %1 ist keine Umstellung (sondern ein Abschluss oder ein "
                              "Rückgängigmachen); nachgeprüft werden Umstellungen.")
            .arg(nr);
    case RunCheckResult::Laeuft:
        return QStringLiteral("Nachprüfung der Umstellung Nr. %1 nicht möglich: Die Umstellung läuft noch oder ist "
                              "nicht zu Ende geführt.")
            .arg(nr);
    case RunCheckResult::Rueckgaengig:
        return QStringLiteral("Nachprüfung der Umstellung Nr. %1 entfällt: Die Umstellung wurde rückgängig gemacht.")
            .arg(nr);
    case RunCheckResult::TeilweiseRueckgaengig:
        return QStringLiteral("Nachprüfung der Umstellung Nr. %1 entfällt: Die Umstellung wurde teilweise rückgängig "
                              "gemacht.")
            .arg(nr);
    case RunCheckResult::Abweichungen: break;
    }
    std::map<int, qint64> byRule;
    for (const RunCheckDeviation &d : result.deviations)
        ++byRule[d.rule];
    QStringList parts;
    for (const auto &[rule, n] : byRule)
        parts << QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(ruleCaption(rule));
    return QStringLiteral("Nachprüfung der Umstellung Nr. %1: %2 (%3); siehe Protokoll.")
        .arg(nr)
        .arg(countText(result.deviations.size(), QStringLiteral("Abweichung"), QStringLiteral("Abweichungen")))
        .arg(parts.join(QStringLiteral(", ")));
}

QList<RunCheckAfter::Line> RunCheckAfter::protocolLines(const RunCheckResult &result)
{
    QList<Line> lines;
    switch (result.status) {
    case RunCheckResult::InOrdnung: return {{3, summary(result)}};
    case RunCheckResult::Abweichungen: break;
    default: return {{1, summary(result)}};
    }
    // The first of each rule and table by name, then how many more.
    QHash<QString, qint64> seen;
    QList<QString> order;
    for (const RunCheckDeviation &d : result.deviations) {
        const QString group = QString::number(d.rule) + QLatin1Char('|') + d.table;
        if (!seen.contains(group))
            order.append(group);
        if (++seen[group] <= kNamedDeviations)
            lines.append(Line{2, d.text});
    }
    for (const QString &group : order)
        if (const qint64 n = seen.value(group); n > kNamedDeviations)
            lines.append(
                Line{2, QStringLiteral("Nachprüfung: %1 weitere Abweichungen in %2 (%3).")
                            .arg(n - kNamedDeviations)
                            .arg(group.section(QLatin1Char('|'), 1))
                            .arg(QString::fromUtf8(ruleCaption(group.section(QLatin1Char('|'), 0, 0).toInt())))});
    lines.append(Line{2, summary(result)});
    return lines;
}
