// The window's side of start-up (showing itself, its header, the disabled "Ausführen") and its
// shutdown; the start-up itself is ProgramSession::Form_Load.
#include "frmKanzleiumstellung.h"

#include "errors/ComponentFactory.h"
#include "errors/VbProc.h"
#include "suite/Clock.h"
#include "suite/ComponentCheck.h"
#include "suite/SystemParameters.h"
#include "widgets/LoginInterop.h"
#include "widgets/MessageBoxService.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

void frmKanzleiumstellung::connectShellEvents()
{
    // A check box's handler runs whenever its value changes, also when the program sets it;
    // setting the value it already has runs nothing.
    connect(chkPapierkorb, &QCheckBox::toggled, this, [this] { chkPapierkorb_Click(); });
    connect(chkMandantBis, &QCheckBox::toggled, this, [this] { chkMandantBis_Click(); });
    connect(chkDatensicherung, &QCheckBox::toggled, this, [this] { chkDatensicherung_Click(); });
    connect(ctlMandant, &SelectionField::Validate, this, [this](bool &cancel) {
        qint16 c = cancel ? -1 : 0;
        ctlMandant_Validate(c);
        cancel = c != 0;
    });
    connect(ctlMandant, &SelectionField::Changed, this, [this] { ctlMandant_Changed(); });
    // The line beside the buttons follows what it names.
    for (QCheckBox *box : chkSelection)
        connect(box, &QCheckBox::toggled, this, [this] { mUpdateFertigHinweis(); });
    for (SelectionField *field : {ctlKanzleiVon, ctlKanzleiAuf, ctlMandant}) {
        connect(field, &SelectionField::Changed, this, [this] { mUpdateFertigHinweis(); });
        connect(field, &SelectionField::unresolvedChanged, this, [this] { mUpdateFertigHinweis(); });
    }
    connect(cmdLog, &QPushButton::clicked, this, [this] { cmdLog_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

void frmKanzleiumstellung::showWindow()
{
    fitHeaderText();
    show();
}

void frmKanzleiumstellung::showOnlineMode(const QString &text)
{
    lblHeadlineInfo->setText(lblHeadlineInfo->text() + text);
    fitHeaderText();
}

// Without the scheduler service no run may start: the backup box and "Ausführen" are disabled.
void frmKanzleiumstellung::schedulerRefused()
{
    chkDatensicherung->setEnabled(false);
    cmdFertig->setEnabled(false);
    mUpdateFertigHinweis();
}

void frmKanzleiumstellung::startupDone()
{
    // A changeover that died half-way is offered to be finished.
    if (mbOfferAtStart)
        mCheckInterruptedRuns();
}

void frmKanzleiumstellung::cmdCancel_Click() { mShutdown(); }

void frmKanzleiumstellung::Form_Unload(qint16 &)
{
    // The cancel flag stays as it is: the window always closes.
    mShutdown();
}

void frmKanzleiumstellung::mShutdown()
{
    // Each step stands on its own; a failing one does not keep the window open.
    const auto step = [](auto &&f) {
        try {
            f();
        } catch (...) {
        }
    };
    step([&] {
        if (!moAk)
            throw VbError(ErrNo::ObjectMissing, QStringLiteral("Objektvariable nicht festgelegt"));
        moAk->Terminate();
    });
    step([&] { moAk.reset(); });
    step([&] { releaseComponents(); });
    step([&] { unloadWindow(); });
}

void frmKanzleiumstellung::unloadWindow()
{
    if (meUnloadState != UnloadState::Loaded)
        return; // already unloading: nothing more to do
    meUnloadState = UnloadState::Unloading;
    qint16 cancel = 0;
    Form_Unload(cancel);
    hide();
    meUnloadState = UnloadState::Unloaded;
    Q_EMIT unloaded();
}

void frmKanzleiumstellung::closeEvent(QCloseEvent *event)
{
    // During a run, closing is "Abbrechen": the run stops between statements, synchronises what
    // moved, and the window closes afterwards.
    if (moRun->mbRunActive) {
        requestRunCancel(true);
        event->ignore();
        return;
    }
    if (meUnloadState == UnloadState::Loaded) {
        meUnloadState = UnloadState::Unloading;
        qint16 cancel = 0;
        Form_Unload(cancel);
        meUnloadState = UnloadState::Unloaded;
        Q_EMIT unloaded();
    }
    event->accept();
}
