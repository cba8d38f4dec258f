#include "changeover/ChangeoverRun.h"

#include "changeover/ChangeoverCategories.h"
#include "changeover/ChangeoverSteps.h"
#include "changeover/RunCounts.h"
#include "changeover/RunImpact.h"
#include "changeover/RunJournalStatements.h"
#include "changeover/RunSync.h"
#include "changeover/RunUi.h"
#include "changeover/StatementRunner.h"
#include "db/RunLock.h"
#include "errors/BSErrorHandling.h"
#include "errors/VbProc.h"
#include "suite/ComponentCheck.h"
#include "suite/SelectionRules.h"
#include "suite/SystemParameters.h"

#include <QSysInfo>
#include <QTextStream>

namespace {
const QString kLockProc = QStringLiteral("Umstellungssperre");
} // namespace

ChangeoverRun::ChangeoverRun(QString className, ProtocolWriter write)
    : m_className(std::move(className)), m_write(std::move(write))
{
}

ChangeoverRun::~ChangeoverRun() = default;

RunUi &ChangeoverRun::ui() const
{
    if (!m_ui)
        throw VbError(ErrNo::ObjectMissing, QStringLiteral("Objektvariable nicht festgelegt (RunUi)"));
    return *m_ui;
}

// A context on the run's worker and components; what differs between the run and an operation of
// the journal (completion, undo) is where its protocol goes, its problem count, its id arrays and
// its run state.
std::unique_ptr<ChangeoverContext> ChangeoverRun::makeContext(ChangeoverContext::ProtocolWriter write, qint32 &problems,
                                                              QVector<qint32> &mandantNrn,
                                                              QVector<qint32> &dauerAuftragIds,
                                                              QVector<qint32> &auftragIds, RunState *run)
{
    return std::make_unique<ChangeoverContext>(ChangeoverContext{
        .className = m_className,
        .writeProtocol = std::move(write),
        .getParameter = [](qint32 nr) { return SystemParameters::GetParameter(nr); },
        .describeCreate = [](const QString &library,
                             const QString &statement) { return ComponentCheck::DescribeCreate(library, statement); },
        .runDatabaseWork =
            [this](const std::function<void()> &work) {
                if (moDatabaseWorker)
                    moDatabaseWorker->run(work);
                else
                    work();
            },
        .mlFehlerAnzahl = problems,
        .mbKanzleiOnline = mbKanzleiOnline,
        .malMandantNrn = mandantNrn,
        .malDauAuftragIDs = dauerAuftragIds,
        .malAuftragIDs = auftragIds,
        .moKsd = moKsd,
        .moAuftragCPM = moAuftragCPM,
        .run = run,
    });
}

ChangeoverContext &ChangeoverRun::changeoverContext()
{
    if (!moChangeover)
        moChangeover =
            makeContext(m_write, mlFehlerAnzahl, malMandantNrn, malDauAuftragIDs, malAuftragIDs, moRunState.get());
    return *moChangeover;
}

void ChangeoverRun::beginWork(const QString &text)
{
    moDatabaseWorker = std::make_unique<DatabaseWorker>();
    ui().beginProgress(text);
    // The progress window is modal: the only input that reaches the program meanwhile is its own
    // "Abbrechen".
    moDatabaseWorker->setAcceptUserInput(true);
}

void ChangeoverRun::endWork()
{
    if (m_ui)
        m_ui->endProgress();
    moDatabaseWorker.reset();
}

void ChangeoverRun::requestCancel(bool quitAfterwards)
{
    if (quitAfterwards)
        mbQuitAfterRun = true;
    if (moAktiverLauf)
        moAktiverLauf->cancel = true;
}

RunStart ChangeoverRun::startedBy(const QString &benutzer, qint32 mitId, qint32 kanzleiVon,
                                  const QString &kanzleiVonText, qint32 kanzleiAuf, const QString &kanzleiAufText)
{
    RunStart r;
    r.benutzer = benutzer;
    r.mitId = mitId;
    r.rechner = QSysInfo::machineHostName();
    r.kanzleiVon = kanzleiVon;
    r.kanzleiVonText = kanzleiVonText;
    r.kanzleiAuf = kanzleiAuf;
    r.kanzleiAufText = kanzleiAufText;
    return r;
}

RunStart ChangeoverRun::runStart(const Selection &s) const
{
    RunStart r = startedBy(s.benutzer, s.mitId, s.kanzleiVon, s.kanzleiVonText, s.kanzleiAuf, s.kanzleiAufText);
    r.art = QLatin1Char('U');
    const SelectionInput in = s.input();
    r.auswahl = SelectionRules::idListText(in.malManIds, QStringLiteral("RunJournal"));
    QStringList c;
    for (int i : s.categories)
        c << QString::number(i);
    r.kategorien = c.join(QLatin1Char(','));
    r.optionen = RunSteps::optionsText(in);
    bool ok = false;
    const qint32 jahr = in.jahr.toInt(&ok);
    r.jahr = ok && jahr > 0 ? jahr : 0;
    r.protokoll = s.protokoll;
    return r;
}

void ChangeoverRun::mAction(VbProc &p, const Selection &s)
{
    m_lock.reset();
    m_stepsBegan = false;
    m_syncBegan = false;
    m_runId = 0;
    mbQuitAfterRun = false;
    // The progress window goes before the problem report; the pointer after it.
    p.beforeRaise = [this](ErrorRecord &error) {
        mWriteStopCause(m_write, QStringLiteral("Die Umstellung"), error);
        ++mlFehlerAnzahl;
        if (m_stepsBegan)
            ui().rowsChanged();
        endWork();
        mbRunActive = false;
        releaseRunLock(m_lock);
    };
    p.afterReport = [this] {
        ui().hourglass(false);
        // The synchronisation failed: the journal keeps the run open for its completion.
        if (m_syncBegan && m_runId > 0)
            ui().show(syncFailedText(m_runId), RunUi::Information, RunUi::Ok);
    };
    if (s.kanzleiAuf == 0 || s.kanzleiVon == 0) {
        mbEingabeAbgelehnt = true;
        ui().show(QStringLiteral("Umstellung nicht möglich.  ") + kCrLf
                      + QStringLiteral("Wählen Sie die Kanzleien für die Umstellung."),
                  RunUi::Warning, RunUi::Ok);
        return;
    }
    if (s.kanzleiAuf == s.kanzleiVon) {
        mbEingabeAbgelehnt = true;
        ui().show(QStringLiteral("Umstellung nicht möglich.  ") + kCrLf
                      + QStringLiteral("Wählen Sie unterschiedliche Kanzleien für die Umstellung."),
                  RunUi::Warning, RunUi::Ok);
        return;
    }
    s.clientIds();
    mbSchedulerRefused = false;
    mbLockRefused = false;
    mbJournalRefused = false;
    mbLastRunCancelled = false;

    // A run that would change nothing is refused instead of being reported as done.
    const QList<int> &ticked = s.categories;
    if (ticked.isEmpty()) {
        mbEingabeAbgelehnt = true;
        ui().show(QStringLiteral("Umstellung nicht möglich.  ") + kCrLf
                      + QStringLiteral("Kreuzen Sie mindestens einen Bereich an, der umgestellt werden soll."),
                  RunUi::Warning, RunUi::Ok);
        return;
    }
    // The scheduler may have gone since start-up; without it the portal refuses the clients.
    if (!ui().schedulerAvailable())
        return;

    // Trust in the run: the journal must be there (or be switched off on purpose), no other
    // run may be going on, and an interrupted one is offered to be finished first.
    bool withJournal = true;
    if (!mbRunJournalReady(withJournal))
        return;
    m_lock = std::make_unique<RunLock>();
    if (!mbAcquireRunLock(*m_lock, withJournal)) {
        m_lock.reset();
        return;
    }
    if (withJournal)
        mOfferInterruptedRuns();
    if (mbQuitAfterRun) {
        releaseRunLock(m_lock);
        ui().quit();
        return;
    }

    // What the run will move, counted with the statements' own selection, with every option
    // that decides it and the rows that the previews do not show.
    const SelectionInput in = s.input();
    QList<RunPart> parts;
    for (int index : ticked)
        for (int part = 1; part <= ChangeoverCategories::partCount(index); ++part)
            parts.append({index, part});
    // Beside what moves, what stays at the source office, and why.
    QList<RunImpact::Count> impact;
    const std::optional<QStringList> lines = mCountLines(
        parts, in, QStringLiteral("Die Umstellung wird vorbereitet: die betroffenen Datensätze werden gezählt …"),
        [&] { impact = RunImpact::count(changeoverContext(), ticked, in); });
    if (!lines) {
        releaseRunLock(m_lock);
        if (mbQuitAfterRun)
            ui().quit();
        return;
    }
    QStringList counts = *lines;
    counts << RunCounts::clientsLine(in);
    counts << QString() << RunImpact::line(impact, s.kanzleiVonNr, in);

    QString question = QStringLiteral("Soll die Kanzleiumstellung") + kCrLf + QStringLiteral("von Kanzlei Nr. ")
                       + s.kanzleiVonText + kCrLf + QStringLiteral("auf Kanzlei Nr. ") + s.kanzleiAufText + kCrLf
                       + QStringLiteral("ausgeführt werden?");
    question += kCrLf + kCrLf + counts.join(kCrLf);
    if (!withJournal)
        question += kCrLf + kCrLf + noJournalText();
    // "Nein" is the default: an Enter too many must not start a run.
    if (ui().askBeforeRun(question, [&] { return impactTable(ticked, in, s.kanzleiVonNr, &impact); }) != RunUi::Yes) {
        releaseRunLock(m_lock);
        return;
    }

    // The problems of this run, not of the runs before it in the same window.
    mlFehlerAnzahl = 0;
    ui().hourglass(true);
    changeoverContext().redimIdArrays();
    mbRunActive = true;
    moRunState->reset(withJournal, 0);
    moRunState->changed = [this] { ui().rowsMoved(); };
    moRunState->ensureLock = runLockCheck(m_write, withJournal);
    beginWork();
    if (withJournal) {
        m_runId = RunJournal(changeoverContext()).begin(runStart(s));
        moRunState->runId = m_runId;
    } else {
        m_write(3, StatementRunner::JournalProc, noJournalText());
    }
    m_stepsBegan = true;
    int step = 0;
    for (int index : ticked) {
        // "Abbrechen" takes effect between statements; the steps check it themselves too.
        if (moRunState->cancel)
            break;
        ui().progress(index, ++step, int(ticked.size()));
        ChangeoverSteps(changeoverContext()).runCategory(index, s.input());
    }
    const bool cancelled = moRunState->cancel;
    mbLastRunCancelled = cancelled;
    RunJournal journal(changeoverContext());
    if (withJournal && !cancelled)
        journal.setStepsDone(m_runId);
    // What has moved is synchronised, also after "Abbrechen". A portal that refuses the
    // clients leaves the run open in the journal, to be completed once the scheduler is back.
    ui().progress(-1, step, int(ticked.size()));
    m_syncBegan = true;
    const RunSync::Result sync =
        RunSync::run(changeoverContext(), withJournal ? &journal : nullptr, m_runId, s.kanzleiAuf);
    m_syncBegan = false;
    if (withJournal && sync.complete())
        journal.end(m_runId, cancelled ? RunJournalStatements::Cancelled : RunJournalStatements::Finished);
    // The check after the run, from the database and the journal; a run whose synchronisation is
    // still open is checked once it is complete, and a program asked to end does not wait for it.
    // A check that fails leaves the run as it is.
    std::optional<RunCheckResult> check;
    if (withJournal && m_runId > 0 && sync.complete() && !mbQuitAfterRun) {
        ui().progress(-2, step, int(ticked.size()));
        try {
            check = mCheckRun(m_runId);
        } catch (const VbError &e) {
            mWriteStopCause(m_write, QStringLiteral("Die Nachprüfung"), e.record());
            ++mlFehlerAnzahl;
        }
    }
    const QString missing = withJournal ? missingText(m_runId) : QString();
    moRunState->changed = nullptr;
    moRunState->ensureLock = nullptr;
    ui().rowsChanged();
    endWork();
    mbRunActive = false;
    releaseRunLock(m_lock);
    ui().hourglass(false);
    changeoverContext().eraseIdArrays();

    QString closing = !cancelled        ? QStringLiteral("Die Umstellung ist abgeschlossen. ")
                      : sync.complete() ? QStringLiteral("Die Umstellung wurde abgebrochen; was bis dahin "
                                                         "umgestellt war, ist synchronisiert. ")
                                        : QStringLiteral("Die Umstellung wurde abgebrochen. ");
    if (mlFehlerAnzahl != 0)
        closing += kCrLf + QStringLiteral("Es sind Probleme aufgetreten, die im Protokoll erfasst sind.");
    if (!missing.isEmpty())
        closing += kCrLf + missing;
    if (!sync.portalTold)
        closing += kCrLf + portalNotToldText(m_runId);
    if (check)
        closing += kCrLf + checkText(*check);
    closing += kCrLf + QStringLiteral("Möchten Sie das Protokoll anzeigen?");
    if (!mbQuitAfterRun && ui().show(closing, RunUi::Question, RunUi::Yes | RunUi::No) == RunUi::Yes)
        ui().showProtocol();
    // The program was asked to end during the run: it ends now.
    if (mbQuitAfterRun)
        ui().quit();
}

void ChangeoverRun::endAction()
{
    moRunState->changed = nullptr;
    moRunState->ensureLock = nullptr;
    releaseRunLock(m_lock);
}

std::optional<QStringList> ChangeoverRun::mCountLines(const QList<RunPart> &parts, const SelectionInput &in,
                                                      const QString &progressText,
                                                      const std::function<void()> &alsoCount)
{
    QStringList lines;
    const bool counted = mbCountAside(progressText, [&](const RunState &counting) {
        QList<int> categories;
        for (const RunPart &p : parts)
            if (!categories.contains(p.category))
                categories.append(p.category);
        for (int category : categories) {
            if (counting.cancel)
                break;
            QList<qint64> counts = RunCounts::count(changeoverContext(), category, in);
            // Of the customer master only what is left: one of its two statements may be through.
            for (int part = 1; part <= counts.size(); ++part)
                if (!parts.contains(RunPart{category, part}))
                    counts[part - 1] = 0;
            lines << RunCounts::line(category, ChangeoverCategories::caption(category), counts, in,
                                     RunCounts::hidden(changeoverContext(), category, in));
        }
        if (alsoCount && !counting.cancel)
            alsoCount();
    });
    if (!counted)
        return std::nullopt;
    return lines;
}

bool ChangeoverRun::mbCountAside(const QString &progressText, const std::function<void(const RunState &)> &count)
{
    // A state of its own, so that "Abbrechen" of the progress window stops the count only.
    RunState counting;
    mbRunActive = true;
    moAktiverLauf = &counting;
    const auto leave = [this] {
        endWork();
        moAktiverLauf = moRunState.get();
        mbRunActive = false;
    };
    try {
        beginWork(progressText);
        count(counting);
    } catch (...) {
        leave();
        throw;
    }
    leave();
    return !counting.cancel;
}

QString ChangeoverRun::portalNotToldText(qint32 runId)
{
    if (runId <= 0)
        return QStringLiteral("Das Online-Portal wurde über die umgestellten Mandanten nicht informiert (siehe "
                              "Protokoll); ohne Umstellungsjournal lässt sich das nicht nachholen.");
    return QStringLiteral("Das Online-Portal wurde über die umgestellten Mandanten nicht informiert (siehe Protokoll). "
                          "Die Umstellung Nr. %1 bleibt deshalb offen: sobald der Scheduler-Dienst erreichbar ist, "
                          "wird ihre Synchronisation beim Start des Programms oder vor der nächsten Umstellung zum "
                          "Abschluss angeboten.")
        .arg(runId);
}

QString ChangeoverRun::syncFailedText(qint32 runId)
{
    QString what = QStringLiteral("Das Online-Portal wurde nicht informiert, und die Servicevereinbarungen wurden "
                                  "nicht umgestellt.");
    try {
        if (const std::optional<RunInfo> run = RunJournal(changeoverContext()).run(runId);
            run && run->syncStand >= RunJournalStatements::SyncPortal)
            what =
                QStringLiteral("Das Online-Portal ist informiert, die Servicevereinbarungen wurden nicht umgestellt.");
    } catch (...) {
        // The journal cannot be read either: the general text stands.
    }
    return QStringLiteral("Die Synchronisation der Umstellung Nr. %1 ist nicht vollständig. ").arg(runId) + what + kCrLf
           + QStringLiteral("Die Umstellung bleibt offen und wird beim Start des Programms oder vor der nächsten "
                            "Umstellung zum Abschluss angeboten.");
}

QString ChangeoverRun::noJournalText()
{
    return QStringLiteral("Ohne Umstellungsjournal (Einstellung OhneJournal): diese Umstellung kann nach einem Abbruch "
                          "nicht abgeschlossen und später nicht rückgängig gemacht werden.");
}

bool ChangeoverRun::mbRunJournalReady(bool &withJournal)
{
    return vbProc(__func__, m_className, OnError::ReRaise, [&] {
        withJournal = true;
        if (RunJournal(changeoverContext()).tablesExist())
            return true;
        if (journalSwitchedOff()) {
            withJournal = false;
            return true;
        }
        mbJournalRefused = true;
        ui().show(RunJournal::tablesMissingText(), RunUi::Warning, RunUi::Ok);
        return false;
    });
}

bool ChangeoverRun::mbAcquireRunLock(RunLock &lock, bool withJournal)
{
    return vbProc(__func__, m_className, OnError::ReRaise, [&] {
        m_write(1, kLockProc, lock.acquireStatement());
        if (lock.tryAcquire()) {
            moHeldLock = &lock;
            return true;
        }
        mbLockRefused = true;
        // Who holds it, as the journal says; the refusal stands without it too.
        std::optional<RunInfo> holder;
        if (withJournal) {
            try {
                const QList<RunInfo> running = RunJournal(changeoverContext()).interrupted();
                if (!running.isEmpty())
                    holder = running.first();
            } catch (...) {
            }
        }
        const QString text = RunJournal::lockRefusalText(holder);
        m_write(2, kLockProc, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
        ui().show(text, RunUi::Warning, RunUi::Ok);
        return false;
    });
}

void ChangeoverRun::releaseRunLock(std::unique_ptr<RunLock> &lock)
{
    if (!lock)
        return;
    if (moHeldLock == lock.get())
        moHeldLock = nullptr;
    if (lock->held()) {
        try {
            m_write(1, kLockProc, lock->releaseStatement());
        } catch (...) {
            // The lock goes with its session in any case.
        }
    }
    lock->release();
    lock.reset();
}

std::function<void()> ChangeoverRun::runLockCheck(ProtocolWriter write, bool stopWhenLost)
{
    return [this, write = std::move(write), stopWhenLost] {
        RunLock *lock = moHeldLock;
        if (!lock)
            return;
        write(1, kLockProc, lock->checkStatement());
        if (lock->stillHeld())
            return;
        write(2, kLockProc,
              QStringLiteral("Die Umstellungssperre ist mit der Verbindung zum Datenbankserver verloren gegangen; sie "
                             "wird neu angefordert."));
        write(1, kLockProc, lock->acquireStatement());
        if (lock->tryAcquire())
            return;
        const QString text = QStringLiteral("Die Umstellungssperre hält inzwischen ein anderes Programm.");
        if (!stopWhenLost) {
            write(2, kLockProc,
                  text
                      + QStringLiteral(" Die Umstellung ohne Umstellungsjournal wird trotzdem zu Ende "
                                       "geführt."));
            return;
        }
        write(2, kLockProc, text + QStringLiteral(" Die Umstellung wird angehalten."));
        throw VbError(ErrNo::RunLockLost,
                      text
                          + QStringLiteral(" Die Umstellung wurde angehalten; was bis dahin umgestellt ist, steht im "
                                           "Umstellungsjournal und wird beim nächsten Start zum Abschluss angeboten."));
    };
}

QString ChangeoverRun::missingText(qint32 runId)
{
    RunJournal journal(changeoverContext());
    const std::optional<RunInfo> run = journal.run(runId);
    if (!run)
        return {};
    const QList<StepRecord> records = journal.stepRecords();
    if (!RunSteps::known(*run, records))
        return {};
    QList<CategoryOutcome> missing;
    for (const CategoryOutcome &o : RunSteps::outcomes(*run, records))
        if (o.outcome != CategoryOutcome::Done)
            missing.append(o);
    if (missing.isEmpty())
        return {};
    return QStringLiteral("Nicht umgestellt:") + kCrLf + RunSteps::outcomeLines(missing).join(kCrLf) + kCrLf
           + QStringLiteral("Mit „Fehlgeschlagene Schritte wiederholen …“ unter „Umstellungen …“ lässt sich das für "
                            "dieselbe Auswahl nachholen.");
}

void ChangeoverRun::mWriteStopCause(const ProtocolWriter &write, const QString &what, const ErrorRecord &error)
{
    const QString text = what + QStringLiteral(" wurde wegen eines Fehlers angehalten: Fehler: ")
                         + QString::number(error.number) + QLatin1Char(' ') + error.description;
    try {
        write(2, QStringLiteral("Abbruch"), text);
        return;
    } catch (const std::exception &) {
    }
    // The protocol cannot take it (the same full disk, say): whoever started the program sees it.
    QTextStream(stderr) << text << Qt::endl;
}
