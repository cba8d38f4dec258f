#pragma once

#ifdef VK_NO_WINDOW
#error "Without a window the program is a ProgramSession (app/ProgramSession.h), not this window."
#endif

#include "Line.h"
#include "ProgramSession.h"
#include "TwipsGeometry.h"
#include "changeover/ChangeoverContext.h"
#include "changeover/ChangeoverRun.h"
#include "changeover/DatabaseWorker.h"
#include "changeover/RunJournal.h"
#include "changeover/RunState.h"
#include "changeover/RunSteps.h"
#include "changeover/RunUi.h"
#include "suite/AEProtokollClass.h"
#include "suite/BSToolsClass.h"
#include "suite/ROTEntrypoint.h"
#include "suite/SelectionInput.h"
#include "suite/ServiceAgreements.h"
#include "widgets/OrderCard.h"
#include "widgets/RowTableDialog.h"
#include "widgets/SelectionField.h"
#include "widgets/ctlBrowser.h"
#include "widgets/ctlNumPicker.h"

// The control classes, so that every part of the window can use its members directly.
#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

class RunLock;
struct VbProc;
struct ErrorRecord;
class QProgressDialog;
class QTimer;
class QCloseEvent;

// The program's one window. This header declares the controls and the layout; the window's
// procedures (start-up and shutdown, protocol, guards, previews, changeover) are declared
// further down by their parts and defined in their own .cpp files.
//
// Every control carries its member name as objectName ("cmdShowData_0" … for the control
// arrays), so tests find them with findChild. Positions and sizes are twips in the control's
// container and live in TwipsGeometry; Form_Resize arranges them whenever the window gets a
// new size (also when it is minimised or restored).
//
// Members follow the window's own naming scheme: "m", a type letter and the name (l 32-bit
// integer, s text, b Boolean, o object, a array, and for the window's own bookkeeping d double
// and e an enumeration); controls carry their control names.
//
// Keys: Enter clicks cmdFertig ("Ausführen") while it is enabled, unless the focus stands on
// another button, which then takes the Enter itself, on a check box, where it does nothing (a
// clerk who ticks boxes with the keyboard must not start a run by the way), or in an entry field,
// which takes the entry and nothing more; Escape clicks cmdLog ("&Log anzeigen"), unless it was meant for a
// dialog or popup that has just closed, or is held down. While the grid waits for the first
// rows of a preview, Escape stops the preview instead.
//
// The program itself (components, protocol, login, start-up checks, previews in the grid, the run)
// is the ProgramSession it is; the window adds its controls, its layout and its handlers.
class frmKanzleiumstellung : public QWidget, public ProgramSession {
    Q_OBJECT
public:
    static constexpr double DesignWidth = 17400; // inner area when the window opens, twips
    static constexpr double DesignHeight = 11700;
    static constexpr int CategoryCount = 7;

    explicit frmKanzleiumstellung(QWidget *parent = nullptr);
    ~frmKanzleiumstellung() override;

    // ---- Controls ------------------------------------------------------------------------
    // Header band.
    QWidget *pbHeadline = nullptr;
    QLabel *imgHeadline = nullptr;
    QLabel *lblHeadlineTopic = nullptr;
    QLabel *lblHeadlineInfo = nullptr;
    Line *lDesignGrey = nullptr;
    Line *lDesignWhite = nullptr;
    // Working area.
    QFrame *fraSystem = nullptr;
    QGroupBox *fraUmstellung = nullptr;
    SelectionField *ctlKanzleiVon = nullptr;
    SelectionField *ctlKanzleiAuf = nullptr;
    SelectionField *ctlMandant = nullptr;
    QCheckBox *chkPapierkorb = nullptr;
    QCheckBox *chkMandantBis = nullptr;
    QCheckBox *chkDatensicherung = nullptr;
    QGroupBox *fraOptions = nullptr;
    std::array<QPushButton *, CategoryCount> cmdShowData{};
    std::array<QCheckBox *, CategoryCount> chkSelection{};
    QCheckBox *chkInklbeendVP = nullptr;
    QCheckBox *chkInklBeendSA = nullptr;
    QCheckBox *chkInklOhneBerechnung = nullptr;
    QCheckBox *chkInklNieFakturiert = nullptr;
    ctlNumPicker *ctlNumPickerAufJahr = nullptr;
    ::ctlBrowser *ctlBrowser = nullptr;
    // Bottom band.
    QPushButton *cmdLog = nullptr;
    QLabel *lblFertigHinweis = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdFertig = nullptr;
    Line *lDesignGrey2 = nullptr;
    Line *lDesignWhite2 = nullptr;

    // ---- Layout --------------------------------------------------------------------------
    // The window's resize handler: arranges the controls for the current inner size. Runs on
    // every resize event and on minimising and restoring; public so that tests can run it.
    void Form_Resize();
    // The inner size in twips, 0 × 0 while the window is minimised.
    double ScaleWidth() const;
    double ScaleHeight() const;
    // Sets the inner size in twips; the window keeps these exact figures (rather than the
    // rounded pixels) as long as the user does not resize it.
    void setInnerSizeTwips(double width, double height);

    // The smallest inner size at which no control overlaps another or leaves the window: both
    // upper frames side by side and a grid that shows a few rows.
    static constexpr double MinInnerWidth = 400 + 6255 + 400 + 8655;
    static constexpr double MinInnerHeight = 5177.5 + 1822.5;
    // Before the window is first shown (the program's start): opens it within the available
    // area of its screen, at the design size where that fits and smaller where it does not,
    // with MinInnerWidth × MinInnerHeight as its minimum size. On a screen too small even for
    // that (a high scaling on a small screen), the whole window is drawn smaller
    // (Twips::setZoom), fonts included, so that every control stays reachable.
    void fitToScreen();
    // A second instance opens offset from the first (which fitToScreen put at the same place), so
    // that the first one's windows stay in sight.
    void offsetForSecondInstance();
    // The header's text made to fit its line (a smaller font where it would be cut off).
    void fitHeaderText();
    // Some program holds the run lock now: a changeover (or its undo) is going on. Asked on the
    // server, the question in the protocol; false when it cannot be asked.
    bool mbRunGoingOn() { return moRun->mbRunGoingOn(); }
    // The line beside the buttons: why "Ausführen" is disabled or would refuse; empty when it
    // would start. Updated whenever one of its causes changes.
    QString fertigHinweis();
    void mUpdateFertigHinweis();

    // ==== Start-up and shutdown, protocol, scheduler check and search path, selection guards ====
    // Defined in frmKanzleiumstellung_Start.cpp, _Protocol.cpp, _Checks.cpp and _Guards.cpp.

    // Window state.
    // The chosen clients (the id list malManIds as typed ids); its comma text is made where the
    // statements are built.
    ClientIds malManIds;
    bool mbPapierkorb = false;
    bool mbMandantBis = false;
    qint32 mlShowData = -1;
    // Created on first use, released when the window closes.
    std::unique_ptr<ICAuftrag> moAk;
    // Start-up (ProgramSession::Form_Load) and shutdown.
    void cmdCancel_Click();
    void Form_Unload(qint16 &Cancel);
    bool pbCancel() const { return mbCancel; }
    // True once the window has been unloaded (also when that happened during Form_Load).
    bool isUnloaded() const { return meUnloadState == UnloadState::Unloaded; }

    // Protocol (ProgramSession::mWriteProtocol).
    void cmdLog_Click();

    // Selection and option guards.
    ClientIds fGetManIds();
    void ctlMandant_Validate(qint16 &Cancel);
    void ctlMandant_Changed();
    void chkPapierkorb_Click();
    void chkMandantBis_Click();
    void chkDatensicherung_Click();
    // Before a preview and a run: an entry in one of the three selection fields that names no
    // office or client (an unknown number, say) would leave the choice empty, and an empty
    // choice means every client of the office. Says so in a warning headed by `headline`
    // ("Anzeige nicht möglich.  " or "Umstellung nicht möglich.  "), puts the focus on the
    // field and answers false; true when every entry is resolved or empty.
    bool mbEntriesResolved(const QString &headline);
    // The last preview, run or undo was refused for what was chosen (no office, the same office
    // twice, an entry that names nothing, a run number the journal does not know): the headless
    // driver's exit code for a wrong call.
    bool lastActionRefusedInput() const { return mbEingabeAbgelehnt; }

Q_SIGNALS:
    // The window has been unloaded: the program ends.
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;
    // The program's side of the window (ProgramSession).
    bool isEnded() const override { return isUnloaded(); }
    void endProgram() override { close(); }
    ::ctlBrowser *grid() override { return ctlBrowser; }
    QWidget *dialogParent() override { return this; }
    void showWindow() override;
    void endWithoutWindow() override { unloadWindow(); }
    void showOnlineMode(const QString &text) override;
    void schedulerRefused() override;
    void startupChecked() override { mUpdateFertigHinweis(); }
    void startupDone() override;

private:
    enum class UnloadState { Loaded, Unloading, Unloaded };
    void connectShellEvents();
    void unloadWindow();
    void mShutdown();

    UnloadState meUnloadState = UnloadState::Loaded;
    bool mbCancel = false;
    bool mbEingabeAbgelehnt = false;

public:
    // ==== end of start-up block ====

    // ==== Previews, office list and order card ====
    // Defined in frmKanzleiumstellung_Preview.cpp.

    // Refreshed from ctlKanzleiVon and ctlKanzleiAuf by each "Daten anzeigen" click (and by the
    // changeover run); 0 when no office is chosen.
    qint32 mlKanzleiVon = 0;
    qint32 mlKanzleiAuf = 0;

    // The office list after start-up: ProgramSession::mShowKanzleien.
    // The "Daten anzeigen" buttons cmdShowData(0) … cmdShowData(6).
    void cmdShowData_Click(qint16 Index);
    // A double click on the grid: opens the order card while the order preview is shown.
    void ctlBrowser_DblClick();

    // What the grid shows, as its caption says it: "Kanzleien" for the office list, else the
    // category, the source office and the clients ("Aufträge der Kanzlei 1 Müller & Söhne,
    // Mandanten 10101, 10104").
    QString previewCaption(qint32 category) const;
    // Marks a preview in the grid as no longer current, with the reason (a run moved its rows,
    // say); the office list is never marked.
    void markPreviewStale(const QString &reason);
    // Why a preview shown before a run (or an undo) no longer shows the rows as they are.
    static QString previewStaleAfterRunText();

private:
    void connectPreviewEvents();
    // A field the previews read changed: the preview in the grid is marked stale while its
    // statement differs from the one the fields give now.
    void mCheckPreviewStale();
    QString msStaleByRun; // set by a run, cleared by the next preview
    // What the statements of a preview and of a run read from the window.
    SelectionInput selectionInput() const;
    // A check box's value as the option frame counts it: 0 clear, 1 ticked, 2 greyed (the
    // previews and the changeover read the option boxes the same way).
    static int checkValue(const QCheckBox *box);
    // The preview of a category 0 to 6 under its procedure name (mShowMandanten …, the table of
    // PreviewStatements); it passes its errors on.
    void mShowPreview(qint32 category);

public:
    // ==== end of preview block ====

    // ==== Changeover run ====
    // Defined in frmKanzleiumstellung_Changeover.cpp; the run (ChangeoverRun), its statements,
    // steps and synchronisation are in src/changeover and ask the window through a RunUi.

    // The run itself is ProgramSession::moRun.

    // "Ausführen".
    void cmdFertig_Click();
    void mAction();
    // The synchronisation; they pass their errors on. (The steps of the categories 0 to 6 are the
    // rows of ChangeoverCategories, run by ChangeoverSteps::runCategory.)
    void mSendMandantenToZez();
    void mSendKanzleiToServiceagreements();

    // The text of the progress window while the step of a category index runs (-1: the
    // synchronisation). The window (object name "dlgUmstellungLaeuft") exists while a run works.
    QString changeoverProgressText(int index) const;
    QProgressDialog *changeoverProgress() const { return moChangeoverProgress; }
    // The table of "Einzelheiten …" of the question before a run, while it is open.
    RowTableDialog *rowTable() const { return moRowTable.data(); }

    // ---- Trust in a run: one at a time, its journal, finishing and undoing -----------------
    // The operations are ChangeoverRun's (src/changeover/ChangeoverRunJournal.cpp); the window
    // forwards to them and keeps "Umstellungen …" (frmKanzleiumstellung_Journal.cpp). A run (also
    // an undo or the completion of an interrupted run) holds the run lock of the database for its
    // whole duration; the run journal (db/journal.sql) records every row it moves together with
    // the move itself.

    // "Abbrechen", a close of the window, SIGTERM or the end of the session during a run: the run
    // stops between statements and synchronises what had moved; with quitAfterwards the program
    // then ends.
    void requestRunCancel(bool quitAfterwards) override;
    // The last run was refused because another one holds the lock (the headless driver's exit
    // code); the last run was stopped by "Abbrechen".
    bool lastRunRefusedByLock() const { return moRun->mbLockRefused; }
    bool lastRunRefusedForJournal() const { return moRun->mbJournalRefused; }
    bool lastRunRefusedForScheduler() const { return moRun->lastRunRefusedForScheduler(); }
    bool lastRunCancelled() const { return moRun->mbLastRunCancelled; }
    // The problems the last completion, repetition or undo wrote to its own protocol (rows an undo
    // left alone, a synchronisation left open).
    qint32 lastOperationProblems() const { return moRun->mlOperationProbleme; }
    // Runs left unfinished (their program died, no one holds the lock): offered to be finished.
    // At start-up (unless switched off for the headless driver) and before every run; takes the
    // lock itself. Answers what came of it.
    using RunCheck = ChangeoverRun::RunCheck;
    RunCheck mCheckInterruptedRuns() { return moRun->checkInterruptedRuns(); }
    void setOfferInterruptedRunsAtStart(bool offer) { mbOfferAtStart = offer; }
    // An interrupted run whose steps did not all go through is offered with its rest (moved for
    // the run's own choice, then everything synchronised); with this set, it is offered to be
    // synchronised only (the run is then "abgebrochen"), as the driver's --nur-synchronisieren asks.
    void setOnlySynchroniseInterruptedRuns(bool only) { moRun->setOnlySynchroniseInterruptedRuns(only); }
    // The changeovers of the journal, newest first (the list of "Umstellungen …").
    QList<RunInfo> journalRuns() { return moRun->journalRuns(); }
    // Undoes a run after a confirmation that names what will move back; answers true when it
    // was undone.
    bool mUndoRun(qint32 runId);
    // "Fehlgeschlagene Schritte wiederholen …": the UPDATEs of an ended run that did not go
    // through, for the run's own choice, as a new run linked to it, after a confirmation that
    // names what became of each category and what the repetition would move now; answers true
    // when the repetition ran to its end.
    bool mRepeatRun(qint32 runId);
    // "Umstellungen …": the list of the journal's runs, from which one is undone.
    void cmdUmstellungen_Click();
    QPushButton *cmdUmstellungen = nullptr;

private:
    void connectChangeoverEvents();
    ChangeoverContext &changeoverContext();
    class WindowRunUi;
    friend class WindowRunUi;
    void setUpChangeoverRun();
    std::unique_ptr<RunUi> moRunUi;
    void beginChangeoverUi(const QString &text = {});
    void setChangeoverProgress(int index, int step = 0, int steps = 0);
    void showRowsMoved();
    void endChangeoverUi();
    void showRowTable(RowTable table);
    QPointer<RowTableDialog> moRowTable;

    QProgressDialog *moChangeoverProgress = nullptr;
    // The progress window's text and step as the run set them; a lock wait is added to the text.
    QString msProgressText;
    int mlProgressStep = 0;
    bool mbProgressLockWait = false;
    QTimer *moLockWaitCheck = nullptr;
    void checkRunLockWait();
    void showProgressText();
    bool mbOfferAtStart = true;

public:
    // ==== end of changeover block ====

    // An Escape this soon after a dialog, popup or other window of the program closed was meant
    // for it and does not open the protocol viewer.
    static constexpr int EscapeAfterDialogMs = 500;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    QElapsedTimer mtDialogClosed;  // since a dialog or popup of the program was last hidden, or a wait ended
    QElapsedTimer mtEscapePressed; // since Escape was last pressed in the window
    bool mbEscapePressed = false;  // that press was the window's own; its release opens the viewer
    void escapeReleased();
    double innerTwips(int pixels, double stored, double dpi) const;

    double mdInnerWidth = DesignWidth;
    double mdInnerHeight = DesignHeight;
    bool mbInResize = false;
    bool mbResizeAgain = false;
};
