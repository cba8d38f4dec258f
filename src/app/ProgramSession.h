#pragma once

#include "changeover/ChangeoverRun.h"
#include "suite/AEProtokollClass.h"
#include "suite/BSToolsClass.h"
#include "suite/SelectionInput.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

class LockWaitProbe;
class ctlBrowser;
class QWidget;
struct VbProc;

// The program behind its window: the suite's tools and the protocol, the login, the start-up
// checks (scheduler service, search path), the office list and the previews in a grid, and the
// changeover run. Its procedures carry the window's class name in their error context and write
// the same protocol entries wherever the program runs: the window (frmKanzleiumstellung) is one
// session that adds its controls and handlers; the headless driver is another, without a screen.
// What only a window shows (showing itself, its header, the disabled "Ausführen") are the
// virtual hooks below.
class ProgramSession {
public:
    // The year field "Ab Auftragsjahr": its highest value and the value it opens with.
    static constexpr qint32 YearMax = 2099;
    static constexpr qint32 YearDefault = 2000;

    explicit ProgramSession(QString className);
    virtual ~ProgramSession();
    ProgramSession(const ProgramSession &) = delete;
    ProgramSession &operator=(const ProgramSession &) = delete;

    std::unique_ptr<IBSTools> moBSTools;       // created by Form_Load
    std::unique_ptr<IAEProtokoll> moProtokoll; // created and set up by Form_Load
    qint32 mlMitId = 0;
    QString msBenutzer;                // the login name (the run journal records who ran)
    bool mbSchedulerVerfuegbar = true; // the start-up check of the scheduler service passed
    // The run itself, its state (id arrays, problem count, run state, lock) and the portal and
    // service-agreement objects; created with the session.
    std::unique_ptr<ChangeoverRun> moRun;

    // An object that CloseTL closes and releases; nothing assigns one.
    class TLObject {
    public:
        virtual ~TLObject() = default;
        virtual void Close() = 0;
    };
    std::unique_ptr<TLObject> moTL;

    static QString protocolFileName(const QDateTime &start);
    static QString schedulerWarningText();
    static QString previewLockedText(int seconds);

    // ---- Start-up ------------------------------------------------------------------------------
    // Components, protocol, login, online mode, office list, scheduler check and search path, in
    // this order; a failure before the login ends the program (endWithoutWindow), a later one
    // leaves it open in the state reached.
    void Form_Load();
    bool mbLogin();
    void OpenTL();
    void CloseTL();
    // The office list in the grid; when it cannot be shown the program says so and ends.
    void mShowKanzleien();
    bool mbCheckKSDSchedulerIsAvailable();
    bool mbCheckAndSetEnvironmentVariable();
    // The scheduler check again, before the question of a run, a repetition or an undo: the
    // scheduler may have gone since start-up, and without it the portal refuses the clients. When
    // it is not reachable, the run is refused as at start-up (schedulerRefused; the run's
    // lastRunRefusedForScheduler). Its
    // protocol entries carry the procedure text "Scheduler-Prüfung". True when the run may go on.
    bool mbCheckSchedulerBeforeRun();

    // ---- Protocol -----------------------------------------------------------------------------
    void mWriteProtocol(qint32 kind, QString procedure, QString message);
    // The check box "Aktuelle Datensicherung wurde erstellt." as the protocol records it.
    void mProtocolBackup(bool made);

    // ---- Previews -----------------------------------------------------------------------------
    // The preview of a category 0 to 6 in the grid under its procedure name (mShowMandanten …,
    // the table of PreviewStatements), with its caption; it passes its errors on. Rows another
    // program holds locked end it with a warning (lastPreviewLocked).
    void mShowPreviewInGrid(qint32 category, const SelectionInput &in, const QString &caption);
    bool lastPreviewLocked() const { return mbPreviewLocked; }
    // What a preview shows, as the grid's caption says it: "Kanzleien" for the office list, else the
    // category, the source office and the clients ("Aufträge der Kanzlei 1 Müller & Söhne,
    // Mandanten 10101, 10104").
    struct PreviewChoice {
        QString officeNr;
        QString officeName;
        QList<qint32> clientNrs; // as chosen; empty: every client of the office
        bool papierkorb = false;
        bool mandantBis = false;
        qint32 year = 0;
    };
    static QString previewCaption(qint32 category, const PreviewChoice &c);
    // A preview without a source office.
    static QString noSourceOfficeText();
    // The statements the grid derives (its count, a sort) go into the protocol before they run.
    bool mbGridLogStatement(const QString &purpose, const QString &sql);

    // ---- The run --------------------------------------------------------------------------------
    // "Ausführen" under its procedure name mAction: `choose` reads what was chosen (inside the
    // procedure's error handler), then the run goes from its checks to its closing message.
    void mAction(const std::function<ChangeoverRun::Selection()> &choose);
    // A run, undo or completion is working.
    bool runActive() const { return moRun->mbRunActive; }
    // "Abbrechen" from outside (the end of the program): the run stops between statements,
    // synchronises what had moved, and with quitAfterwards the program ends after it.
    virtual void requestRunCancel(bool quitAfterwards);
    // While a run works (asked each second): its statement waits for rows another program holds
    // locked. The server is asked about the session of the run's thread; the question goes into the
    // protocol once per program. endLockWaitChecks when the run is through.
    bool runWaitsForLock();
    void endLockWaitChecks();
    // Releases the session's components at the end of the program.
    void releaseComponents();

    // ---- What the program shows --------------------------------------------------------------
    virtual bool isEnded() const = 0;
    // The program is asked to end (the window closes; the headless driver ends after its action).
    virtual void endProgram() = 0;

protected:
    virtual ctlBrowser *grid() = 0;
    // The parent of the program's message boxes (none without a window).
    virtual QWidget *dialogParent() { return nullptr; }
    virtual void showWindow() {}
    // The start-up failed before the window was shown: the program ends.
    virtual void endWithoutWindow() = 0;
    // The online mode, as the header adds it (" Automatische Anpassung KORVANT Online." …).
    virtual void showOnlineMode(const QString &) {}
    // The scheduler service was not reachable at start-up (after the warning) or before a run.
    virtual void schedulerRefused() {}
    // The start-up checks are through, before the search path is set.
    virtual void startupChecked() {}
    // The end of start-up: the window offers interrupted runs to be finished.
    virtual void startupDone() {}

private:
    bool schedulerCheck(VbProc &p, const QString &proc, const QString &prefix, bool hourglass);
    void mSetHeader();
    // After the login: what the run's operations need of the program.
    void mSetRunProgram();

    QString m_className;
    std::unique_ptr<LockWaitProbe> moLockWaitProbe;
    bool mbLockProbeLogged = false;
    bool mbPreviewLocked = false;
};
