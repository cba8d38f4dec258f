// The changeover run of the window: "Ausführen", the seven steps and the synchronisation. The
// statements, the runner and the steps live in src/changeover and work on the window's state
// through a ChangeoverContext; the window procedures here are the thin ends of them.
#include "frmKanzleiumstellung.h"

#include "changeover/ChangeoverContext.h"
#include "changeover/ChangeoverSteps.h"
#include "changeover/ChangeoverSync.h"
#include "changeover/DatabaseWorker.h"
#include "errors/BSErrorHandling.h"
#include "errors/VbProc.h"
#include "suite/ComponentCheck.h"
#include "suite/ServiceAgreements.h"
#include "suite/SystemParameters.h"
#include "widgets/CursorService.h"
#include "widgets/MessageBoxService.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QProgressDialog>

namespace {

const QString kTitle = QStringLiteral("Vemo Kanzleiumstellung");

// The window that says what a run is doing. It cannot be closed or cancelled: a statement
// that has been sent runs to its end, and the run must not be left half-way by a key.
class RunProgressDialog : public QProgressDialog {
public:
    explicit RunProgressDialog(QWidget *parent) : QProgressDialog(parent)
    {
        setObjectName(QStringLiteral("dlgUmstellungLaeuft"));
        setWindowTitle(kTitle);
        setCancelButton(nullptr);
        setRange(0, 0);
        setMinimumDuration(0);
        setAutoClose(false);
        setAutoReset(false);
        setWindowModality(Qt::ApplicationModal);
        setWindowFlag(Qt::WindowCloseButtonHint, false);
        setMinimumWidth(420);
    }
    void reject() override {}

protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
    void keyPressEvent(QKeyEvent *event) override { event->accept(); }
};

} // namespace

void frmKanzleiumstellung::connectChangeoverEvents()
{
    connect(cmdFertig, &QPushButton::clicked, this, [this] { cmdFertig_Click(); });
}

QString frmKanzleiumstellung::changeoverProgressText(int index) const
{
    if (index >= 0 && index < CategoryCount)
        return QStringLiteral("Umstellung läuft: ") + chkSelection[index]->text() + QStringLiteral(" …");
    return QStringLiteral("Umstellung läuft: Synchronisation …");
}

ChangeoverContext &frmKanzleiumstellung::changeoverContext()
{
    if (!moChangeover) {
        moChangeover = std::make_unique<ChangeoverContext>(ChangeoverContext{
            .className = vbproc_detail::classNameOf(this),
            .writeProtocol = [this](qint32 kind, const QString &proc,
                                    const QString &msg) { mWriteProtocol(kind, proc, msg); },
            .getParameter = [](qint32 nr) { return SystemParameters::GetParameter(nr); },
            .describeCreate =
                [](const QString &library, const QString &statement) {
                    return ComponentCheck::DescribeCreate(library, statement);
                },
            .runDatabaseWork =
                [this](const std::function<void()> &work) {
                    if (moDatabaseWorker)
                        moDatabaseWorker->run(work);
                    else
                        work();
                },
            .mlFehlerAnzahl = mlFehlerAnzahl,
            .mbKanzleiOnline = mbKanzleiOnline,
            .malMandantNrn = malMandantNrn,
            .malDauAuftragIDs = malDauAuftragIDs,
            .malAuftragIDs = malAuftragIDs,
            .moKsd = moKsd,
            .moAuftragCPM = moAuftragCPM,
        });
    }
    return *moChangeover;
}

ChangeoverInput frmKanzleiumstellung::changeoverInput() const
{
    ChangeoverInput in;
    in.mlKanzleiVon = mlKanzleiVon;
    in.mlKanzleiAuf = mlKanzleiAuf;
    in.msManIds = msManIds;
    in.mbPapierkorb = mbPapierkorb;
    in.mbMandantBis = mbMandantBis;
    in.chkInklbeendVP = checkValue(chkInklbeendVP);
    in.chkInklBeendSA = checkValue(chkInklBeendSA);
    in.chkInklOhneBerechnung = checkValue(chkInklOhneBerechnung);
    in.chkInklNieFakturiert = checkValue(chkInklNieFakturiert);
    in.jahr = ctlNumPickerAufJahr->Value();
    return in;
}

void frmKanzleiumstellung::cmdFertig_Click()
{
    vbProc(__func__, this, OnError::Report, [&] {
        // An entry that names nothing must not widen the run to the whole office.
        if (!mbEntriesResolved(QStringLiteral("Umstellung nicht möglich.  ")))
            return;
        mAction();
    });
}

void frmKanzleiumstellung::beginChangeoverUi()
{
    moDatabaseWorker = std::make_unique<DatabaseWorker>();
    auto *dlg = new RunProgressDialog(this);
    moChangeoverProgress = dlg;
    dlg->setLabelText(changeoverProgressText(-1));
    dlg->show();
}

void frmKanzleiumstellung::setChangeoverProgress(int index)
{
    if (moChangeoverProgress)
        moChangeoverProgress->setLabelText(changeoverProgressText(index));
}

void frmKanzleiumstellung::endChangeoverUi()
{
    markPreviewStale(QStringLiteral("vor der Umstellung angezeigt, „Daten anzeigen“ zeigt den Stand danach"));
    if (moChangeoverProgress) {
        moChangeoverProgress->hide();
        moChangeoverProgress->deleteLater();
        moChangeoverProgress = nullptr;
    }
    moDatabaseWorker.reset();
}

void frmKanzleiumstellung::mAction()
{
    vbProc(__func__, this, OnError::Report, [&](VbProc &p) {
        // The progress window goes before the problem report; the pointer after it.
        p.beforeRaise = [this](ErrorRecord &) { endChangeoverUi(); };
        p.afterReport = [] { CursorService::restore(); };
        mlKanzleiVon = ctlKanzleiVon->SelectedId().toInt();
        mlKanzleiAuf = ctlKanzleiAuf->SelectedId().toInt();
        if (mlKanzleiAuf == 0 || mlKanzleiVon == 0) {
            MessageBoxService::show(this,
                                    QStringLiteral("Umstellung nicht möglich.  ") + kCrLf
                                        + QStringLiteral("Wählen Sie die Kanzleien für die Umstellung."),
                                    kTitle, MessageBoxService::Warning, MessageBoxService::Ok);
            return;
        }
        if (mlKanzleiAuf == mlKanzleiVon) {
            MessageBoxService::show(this,
                                    QStringLiteral("Umstellung nicht möglich.  ") + kCrLf
                                        + QStringLiteral("Wählen Sie unterschiedliche Kanzleien für die Umstellung."),
                                    kTitle, MessageBoxService::Warning, MessageBoxService::Ok);
            return;
        }
        msManIds = fGetManIds();
        const QString question =
            QStringLiteral("Soll die Kanzleiumstellung") + kCrLf + QStringLiteral("von Kanzlei Nr. ")
            + ctlKanzleiVon->SelectedNr().toString() + QLatin1Char(' ') + ctlKanzleiVon->SelectedName().toString()
            + kCrLf + QStringLiteral("auf Kanzlei Nr. ") + ctlKanzleiAuf->SelectedNr().toString() + QLatin1Char(' ')
            + ctlKanzleiAuf->SelectedName().toString() + kCrLf + QStringLiteral("ausgeführt werden?");
        if (MessageBoxService::show(this, question, kTitle, MessageBoxService::Question,
                                    MessageBoxService::Yes | MessageBoxService::No, MessageBoxService::Yes)
            != MessageBoxService::Yes)
            return;

        CursorService::setHourglass();
        changeoverContext().redimIdArrays();
        beginChangeoverUi();
        for (int index = 0; index < CategoryCount; ++index) {
            // Only a ticked box (1) runs its step; unticked (0) and greyed (2) skip it.
            if (chkSelection[index]->checkState() != Qt::Checked)
                continue;
            setChangeoverProgress(index);
            switch (index) {
            case 0: mConvertMandanten(); break;
            case 1: mConvertAufArtZust(); break;
            case 2: mConvertVorschusspauschale(); break;
            case 3: mConvertFaktNichtVerrechneteVorschuesse(); break;
            case 4: mConvertSerienAuftrage(); break;
            case 5: mConvertAuftrage(); break;
            case 6: mConvertKunden(); break;
            }
        }
        setChangeoverProgress(-1);
        mSendMandantenToZez();
        mSendKanzleiToServiceagreements();
        endChangeoverUi();
        CursorService::restore();
        changeoverContext().eraseIdArrays();

        QString closing = QStringLiteral("Die Umstellung ist abgeschlossen. ");
        if (mlFehlerAnzahl != 0)
            closing += kCrLf + QStringLiteral("Es sind Probleme aufgetreten, die im Protokoll erfasst sind.");
        closing += kCrLf + QStringLiteral("Möchten Sie das Protokoll anzeigen?");
        if (MessageBoxService::show(this, closing, kTitle, MessageBoxService::Question,
                                    MessageBoxService::Yes | MessageBoxService::No)
            == MessageBoxService::Yes) {
            if (!moProtokoll)
                throw VbError(ErrNo::ObjectMissing, QStringLiteral("Objektvariable nicht festgelegt (moProtokoll)"));
            moProtokoll->ShowProtocol(QStringLiteral("VemoKanzleiumstellung"),
                                      QStringLiteral("Protokoll VemoKanzleiumstellung"));
        }
    });
}

void frmKanzleiumstellung::mConvertMandanten()
{
    ChangeoverSteps(changeoverContext()).mConvertMandanten(changeoverInput());
}
void frmKanzleiumstellung::mConvertAufArtZust()
{
    ChangeoverSteps(changeoverContext()).mConvertAufArtZust(changeoverInput());
}
void frmKanzleiumstellung::mConvertVorschusspauschale()
{
    ChangeoverSteps(changeoverContext()).mConvertVorschusspauschale(changeoverInput());
}
void frmKanzleiumstellung::mConvertFaktNichtVerrechneteVorschuesse()
{
    ChangeoverSteps(changeoverContext()).mConvertFaktNichtVerrechneteVorschuesse(changeoverInput());
}
void frmKanzleiumstellung::mConvertSerienAuftrage()
{
    ChangeoverSteps(changeoverContext()).mConvertSerienAuftrage(changeoverInput());
}
void frmKanzleiumstellung::mConvertAuftrage()
{
    ChangeoverSteps(changeoverContext()).mConvertAuftrage(changeoverInput());
}
void frmKanzleiumstellung::mConvertKunden() { ChangeoverSteps(changeoverContext()).mConvertKunden(changeoverInput()); }
void frmKanzleiumstellung::mSendMandantenToZez() { ChangeoverSync(changeoverContext()).mSendMandantenToZez(); }
void frmKanzleiumstellung::mSendKanzleiToServiceagreements()
{
    ChangeoverSync(changeoverContext()).mSendKanzleiToServiceagreements(mlKanzleiAuf);
}
