// Runs the program's window without a screen: starts it on a suite home, chooses offices,
// clients, boxes, options and year as given, answers every question with Yes, runs one
// preview or the changeover, and prints the path of the run's protocol.
//
//   VK_PASSWORT=... vk_headless --suite-home=DIR --benutzer=demo --von=1 --auf=2
//       [--mandanten=10101,10105] [--papierkorb] [--mandant-bis] [--kategorien=0,1,2,3,4,5,6]
//       [--inkl-beendete-vp] [--inkl-beendete-sa] [--inkl-ohne-berechnung] [--inkl-nie-fakturiert]
//       [--jahr=2000] (--vorschau=N [--sortieren=SPALTE[:ab]] [--zeitlimit=SEKUNDEN] | --umstellung)
//       [--protokoll-csv=DATEI]
//   vk_headless --suite-home=DIR --benutzer=demo (--umstellungen | --rueckgaengig=NR | --wiederholen=NR
//       | --abschliessen [--nur-synchronisieren])
//
//   --umstellungen   lists the changeovers of the run journal (tab-separated, newest first, with
//                    the categories whose steps did not go through)
//   --rueckgaengig   undoes the changeover with that number (as "Umstellungen …" does)
//   --wiederholen    repeats the steps of the changeover with that number that did not go
//                    through, as a changeover of its own ("Fehlgeschlagene Schritte wiederholen …")
//   --abschliessen   finishes interrupted changeovers (the window offers it at start-up; the
//                    driver does only with this option; a changeover, an undo or a repetition
//                    offers it first): moves the rest of each for its own choice, then
//                    synchronises everything
//   --nur-synchronisieren  wherever an interrupted changeover is finished: only synchronise what it
//                    moved, without its rest (the changeover is then "abgebrochen")
//
// The password comes from the environment (VK_PASSWORT) or, when that is empty, from the first
// line of the standard input; never from the command line, where other users could read it.
// A preview reports on stderr what the grid says: its caption and its line (rows counted on the
// server, sorted by which column). --sortieren sorts the preview on the server by a column
// (counted from 1; ":ab" descending); --zeitlimit stops a preview whose first rows are not there
// after that many seconds. --protokoll-csv writes the run's protocol as the viewer exports it.
// A second instance on the same suite home says so on stderr and goes on.
// Exit code: 0 done; 1 wrong call or the program did not start; 3 the run recorded problems or
// ended in a problem report; 4 refused because another run holds the database's run lock; 5 the
// run was stopped (SIGTERM, SIGINT) and synchronised what had moved; 6 refused because the run
// journal's tables are missing (and OhneJournal is not set); 7 the preview was stopped by the
// time limit. Also 1 when the scheduler service is not there (at start-up, or before the question of
// a changeover, a repetition or an undo: the portal would refuse the synchronisation), and for a
// --wiederholen with nothing to repeat. With --abschliessen and --wiederholen 3 also when the
// portal refused the clients (the changeover stays open for a later --abschliessen).
//
// Every question is answered with Yes, also the offer to finish an interrupted run (with its rest,
// unless --nur-synchronisieren) before a changeover, a repetition or an undo.
#include "app/RunningInstance.h"
#include "app/TerminationRequests.h"
#include "app/frmKanzleiumstellung.h"
#include "changeover/RunJournalStatements.h"
#include "db/QueryStream.h"
#include "suite/AEProtokollClass.h"
#include "suite/ProtocolExport.h"
#include "suite/SelectionSource.h"
#include "suite/SuiteHome.h"
#include "widgets/BSErrorClass.h"
#include "widgets/BrowserModel.h"
#include "widgets/LoginInterop.h"
#include "widgets/MessageBoxService.h"
#include "widgets/WidgetComponents.h"
#include "widgets/ctlBrowser.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

namespace {

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

bool parseInts(const QString &text, QList<qint32> &out)
{
    out.clear();
    if (text.isEmpty())
        return true;
    for (const QString &part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const qint32 v = part.trimmed().toInt(&ok);
        if (!ok)
            return false;
        out.append(v);
    }
    return true;
}

int fail(const QString &text)
{
    err() << text << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VemoKanzleiumstellung"));

    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Führt die Kanzleiumstellung ohne Bildschirm aus (Passwort in VK_PASSWORT)."));
    p.addHelpOption();
    const QCommandLineOption home(QStringLiteral("suite-home"), QStringLiteral("Suite-Verzeichnis"),
                                  QStringLiteral("DIR"));
    const QCommandLineOption user(QStringLiteral("benutzer"), QStringLiteral("Anmeldename"), QStringLiteral("NAME"));
    const QCommandLineOption von(QStringLiteral("von"), QStringLiteral("Nr. der Quell-Kanzlei"), QStringLiteral("NR"));
    const QCommandLineOption auf(QStringLiteral("auf"), QStringLiteral("Nr. der Ziel-Kanzlei"), QStringLiteral("NR"));
    const QCommandLineOption mandanten(QStringLiteral("mandanten"),
                                       QStringLiteral("Mandanten-Nrn., durch Komma getrennt"), QStringLiteral("NRN"));
    const QCommandLineOption papierkorb(QStringLiteral("papierkorb"),
                                        QStringLiteral("Mandanten im Papierkorb einbeziehen"));
    const QCommandLineOption mandantBis(QStringLiteral("mandant-bis"),
                                        QStringLiteral("Mandanten mit Ende-Datum einbeziehen"));
    const QCommandLineOption kategorien(QStringLiteral("kategorien"), QStringLiteral("anzukreuzende Kategorien 0-6"),
                                        QStringLiteral("LISTE"));
    const QCommandLineOption vp(QStringLiteral("inkl-beendete-vp"),
                                QStringLiteral("inkl. beendeter Vorschuss-Pauschalen"));
    const QCommandLineOption sa(QStringLiteral("inkl-beendete-sa"), QStringLiteral("inkl. beendeter Serienaufträge"));
    const QCommandLineOption ohne(QStringLiteral("inkl-ohne-berechnung"), QStringLiteral("inkl. ohne Berechnung"));
    const QCommandLineOption nie(QStringLiteral("inkl-nie-fakturiert"), QStringLiteral("inkl. nie fakturiert"));
    const QCommandLineOption jahr(QStringLiteral("jahr"), QStringLiteral("Ab Auftragsjahr"), QStringLiteral("JAHR"));
    const QCommandLineOption vorschau(QStringLiteral("vorschau"), QStringLiteral("Vorschau der Kategorie 0-6 zeigen"),
                                      QStringLiteral("N"));
    const QCommandLineOption umstellung(QStringLiteral("umstellung"), QStringLiteral("die Umstellung ausführen"));
    const QCommandLineOption umstellungen(QStringLiteral("umstellungen"),
                                          QStringLiteral("die Umstellungen des Umstellungsjournals auflisten"));
    const QCommandLineOption rueckgaengig(QStringLiteral("rueckgaengig"),
                                          QStringLiteral("die Umstellung mit dieser Nr. rückgängig machen"),
                                          QStringLiteral("NR"));
    const QCommandLineOption abschliessen(QStringLiteral("abschliessen"),
                                          QStringLiteral("unterbrochene Umstellungen abschließen (den Rest umstellen, "
                                                         "dann alles synchronisieren)"));
    const QCommandLineOption nurSync(QStringLiteral("nur-synchronisieren"),
                                     QStringLiteral("beim Abschließen nur synchronisieren, den Rest nicht umstellen "
                                                    "(die Umstellung gilt dann als abgebrochen)"));
    const QCommandLineOption wiederholen(QStringLiteral("wiederholen"),
                                         QStringLiteral("die nicht durchgeführten Schritte der Umstellung mit dieser "
                                                        "Nr. als eigene Umstellung wiederholen"),
                                         QStringLiteral("NR"));
    const QCommandLineOption sortieren(QStringLiteral("sortieren"),
                                       QStringLiteral("Vorschau auf dem Server nach Spalte N (ab 1) sortieren, "
                                                      "mit \":ab\" absteigend"),
                                       QStringLiteral("SPALTE"));
    const QCommandLineOption zeitlimit(QStringLiteral("zeitlimit"),
                                       QStringLiteral("Vorschau anhalten, wenn ihre ersten Zeilen nach so vielen "
                                                      "Sekunden nicht da sind"),
                                       QStringLiteral("SEKUNDEN"));
    const QCommandLineOption protokollCsv(QStringLiteral("protokoll-csv"),
                                          QStringLiteral("das Protokoll dieses Laufs als CSV-Datei schreiben"),
                                          QStringLiteral("DATEI"));
    p.addOptions({home,         user,         von,       auf,       mandanten,    papierkorb, mandantBis, kategorien,
                  vp,           sa,           ohne,      nie,       jahr,         vorschau,   umstellung, umstellungen,
                  rueckgaengig, abschliessen, sortieren, zeitlimit, protokollCsv, nurSync,    wiederholen});
    p.process(app);

    if (int(p.isSet(vorschau)) + int(p.isSet(umstellung)) + int(p.isSet(umstellungen)) + int(p.isSet(rueckgaengig))
            + int(p.isSet(abschliessen)) + int(p.isSet(wiederholen))
        != 1)
        return fail(QStringLiteral("Bitte genau eine Aktion angeben: --vorschau=N, --umstellung, --umstellungen, "
                                   "--rueckgaengig=NR, --wiederholen=NR oder --abschliessen."));
    qint32 undoId = 0;
    if (p.isSet(rueckgaengig)) {
        bool idOk = false;
        undoId = p.value(rueckgaengig).toInt(&idOk);
        if (!idOk || undoId < 1)
            return fail(QStringLiteral("--rueckgaengig erwartet die Nr. einer Umstellung."));
    }
    qint32 repeatId = 0;
    if (p.isSet(wiederholen)) {
        bool idOk = false;
        repeatId = p.value(wiederholen).toInt(&idOk);
        if (!idOk || repeatId < 1)
            return fail(QStringLiteral("--wiederholen erwartet die Nr. einer Umstellung."));
    }
    if (p.isSet(nurSync) && (p.isSet(vorschau) || p.isSet(umstellungen)))
        return fail(QStringLiteral("--nur-synchronisieren gilt, wo unterbrochene Umstellungen abgeschlossen werden "
                                   "(--abschliessen, --umstellung, --rueckgaengig, --wiederholen)."));
    QList<qint32> categories, clientNrs;
    if (!parseInts(p.value(kategorien), categories) || !parseInts(p.value(mandanten), clientNrs))
        return fail(QStringLiteral("--kategorien und --mandanten erwarten Zahlen, durch Komma getrennt."));
    for (qint32 c : categories)
        if (c < 0 || c >= frmKanzleiumstellung::CategoryCount)
            return fail(QStringLiteral("Unbekannte Kategorie %1 (0 bis 6).").arg(c));
    if (p.isSet(umstellung) && categories.isEmpty())
        return fail(QStringLiteral("--umstellung braucht mindestens eine Kategorie (--kategorien=0,…,6)."));
    bool ok = true;
    const qint32 preview = p.isSet(vorschau) ? p.value(vorschau).toInt(&ok) : -1;
    if (!ok || (p.isSet(vorschau) && (preview < 0 || preview >= frmKanzleiumstellung::CategoryCount)))
        return fail(QStringLiteral("--vorschau erwartet eine Kategorie von 0 bis 6."));

    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    if (p.isSet(sortieren)) {
        const QString v = p.value(sortieren);
        sortColumn = v.section(QLatin1Char(':'), 0, 0).toInt(&ok) - 1;
        const QString dir = v.section(QLatin1Char(':'), 1);
        if (!ok || sortColumn < 0 || !(dir.isEmpty() || dir == QLatin1String("ab") || dir == QLatin1String("auf")))
            return fail(QStringLiteral("--sortieren erwartet eine Spaltennummer ab 1, wahlweise mit \":ab\"."));
        if (dir == QLatin1String("ab"))
            sortOrder = Qt::DescendingOrder;
    }
    double timeLimit = 0;
    if (p.isSet(zeitlimit) && ((timeLimit = p.value(zeitlimit).toDouble(&ok)), !ok || timeLimit <= 0))
        return fail(QStringLiteral("--zeitlimit erwartet Sekunden."));
    if ((p.isSet(sortieren) || p.isSet(zeitlimit)) && preview < 0)
        return fail(QStringLiteral("--sortieren und --zeitlimit gelten für eine Vorschau (--vorschau=N)."));

    SuiteHome::fromArguments(QApplication::arguments());
    registerWidgetComponents();
    // A second instance on the same suite home says so, as the window does.
    RunningInstance instance(SuiteHome::current().root());
    const bool firstInstance = instance.acquire();
    QString password = qEnvironmentVariable("VK_PASSWORT");
    if (password.isEmpty()) {
        QTextStream in(stdin);
        password = in.readLine();
    }
    const QString userName = p.value(user);
    LoginInterop::setCredentialsProvider([&, asked = false](LoginCredentials &c, const QString &message) mutable {
        if (asked) { // a second question means the first answer was refused
            err() << message << Qt::endl;
            return false;
        }
        asked = true;
        c.user = userName;
        c.password = password;
        return true;
    });
    MessageBoxService::setTestMode(true);
    MessageBoxService::setAnswerWhenNoneQueued(MessageBoxService::Yes);

    int rc = 0;
    {
        frmKanzleiumstellung w;
        TerminationRequests::install(&w);
        w.setOfferInterruptedRunsAtStart(false);
        w.setOnlySynchroniseInterruptedRuns(p.isSet(nurSync));
        const qsizetype startBoxes = MessageBoxService::shown().size();
        w.Form_Load();
        password.fill(QLatin1Char(' '));
        if (w.isUnloaded())
            rc = fail(QStringLiteral("Das Programm ist nicht gestartet (Anmeldung oder Start fehlgeschlagen)."));
        if (rc == 0 && !firstInstance) {
            if (const auto running = instance.other())
                err() << "Hinweis: "
                      << RunningInstance::noticeText(*running).replace(QStringLiteral("\r\n\r\n"), QStringLiteral(" "))
                      << Qt::endl;
        }
        if (rc == 0 && p.isSet(von) && !w.ctlKanzleiVon->selectNr(p.value(von).toInt()))
            rc = fail(QStringLiteral("Keine Kanzlei mit der Nr. ") + p.value(von));
        if (rc == 0 && p.isSet(auf) && !w.ctlKanzleiAuf->selectNr(p.value(auf).toInt()))
            rc = fail(QStringLiteral("Keine Kanzlei mit der Nr. ") + p.value(auf));
        if (rc == 0 && !clientNrs.isEmpty()) {
            QList<SelectionEntry> chosen;
            const QList<SelectionEntry> all = DbSelectionSource().load(w.ctlMandant->flags());
            for (qint32 nr : clientNrs) {
                const auto it =
                    std::find_if(all.begin(), all.end(), [nr](const SelectionEntry &e) { return e.nr == nr; });
                if (it == all.end()) {
                    rc = fail(QStringLiteral("Kein Mandant mit der Nr. %1").arg(nr));
                    break;
                }
                chosen.append(*it);
            }
            if (rc == 0)
                w.ctlMandant->selectEntries(chosen);
        }
        if (rc == 0) {
            w.chkPapierkorb->setChecked(p.isSet(papierkorb));
            w.chkMandantBis->setChecked(p.isSet(mandantBis));
            w.chkInklbeendVP->setChecked(p.isSet(vp));
            w.chkInklBeendSA->setChecked(p.isSet(sa));
            w.chkInklOhneBerechnung->setChecked(p.isSet(ohne));
            w.chkInklNieFakturiert->setChecked(p.isSet(nie));
            if (p.isSet(jahr))
                w.ctlNumPickerAufJahr->setValue(p.value(jahr).toInt());
            for (int i = 0; i < frmKanzleiumstellung::CategoryCount; ++i)
                w.chkSelection[i]->setChecked(categories.contains(i));

            const qsizetype boxesBefore = startBoxes;
            if (p.isSet(umstellungen)) {
                QTextStream out(stdout);
                out << "Nr\tGestartet\tBenutzer\tRechner\tvon\tauf\tMandanten\tAufträge\tDaueraufträge\tZustand\t"
                       "Nicht umgestellt\tWiederholung zu\n";
                for (const RunInfo &r : w.journalRuns())
                    out << r.id << '\t' << r.beginn.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                        << '\t' << r.benutzer << '\t' << r.rechner << '\t' << r.kanzleiVonText << '\t'
                        << r.kanzleiAufText << '\t' << r.mandanten << '\t' << r.auftraege << '\t' << r.dauerauftraege
                        << '\t' << r.stateText() << '\t' << r.nichtUmgestellt << '\t'
                        << (r.bezugLaufId > 0 ? QString::number(r.bezugLaufId) : QString()) << '\n';
            } else if (undoId > 0 || repeatId > 0) {
                // An undo that did not go to its end had problems; a repetition that did not even
                // start found nothing to repeat (or no such changeover).
                const bool done = undoId > 0 ? w.mUndoRun(undoId) : w.mRepeatRun(repeatId);
                if (!done)
                    rc = w.lastRunRefusedByLock()         ? 4
                         : w.lastRunRefusedForJournal()   ? 6
                         : w.lastRunRefusedForScheduler() ? 1
                         : w.lastRunCancelled()           ? 5
                         : undoId > 0                     ? 3
                                                          : 1;
                else if (repeatId > 0 && w.lastOperationHadProblems())
                    rc = 3;
            } else if (p.isSet(abschliessen)) {
                switch (w.mCheckInterruptedRuns()) {
                case frmKanzleiumstellung::RunCheck::Done:
                    rc = w.lastRunCancelled() ? 5 : w.lastOperationHadProblems() ? 3 : 0;
                    break;
                case frmKanzleiumstellung::RunCheck::Locked: rc = 4; break;
                case frmKanzleiumstellung::RunCheck::JournalMissing: rc = 6; break;
                case frmKanzleiumstellung::RunCheck::SchedulerMissing:
                    rc = fail(QStringLiteral("Abschließen nicht möglich: der Scheduler-Dienst ist nicht erreichbar."));
                    break;
                case frmKanzleiumstellung::RunCheck::Failed: rc = 3; break;
                }
            } else if (preview >= 0) {
                if (timeLimit > 0)
                    QTimer::singleShot(static_cast<int>(timeLimit * 1000), w.ctlBrowser,
                                       [&w] { w.ctlBrowser->stopLoading(); });
                w.cmdShowData[preview]->click();
                if (sortColumn >= 0 && w.ctlBrowser->CurrentRecord()) {
                    if (sortColumn >= w.ctlBrowser->model()->columnCount())
                        rc = fail(QStringLiteral("Die Vorschau hat keine Spalte %1.").arg(sortColumn + 1));
                    else
                        w.ctlBrowser->sortOnServer(sortColumn, sortOrder);
                }
                // The count comes beside the rows; it is waited for here, as a user would look.
                QElapsedTimer t;
                t.start();
                while (w.ctlBrowser->isCounting() && t.elapsed() < 600000)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
                err() << "Vorschau: " << w.ctlBrowser->captionText() << Qt::endl;
                err() << "Zeilen: " << w.ctlBrowser->statusText() << Qt::endl;
                if (w.ctlBrowser->wasStopped() && rc == 0)
                    rc = 7;
            } else {
                // A user cannot tick a disabled box: after a failed scheduler check the run stays
                // blocked here as it does in the window.
                if (w.chkDatensicherung->isEnabled())
                    w.chkDatensicherung->setChecked(true);
                if (!w.chkDatensicherung->isEnabled() || !w.cmdFertig->isEnabled()) {
                    rc = fail(QStringLiteral("\"Ausführen\" ist gesperrt (Scheduler-Dienst nicht erreichbar?)."));
                } else {
                    w.cmdFertig->click();
                    if (w.lastRunRefusedByLock())
                        rc = 4;
                    else if (w.lastRunRefusedForJournal())
                        rc = 6;
                    else if (w.lastRunRefusedForScheduler())
                        rc = fail(
                            QStringLiteral("Umstellung nicht möglich: der Scheduler-Dienst ist nicht erreichbar."));
                    else if (w.lastRunCancelled())
                        rc = 5;
                    else if (w.mlFehlerAnzahl != 0)
                        rc = 3;
                }
            }
            for (qsizetype i = boxesBefore; i < MessageBoxService::shown().size(); ++i)
                err() << "Meldung: "
                      << QString(MessageBoxService::shown().at(i).text)
                             .replace(QStringLiteral("\r\n"), QStringLiteral(" / "))
                      << Qt::endl;
        }
        for (const auto &r : BSErrorClass::reports()) {
            err() << "Problembericht: " << r.number << ' ' << r.description << Qt::endl;
            if (rc == 0)
                rc = 3;
        }
        if (auto *protocol = dynamic_cast<AEProtokollClass *>(w.moProtokoll.get())) {
            if (firstInstance)
                instance.record(w.mlMitId, protocol->filePath());
            if (p.isSet(protokollCsv)) {
                QSaveFile f(p.value(protokollCsv));
                if (!f.open(QIODevice::WriteOnly)
                    || f.write(ProtocolExport::csv(ProtocolExport::header(),
                                                   ProtocolExport::rowsOfFile(protocol->filePath())))
                           < 0
                    || !f.commit())
                    rc = fail(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                                  .arg(p.value(protokollCsv), f.errorString()));
            }
            QTextStream(stdout) << protocol->filePath() << Qt::endl;
        }
        if (!w.isUnloaded())
            w.cmdCancel_Click();
    }
    // The windows still open (the protocol viewer that "Yes" opened) close, and what was closed
    // with deleteLater goes, before the program ends.
    QApplication::closeAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QueryStream::waitForRetired(10000);
    return rc;
}
