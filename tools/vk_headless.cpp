// Runs the program without its window and without a screen: starts it on a suite home (the same
// start-up and protocol as the window), takes offices, clients, categories, options and year as
// given, answers every question with Yes, runs one preview (in a grid that is never shown) or the
// changeover, and prints the path of the run's protocol.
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
// line of the standard input; never from the command line, where other users could read it. The
// login is answered once.
// A preview reports on stderr what the grid says: its caption and its line (rows counted on the
// server, sorted by which column). --sortieren sorts the preview on the server by a column
// (counted from 1; ":ab" descending); --zeitlimit stops a preview whose first rows are not there
// after that many seconds. --protokoll-csv writes the run's protocol as the viewer exports it.
// A second instance on the same suite home says so on stderr and goes on.
// Every number option is checked as the window's field checks it, before the program starts.
// The exit codes are the table kExitCodes below (also in --help and docs/headless.md).
//
// Every question is answered with Yes, also the offer to finish an interrupted run (with its rest,
// unless --nur-synchronisieren) before a changeover, a repetition or an undo.
#include "app/ProgramSession.h"
#include "app/RunningInstance.h"
#include "app/TerminationRequests.h"
#include "changeover/ChangeoverCategories.h"
#include "changeover/RunJournalStatements.h"
#include "changeover/RunUi.h"
#include "db/QueryStream.h"
#include "errors/BSErrorHandling.h"
#include "errors/ProcessEnd.h"
#include "errors/VbProc.h"
#include "grid/BrowserModel.h"
#include "suite/AEProtokollClass.h"
#include "suite/ProtocolExport.h"
#include "suite/SelectionSource.h"
#include "suite/SuiteSettings.h"
#include "widgets/BSErrorClass.h"
#include "widgets/LoginInterop.h"
#include "widgets/MessageBoxService.h"
#include "widgets/WidgetComponents.h"
#include "widgets/ctlBrowser.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <optional>

namespace {

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// The exit codes, as --help and docs/headless.md list them.
enum Exit {
    Done = 0,
    NotStarted = 1,
    WrongCall = 2,
    Problems = 3,
    Locked = 4,
    Stopped = 5,
    NoJournal = 6,
    PreviewStopped = 7,
    CsvNotWritten = 8
};
struct ExitCode {
    int code;
    const char *text;
};
constexpr ExitCode kExitCodes[] = {
    {Done, "erledigt"},
    {NotStarted, "das Programm ist nicht gestartet (Anmeldung, Einstellungen, Datenbank) oder die Aktion ist gesperrt "
                 "(Scheduler-Dienst nicht erreichbar, beim Start oder vor der Frage einer Umstellung, Wiederholung "
                 "oder eines Rückgängigmachens)"},
    {WrongCall,
     "falscher Aufruf: unbekannte Option, ungültige Zahl, keine oder mehrere Aktionen, eine Auswahl, die das "
     "Fenster ablehnt (Kanzleien fehlen oder sind gleich, unbekannte Kanzlei, unbekannter Mandant, "
     "unbekannte Umstellung, eine Umstellung ohne Schritte zum Wiederholen, eine Umstellung, die sich nicht "
     "nachprüfen lässt: rückgängig gemacht, noch offen, keine Umstellung)"},
    {Problems, "Probleme im Protokoll oder ein Problembericht; die Nachprüfung (--pruefen) hat Abweichungen "
               "gefunden; ein Rückgängigmachen hat Zeilen stehen lassen oder die "
               "Umstellung war schon rückgängig gemacht oder hatte nichts umgestellt; das Online-Portal hat die "
               "Mandanten nicht angenommen (die Umstellung bleibt offen für --abschliessen); die Daten einer Vorschau "
               "waren länger als die Sperrwartezeit gesperrt"},
    {Locked, "abgelehnt: ein anderer Lauf hält die Umstellungssperre der Datenbank"},
    {Stopped, "angehalten (SIGTERM, SIGINT); was bis dahin umgestellt war, ist synchronisiert"},
    {NoJournal, "abgelehnt: die Tabellen des Umstellungsjournals fehlen"},
    {PreviewStopped, "die Vorschau wurde vom Zeitlimit angehalten"},
    {CsvNotWritten, "sonst erledigt, aber die CSV-Datei des Protokolls (--protokoll-csv) konnte nicht geschrieben "
                    "werden"},
};

int fail(const QString &text, int code)
{
    err() << text << Qt::endl;
    return code;
}

// A whole number as the window's number fields take it: digits only (no sign, no blank), in
// [min, max].
std::optional<qint32> wholeNumber(const QString &text, qint32 min, qint32 max)
{
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,9}")));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const qint32 v = text.toInt();
    if (v < min || v > max)
        return std::nullopt;
    return v;
}

// Numbers separated by commas, at least one.
std::optional<QList<qint32>> numberList(const QString &text, qint32 min, qint32 max)
{
    QList<qint32> out;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const std::optional<qint32> v = wholeNumber(part, min, max);
        if (!v)
            return std::nullopt;
        out.append(*v);
    }
    return out;
}

// A field of the tab-separated list of runs: nothing in it may add a column or a line, or turn
// the text around (the characters that change the direction of the text are shown as codes).
QString listField(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        const bool directional =
            u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
        if (u == u'\\')
            out += QStringLiteral("\\\\");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (directional || ch.category() == QChar::Other_Control || ch.category() == QChar::Separator_Line
                 || ch.category() == QChar::Separator_Paragraph)
            out += QStringLiteral("\\u") + QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0'));
        else
            out += ch;
    }
    return out;
}

// The program without a window: its questions are answered by the message-box service (Yes to
// each, as the driver promises), its boxes are printed at the end, its progress is not shown; a
// statement that waits for rows another program holds locked is said on stderr.
class HeadlessProgram final : public ProgramSession, public RunUi {
public:
    HeadlessProgram() : ProgramSession(QStringLiteral("frmKanzleiumstellung"))
    {
        moRun->setUi(this);
        m_grid.setStatementLogger(
            [this](const QString &purpose, const QString &sql) { return mbGridLogStatement(purpose, sql); });
        QObject::connect(&m_lockWaitCheck, &QTimer::timeout, &m_grid, [this] { checkLockWait(); });
        m_lockWaitCheck.setInterval(ctlBrowser::LockCheckMs);
    }
    ~HeadlessProgram() override { moRun->setUi(nullptr); }

    ctlBrowser &previewGrid() { return m_grid; }
    bool notStarted() const { return m_notStarted; }
    void end()
    {
        if (!m_ended)
            releaseComponents();
        m_ended = true;
    }

    // ---- ProgramSession ----
    bool isEnded() const override { return m_ended; }
    void endProgram() override { end(); }

    // ---- RunUi ----
    Button show(const QString &text, Icon icon, Buttons buttons, Button defaultButton) override
    {
        return static_cast<Button>(MessageBoxService::show(
            nullptr, text, QStringLiteral("Vemo Kanzleiumstellung"), static_cast<MessageBoxService::Icon>(icon),
            MessageBoxService::Buttons::fromInt(buttons), static_cast<MessageBoxService::Button>(defaultButton)));
    }
    void beginProgress(const QString &) override
    {
        m_waitSaid = false;
        m_lockWaitCheck.start();
    }
    void progress(int, int, int) override { m_waitSaid = false; }
    void rowsMoved() override {}
    void endProgress() override
    {
        m_lockWaitCheck.stop();
        endLockWaitChecks();
    }
    void hourglass(bool) override {}
    void rowsChanged() override {}
    bool schedulerAvailable() override { return mbCheckSchedulerBeforeRun(); }
    void showProtocol() override
    {
        if (!moProtokoll)
            throw VbError(ErrNo::ObjectMissing, QStringLiteral("Objektvariable nicht festgelegt (moProtokoll)"));
        moProtokoll->ShowProtocol(QStringLiteral("VemoKanzleiumstellung"),
                                  QStringLiteral("Protokoll VemoKanzleiumstellung"));
    }
    void quit() override { end(); }

protected:
    ctlBrowser *grid() override { return &m_grid; }
    void endWithoutWindow() override
    {
        m_notStarted = true;
        end();
    }

private:
    void checkLockWait()
    {
        if (!runWaitsForLock()) {
            m_waitSaid = false;
            return;
        }
        if (!m_waitSaid)
            err() << "Hinweis: Die Daten sind von einem anderen Programm gesperrt; es wird gewartet …" << Qt::endl;
        m_waitSaid = true;
    }

    ctlBrowser m_grid;
    QTimer m_lockWaitCheck;
    bool m_waitSaid = false;
    bool m_notStarted = false;
    bool m_ended = false;
};

// The entry of a list with this number.
std::optional<SelectionEntry> entryWithNr(const QList<SelectionEntry> &list, qint32 nr)
{
    const auto it = std::find_if(list.begin(), list.end(), [nr](const SelectionEntry &e) { return e.nr == nr; });
    if (it == list.end())
        return std::nullopt;
    return *it;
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
    const QCommandLineOption help = p.addHelpOption();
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
    const QCommandLineOption auswirkung(QStringLiteral("auswirkung"),
                                        QStringLiteral("zeigen, was eine Umstellung mit dieser Auswahl bei der "
                                                       "Quell-Kanzlei ließe, und warum (es wird nichts umgestellt)"));
    const QCommandLineOption pruefen(QStringLiteral("pruefen"),
                                     QStringLiteral("die Umstellung mit dieser Nr. nachprüfen"), QStringLiteral("NR"));
    const QCommandLineOption protokollCsv(QStringLiteral("protokoll-csv"),
                                          QStringLiteral("das Protokoll dieses Laufs als CSV-Datei schreiben"),
                                          QStringLiteral("DATEI"));
    p.addOptions({home,         user,         von,       auf,       mandanten,    papierkorb, mandantBis, kategorien,
                  vp,           sa,           ohne,      nie,       jahr,         vorschau,   umstellung, umstellungen,
                  rueckgaengig, abschliessen, sortieren, zeitlimit, protokollCsv, nurSync,    wiederholen,
                  auswirkung,   pruefen});
    // Parsed here rather than by process(), which ends a wrong call with its own exit code and an
    // English text.
    if (!p.parse(QApplication::arguments())) {
        if (!p.unknownOptionNames().isEmpty())
            return fail(QStringLiteral("Unbekannte Option: --") + p.unknownOptionNames().join(QStringLiteral(", --"))
                            + QStringLiteral(" (vk_headless --help zeigt die Optionen)."),
                        WrongCall);
        static const QRegularExpression named(QStringLiteral("'([^']*)'"));
        const QString option = named.match(p.errorText()).captured(1);
        return fail(p.errorText().startsWith(QLatin1String("Missing"))
                        ? QStringLiteral("Die Option %1 braucht einen Wert (--%2=…).").arg(option, option.mid(2))
                        : QStringLiteral("Die Option %1 nimmt keinen Wert.").arg(option),
                    WrongCall);
    }
    if (p.isSet(help)) {
        QTextStream out(stdout);
        out << p.helpText() << "\nRückgabewerte:\n";
        for (const ExitCode &e : kExitCodes)
            out << "  " << e.code << "  " << QString::fromUtf8(e.text) << '\n';
        return Done;
    }
    for (const QCommandLineOption *o : {&home, &user, &von, &auf, &mandanten, &kategorien, &jahr, &vorschau,
                                        &rueckgaengig, &wiederholen, &sortieren, &zeitlimit, &protokollCsv, &pruefen})
        if (p.values(*o).size() > 1)
            return fail(QStringLiteral("Die Option --%1 ist mehrfach angegeben.").arg(o->names().first()), WrongCall);

    if (int(p.isSet(vorschau)) + int(p.isSet(umstellung)) + int(p.isSet(umstellungen)) + int(p.isSet(rueckgaengig))
            + int(p.isSet(abschliessen)) + int(p.isSet(wiederholen)) + int(p.isSet(auswirkung))
            + int(p.isSet(pruefen))
        != 1)
        return fail(QStringLiteral("Bitte genau eine Aktion angeben: --vorschau=N, --umstellung, --auswirkung, "
                                   "--umstellungen, --rueckgaengig=NR, --wiederholen=NR, --pruefen=NR oder "
                                   "--abschliessen."),
                    WrongCall);
    // Every number as the window's fields take it: a wrong one must neither widen nor bend the run.
    constexpr qint32 kMaxNr = 999999999;
    qint32 undoId = 0, repeatId = 0, checkId = 0;
    for (const auto &[option, id] :
         {std::pair{&rueckgaengig, &undoId}, std::pair{&wiederholen, &repeatId}, std::pair{&pruefen, &checkId}}) {
        if (!p.isSet(*option))
            continue;
        const std::optional<qint32> v = wholeNumber(p.value(*option), 1, kMaxNr);
        if (!v)
            return fail(QStringLiteral("--%1 erwartet die Nr. einer Umstellung (eine Zahl ab 1).")
                            .arg(option->names().first()),
                        WrongCall);
        *id = *v;
    }
    qint32 vonNr = 0, aufNr = 0;
    for (const auto &[option, nr] : {std::pair{&von, &vonNr}, std::pair{&auf, &aufNr}}) {
        if (!p.isSet(*option))
            continue;
        const std::optional<qint32> v = wholeNumber(p.value(*option), 1, kMaxNr);
        if (!v)
            return fail(
                QStringLiteral("--%1 erwartet die Nr. einer Kanzlei (eine Zahl ab 1).").arg(option->names().first()),
                WrongCall);
        *nr = *v;
    }
    if (p.isSet(auswirkung) && !p.isSet(von))
        return fail(QStringLiteral("--auswirkung braucht die Quell-Kanzlei (--von=NR)."), WrongCall);
    if (p.isSet(nurSync) && (p.isSet(vorschau) || p.isSet(umstellungen) || p.isSet(auswirkung) || p.isSet(pruefen)))
        return fail(QStringLiteral("--nur-synchronisieren gilt, wo unterbrochene Umstellungen abgeschlossen werden "
                                   "(--abschliessen, --umstellung, --rueckgaengig, --wiederholen)."),
                    WrongCall);
    QList<qint32> categories, clientNrs;
    if (p.isSet(kategorien)) {
        const auto list = numberList(p.value(kategorien), 0, ChangeoverCategories::Count - 1);
        if (!list)
            return fail(QStringLiteral("--kategorien erwartet Kategorien von 0 bis 6, durch Komma getrennt."),
                        WrongCall);
        categories = *list;
    }
    if (p.isSet(mandanten)) {
        // An empty list would mean every client of the office.
        const auto list = numberList(p.value(mandanten), 1, kMaxNr);
        if (!list)
            return fail(QStringLiteral("--mandanten erwartet Mandanten-Nrn. (Zahlen ab 1), durch Komma getrennt, "
                                       "mindestens eine."),
                        WrongCall);
        clientNrs = *list;
    }
    if (p.isSet(umstellung) && categories.isEmpty())
        return fail(QStringLiteral("--umstellung braucht mindestens eine Kategorie (--kategorien=0,…,6)."), WrongCall);
    qint32 preview = -1;
    if (p.isSet(vorschau)) {
        const std::optional<qint32> v = wholeNumber(p.value(vorschau), 0, ChangeoverCategories::Count - 1);
        if (!v)
            return fail(QStringLiteral("--vorschau erwartet eine Kategorie von 0 bis 6."), WrongCall);
        preview = *v;
    }
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    if (p.isSet(sortieren)) {
        const QString v = p.value(sortieren);
        const std::optional<qint32> column = wholeNumber(v.section(QLatin1Char(':'), 0, 0), 1, kMaxNr);
        const QString dir = v.section(QLatin1Char(':'), 1);
        if (!column || !(dir.isEmpty() || dir == QLatin1String("ab") || dir == QLatin1String("auf")))
            return fail(QStringLiteral("--sortieren erwartet eine Spaltennummer ab 1, wahlweise mit \":ab\"."),
                        WrongCall);
        sortColumn = *column - 1;
        if (dir == QLatin1String("ab"))
            sortOrder = Qt::DescendingOrder;
    }
    double timeLimit = 0;
    if (p.isSet(zeitlimit)) {
        // Seconds with at most three decimals, as a person writes them; no exponent, no "nan".
        static const QRegularExpression seconds(
            QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{1,5})(?:[.,]([0-9]{1,3}))?")));
        const QRegularExpressionMatch m = seconds.match(p.value(zeitlimit));
        if (m.hasMatch())
            timeLimit = m.captured(1).toDouble()
                        + (m.captured(2).isEmpty() ? 0.0 : (QStringLiteral("0.") + m.captured(2)).toDouble());
        if (!m.hasMatch() || timeLimit <= 0 || timeLimit > 86400)
            return fail(QStringLiteral("--zeitlimit erwartet Sekunden, mehr als 0 und höchstens 86400 (z. B. 2,5)."),
                        WrongCall);
    }
    if ((p.isSet(sortieren) || p.isSet(zeitlimit)) && preview < 0)
        return fail(QStringLiteral("--sortieren und --zeitlimit gelten für eine Vorschau (--vorschau=N)."), WrongCall);

    const SuiteSettings settings = SuiteSettings::fromArguments(QApplication::arguments());
    registerWidgetComponents();
    // A second instance on the same suite home says so, as the window does.
    RunningInstance instance(settings.home.root());
    const bool firstInstance = instance.acquire();
    QString password = qEnvironmentVariable("VK_PASSWORT");
    if (password.isEmpty()) {
        QTextStream in(stdin);
        password = in.readLine();
    }
    const QString userName = p.value(user);
    // One answer: a second question means the server refused it unchecked (the wait after failed
    // attempts is not over), which the question says.
    LoginInterop::setCredentialsProvider(
        [&, asked = false](LoginCredentials &c, const QString &message) mutable {
            if (asked) {
                err() << message << Qt::endl;
                return false;
            }
            asked = true;
            c.user = userName;
            c.password = password;
            return true;
        },
        1);
    MessageBoxService::setTestMode(true);
    MessageBoxService::setAnswerWhenNoneQueued(MessageBoxService::Yes);

    int rc = 0;
    {
        HeadlessProgram program;
        TerminationRequests::install(&program, &program.previewGrid());
        program.moRun->setOnlySynchroniseInterruptedRuns(p.isSet(nurSync));
        // The year as the window's field takes it, before the program starts.
        qint32 year = ProgramSession::YearDefault;
        if (p.isSet(jahr)) {
            const qint32 max = ProgramSession::YearMax;
            static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,9}")));
            if (!digits.match(p.value(jahr)).hasMatch())
                rc = fail(QStringLiteral("--jahr: Nur Zahlen von 0 bis %1 sind erlaubt.").arg(max), WrongCall);
            else if ((year = p.value(jahr).toInt()) > max)
                rc = fail(QStringLiteral("--jahr: Der Wert darf höchstens %1 sein.").arg(max), WrongCall);
        }
        const qsizetype startBoxes = MessageBoxService::shown().size();
        const bool loaded = rc == 0;
        if (loaded)
            program.Form_Load();
        password.fill(QLatin1Char(' '));
        if (loaded && program.notStarted()) {
            for (const auto &box : MessageBoxService::shown())
                err() << "Meldung: " << QString(box.text).replace(QStringLiteral("\r\n"), QStringLiteral(" / "))
                      << Qt::endl;
            rc = fail(QStringLiteral("Das Programm ist nicht gestartet (Anmeldung oder Start fehlgeschlagen)."),
                      NotStarted);
        }
        if (rc == 0 && !firstInstance) {
            if (const auto running = instance.other())
                err() << "Hinweis: "
                      << RunningInstance::noticeText(*running, program.moRun->mbRunGoingOn())
                             .replace(QStringLiteral("\r\n\r\n"), QStringLiteral(" "))
                      << Qt::endl;
        }
        // The offices and clients as the window's fields resolve what is typed into them.
        std::optional<SelectionEntry> officeVon, officeAuf;
        QList<SelectionEntry> chosen;
        // A list as the field reads it (flags 8: the offices); a list that cannot be read is said.
        const auto list = [&rc](qint32 flags, const QString &what) {
            try {
                return DbSelectionSource().load(flags);
            } catch (const VbError &e) {
                Err().Clear();
                rc =
                    fail(QStringLiteral("Die Liste der %1 ist nicht lesbar: %2").arg(what, e.description()), WrongCall);
                return QList<SelectionEntry>();
            }
        };
        if (rc == 0 && (p.isSet(von) || p.isSet(auf))) {
            const QList<SelectionEntry> offices = list(8, QStringLiteral("Kanzleien"));
            if (rc == 0 && p.isSet(von) && !(officeVon = entryWithNr(offices, vonNr)))
                rc = fail(QStringLiteral("Keine Kanzlei mit der Nr. %1").arg(vonNr), WrongCall);
            if (rc == 0 && p.isSet(auf) && !(officeAuf = entryWithNr(offices, aufNr)))
                rc = fail(QStringLiteral("Keine Kanzlei mit der Nr. %1").arg(aufNr), WrongCall);
        }
        if (rc == 0 && !clientNrs.isEmpty()) {
            const QList<SelectionEntry> all = list(0, QStringLiteral("Mandanten"));
            for (qint32 nr : clientNrs) {
                if (rc != 0)
                    break;
                if (const std::optional<SelectionEntry> e = entryWithNr(all, nr))
                    chosen.append(*e);
                else
                    rc = fail(QStringLiteral("Kein Mandant mit der Nr. %1").arg(nr), WrongCall);
            }
        }
        if (rc == 0) {
            // What the statements of a preview and of a run read, as the window's fields give it.
            ClientIds clientIds;
            for (const SelectionEntry &e : chosen)
                clientIds << e.id;
            SelectionInput in;
            in.mlKanzleiVon = officeVon ? officeVon->id : 0;
            in.mlKanzleiAuf = officeAuf ? officeAuf->id : 0;
            in.malManIds = clientIds;
            in.mbPapierkorb = p.isSet(papierkorb);
            in.mbMandantBis = p.isSet(mandantBis);
            in.chkInklbeendVP = p.isSet(vp) ? 1 : 0;
            in.chkInklBeendSA = p.isSet(sa) ? 1 : 0;
            in.chkInklOhneBerechnung = p.isSet(ohne) ? 1 : 0;
            in.chkInklNieFakturiert = p.isSet(nie) ? 1 : 0;
            in.jahr = QVariant::fromValue<qint32>(year);
            const auto officeText = [](const std::optional<SelectionEntry> &e) {
                return e ? QString::number(e->nr) + QLatin1Char(' ') + e->name : QStringLiteral(" ");
            };

            const qsizetype boxesBefore = startBoxes;
            if (p.isSet(umstellungen)) {
                QTextStream out(stdout);
                out << "Nr\tGestartet\tBenutzer\tRechner\tvon\tauf\tMandanten\tAufträge\tDaueraufträge\tZustand\t"
                       "Nicht umgestellt\tWiederholung zu\tNachprüfung\n";
                for (const RunInfo &r : program.moRun->journalRuns())
                    out << r.id << '\t'
                        << listField(r.beginn.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) << '\t'
                        << listField(r.benutzer) << '\t' << listField(r.rechner) << '\t' << listField(r.kanzleiVonText)
                        << '\t' << listField(r.kanzleiAufText) << '\t' << r.mandanten << '\t' << r.auftraege << '\t'
                        << r.dauerauftraege << '\t' << listField(r.stateText()) << '\t' << listField(r.nichtUmgestellt)
                        << '\t' << (r.bezugLaufId > 0 ? QString::number(r.bezugLaufId) : QString()) << '\t'
                        << listField(r.checkText()) << '\n';
            } else if (p.isSet(auswirkung)) {
                // What a run with this choice would leave at the source office; nothing is changed.
                ChangeoverRun &run = *program.moRun;
                const std::optional<RowTable> table = run.impactTable(categories, in, officeVon->nr);
                if (!table) {
                    rc = Stopped;
                } else {
                    err() << "Auswirkung: " << table->summary << Qt::endl;
                    QTextStream out(stdout);
                    out << table->header.join(QLatin1Char('\t')) << '\n';
                    for (const QStringList &row : table->rows) {
                        QStringList fields;
                        for (const QString &f : row)
                            fields << listField(f);
                        out << fields.join(QLatin1Char('\t')) << '\n';
                    }
                }
            } else if (checkId > 0) {
                ChangeoverRun &run = *program.moRun;
                const std::optional<RunCheckResult> result = run.checkRun(checkId);
                if (!result)
                    rc = run.mbJournalRefused ? NoJournal : Problems;
                else if (result->status == RunCheckResult::Abweichungen)
                    rc = Problems;
                else if (result->status != RunCheckResult::InOrdnung)
                    rc = WrongCall; // not a run the check looks at
            } else if (undoId > 0 || repeatId > 0) {
                ChangeoverRun &run = *program.moRun;
                // A repetition refused for its run (nothing to repeat, undone, not ended) is a wrong
                // call; an undo that did not go to its end had problems.
                if (!(undoId > 0 ? run.undoRun(undoId) : run.repeatRun(repeatId)))
                    rc = run.mbLockRefused                  ? Locked
                         : run.mbJournalRefused             ? NoJournal
                         : run.lastRunRefusedForScheduler() ? NotStarted
                         : run.mbLastRunCancelled           ? Stopped
                         : run.mbEingabeAbgelehnt           ? WrongCall
                                                            : Problems;
                else if (run.mlOperationProbleme != 0)
                    rc = Problems; // rows left alone, the portal not told
            } else if (p.isSet(abschliessen)) {
                ChangeoverRun &run = *program.moRun;
                switch (run.checkInterruptedRuns()) {
                case ChangeoverRun::RunCheck::Done:
                    rc = run.mbLastRunCancelled ? Stopped : run.mlOperationProbleme != 0 ? Problems : Done;
                    break;
                case ChangeoverRun::RunCheck::Locked: rc = Locked; break;
                case ChangeoverRun::RunCheck::JournalMissing: rc = NoJournal; break;
                case ChangeoverRun::RunCheck::SchedulerMissing:
                    rc = fail(QStringLiteral("Abschließen nicht möglich: der Scheduler-Dienst ist nicht erreichbar."),
                              NotStarted);
                    break;
                case ChangeoverRun::RunCheck::Failed: rc = Problems; break;
                }
            } else if (preview >= 0) {
                ctlBrowser &grid = program.previewGrid();
                if (timeLimit > 0)
                    QTimer::singleShot(static_cast<int>(timeLimit * 1000), &grid, [&grid] { grid.stopLoading(); });
                // A wait for rows another program holds locked is said at once, as the grid's line does.
                QObject::connect(&grid, &ctlBrowser::lockWaitChanged, &grid, [](bool waiting) {
                    if (waiting)
                        err() << "Hinweis: " << QString::fromUtf8(ctlBrowser::LockWaitText) << Qt::endl;
                });
                bool refused = false;
                // "Daten anzeigen" of the category, under the window's procedure.
                vbProc("cmdShowData_Click", QStringLiteral("frmKanzleiumstellung"), OnError::Report, [&] {
                    if (in.mlKanzleiVon == 0) {
                        refused = true;
                        MessageBoxService::show(nullptr, ProgramSession::noSourceOfficeText(),
                                                QStringLiteral("Vemo Kanzleiumstellung"), MessageBoxService::Warning,
                                                MessageBoxService::Ok);
                        return;
                    }
                    grid.ClearData();
                    ProgramSession::PreviewChoice c;
                    c.officeNr = QString::number(officeVon->nr);
                    c.officeName = officeVon->name;
                    for (const SelectionEntry &e : chosen)
                        c.clientNrs << e.nr;
                    c.papierkorb = in.mbPapierkorb;
                    c.mandantBis = in.mbMandantBis;
                    c.year = year;
                    program.mShowPreviewInGrid(preview, in, ProgramSession::previewCaption(preview, c));
                });
                if (sortColumn >= 0 && grid.CurrentRecord()) {
                    if (sortColumn >= grid.model()->columnCount())
                        rc = fail(QStringLiteral("Die Vorschau hat keine Spalte %1.").arg(sortColumn + 1), WrongCall);
                    else
                        grid.sortOnServer(sortColumn, sortOrder);
                }
                // The count comes beside the rows; it is waited for here, as a user would look.
                QElapsedTimer t;
                t.start();
                while (grid.isCounting() && t.elapsed() < 600000)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
                err() << "Vorschau: " << grid.captionText() << Qt::endl;
                err() << "Zeilen: " << grid.statusText() << Qt::endl;
                if (refused)
                    rc = WrongCall;
                else if (program.lastPreviewLocked() && rc == 0)
                    rc = Problems;
                else if (grid.wasStopped() && rc == 0)
                    rc = PreviewStopped;
            } else if (!program.mbSchedulerVerfuegbar) {
                // The window disables "Ausführen" after a failed scheduler check at start-up.
                rc = fail(QStringLiteral("\"Ausführen\" ist gesperrt (Scheduler-Dienst nicht erreichbar?)."),
                          NotStarted);
            } else {
                // The backup box ticked, as a clerk must before "Ausführen".
                program.mProtocolBackup(true);
                program.mAction([&] {
                    ChangeoverRun::Selection s;
                    s.kanzleiVon = in.mlKanzleiVon;
                    s.kanzleiAuf = in.mlKanzleiAuf;
                    s.kanzleiVonText = officeText(officeVon);
                    s.kanzleiAufText = officeText(officeAuf);
                    s.kanzleiVonNr = officeVon ? officeVon->nr : 0;
                    s.categories = categories;
                    s.clientIds = [&] { return clientIds; };
                    s.input = [&] { return in; };
                    s.benutzer = program.msBenutzer;
                    s.mitId = program.mlMitId;
                    if (auto *protocol = dynamic_cast<AEProtokollClass *>(program.moProtokoll.get()))
                        s.protokoll = QFileInfo(protocol->filePath()).fileName();
                    return s;
                });
                const ChangeoverRun &run = *program.moRun;
                if (run.mbEingabeAbgelehnt)
                    rc = WrongCall;
                else if (run.mbLockRefused)
                    rc = Locked;
                else if (run.mbJournalRefused)
                    rc = NoJournal;
                else if (run.lastRunRefusedForScheduler())
                    rc = fail(QStringLiteral("Umstellung nicht möglich: der Scheduler-Dienst ist nicht erreichbar."),
                              NotStarted);
                else if (run.mbLastRunCancelled)
                    rc = Stopped;
                else if (run.mlFehlerAnzahl != 0)
                    rc = Problems;
            }
            for (qsizetype i = boxesBefore; i < MessageBoxService::shown().size(); ++i)
                err() << "Meldung: "
                      << QString(MessageBoxService::shown().at(i).text)
                             .replace(QStringLiteral("\r\n"), QStringLiteral(" / "))
                      << Qt::endl;
        }
        for (const auto &r : BSErrorClass::reports()) {
            err() << "Problembericht: " << r.number << ' ' << r.description << Qt::endl;
            if (rc == Done)
                rc = Problems;
        }
        if (auto *protocol = dynamic_cast<AEProtokollClass *>(program.moProtokoll.get())) {
            if (firstInstance)
                instance.record(program.mlMitId, protocol->filePath());
            QString error;
            if (p.isSet(protokollCsv)
                && !ProtocolExport::save(
                    p.value(protokollCsv),
                    [&](QIODevice &f) {
                        return f.write(ProtocolExport::csv(ProtocolExport::header(),
                                                           ProtocolExport::rowsOfFile(protocol->filePath())))
                               >= 0;
                    },
                    &error)) {
                // The run's own code, where it has one, says more than this one.
                const int csvCode = fail(error, CsvNotWritten);
                if (rc == Done)
                    rc = csvCode;
            }
            QTextStream(stdout) << protocol->filePath() << Qt::endl;
        }
        program.end();
    }
    // The windows still open (the protocol viewer that "Yes" opened) close, and what was closed
    // with deleteLater goes, before the program ends.
    QApplication::closeAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QueryStream::waitForRetired(10000);
    // Everything of the run's own is closed and written now; on Windows the process ends here
    // (errors/ProcessEnd.h: under Wine it did not always come through the DLL ends).
    return endProcess(rc);
}
