// What the grid shows: the office list after start-up, the seven previews behind the
// "Daten anzeigen" buttons, and the order card behind a double click in the order preview.
#include "frmKanzleiumstellung.h"

#include "errors/BSErrorHandling.h"
#include "errors/ComponentFactory.h"
#include "errors/VbProc.h"
#include "preview/PreviewStatements.h"
#include "suite/ComponentCheck.h"
#include "widgets/MessageBoxService.h"
#include "widgets/OrderCard.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <cmath>
#include <limits>

namespace {

namespace PS = PreviewStatements;

// A control's value as a 32-bit integer: empty is 0, a number is rounded, anything else is a
// type mismatch and a number beyond the range an overflow.
qint32 toLong(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok)
        throw VbError(ErrNo::TypeMismatch, QStringLiteral("Typen unverträglich"));
    const double r = std::nearbyint(d); // rounds half to even
    if (!std::isfinite(r) || r < std::numeric_limits<qint32>::min() || r > std::numeric_limits<qint32>::max())
        throw VbError(ErrNo::Overflow, QStringLiteral("Überlauf"));
    return static_cast<qint32>(r);
}

} // namespace

void frmKanzleiumstellung::connectPreviewEvents()
{
    for (int i = 0; i < CategoryCount; ++i)
        connect(cmdShowData[i], &QPushButton::clicked, this, [this, i] { cmdShowData_Click(static_cast<qint16>(i)); });
    connect(ctlBrowser, &::ctlBrowser::DblClick, this, [this](QObject *) { ctlBrowser_DblClick(); });
    // An Escape meant to stop a preview or a sort that has just ended opens nothing else.
    connect(ctlBrowser, &::ctlBrowser::loadingFinished, this, [this] { mtDialogClosed.start(); });
    // The statements the grid derives (its count, a sort) go into the protocol before they run.
    ctlBrowser->setStatementLogger(
        [this](const QString &purpose, const QString &sql) { return mbGridLogStatement(purpose, sql); });
    // Whatever a preview reads: a change makes the preview in the grid stale.
    connect(ctlKanzleiVon, &SelectionField::Changed, this, [this] {
        // The client list shows the clients of the source office.
        ctlMandant->setOfficeFilter(ctlKanzleiVon->SelectedId().toInt());
        mCheckPreviewStale();
    });
    connect(ctlMandant, &SelectionField::Changed, this, [this] { mCheckPreviewStale(); });
    for (QCheckBox *box :
         {chkPapierkorb, chkMandantBis, chkInklbeendVP, chkInklBeendSA, chkInklOhneBerechnung, chkInklNieFakturiert})
        connect(box, &QCheckBox::toggled, this, [this] { mCheckPreviewStale(); });
    connect(ctlNumPickerAufJahr, &ctlNumPicker::Change, this, [this] { mCheckPreviewStale(); });
}

QString frmKanzleiumstellung::previewCaption(qint32 category) const
{
    PreviewChoice c;
    c.officeNr = ctlKanzleiVon->SelectedNr().toString();
    c.officeName = ctlKanzleiVon->SelectedName().toString();
    for (const SelectionEntry &e : ctlMandant->chosenEntries())
        c.clientNrs << e.nr;
    c.papierkorb = mbPapierkorb;
    c.mandantBis = mbMandantBis;
    c.year = ctlNumPickerAufJahr->Value().toInt();
    return ProgramSession::previewCaption(category, c);
}

void frmKanzleiumstellung::markPreviewStale(const QString &reason)
{
    if (mlShowData < 0 || !ctlBrowser->CurrentRecord())
        return;
    msStaleByRun = reason;
    ctlBrowser->setStale(reason);
}

void frmKanzleiumstellung::mCheckPreviewStale()
{
    if (mlShowData < 0 || !ctlBrowser->CurrentRecord() || !msStaleByRun.isEmpty())
        return;
    QString reason;
    try {
        SelectionInput now = selectionInput();
        now.mlKanzleiVon = ctlKanzleiVon->SelectedId().toInt();
        now.malManIds = fGetManIds();
        if (ctlKanzleiVon->unresolvedText().size() + ctlMandant->unresolvedText().size() > 0)
            reason = QStringLiteral("eine Eingabe nennt keine Kanzlei oder keinen Mandanten");
        else if (now.mlKanzleiVon != mlKanzleiVon || PS::build(mlShowData, now) != ctlBrowser->Sql())
            reason = QStringLiteral("die Auswahl wurde geändert, „Daten anzeigen“ zeigt die Zeilen neu");
    } catch (...) {
        Err().Clear();
        reason = QStringLiteral("die Auswahl ist nicht lesbar");
    }
    ctlBrowser->setStale(reason);
}

void frmKanzleiumstellung::cmdShowData_Click(qint16 Index)
{
    vbProc(__func__, this, OnError::Report, [&] {
        mbEingabeAbgelehnt = false;
        // An entry that names nothing must not widen the preview to every client.
        if (!mbEntriesResolved(QStringLiteral("Anzeige nicht möglich.  ")))
            return;
        mlKanzleiVon = toLong(ctlKanzleiVon->SelectedId());
        mlKanzleiAuf = toLong(ctlKanzleiAuf->SelectedId());
        if (mlKanzleiVon == 0) {
            mbEingabeAbgelehnt = true;
            // The target office is not needed for a preview.
            MessageBoxService::show(
                this,
                noSourceOfficeText(),
                QStringLiteral("Vemo Kanzleiumstellung"), MessageBoxService::Warning, MessageBoxService::Ok);
            return;
        }
        malManIds = fGetManIds();
        mlShowData = Index;
        ctlBrowser->ClearData();
        if (Index >= 0 && Index < CategoryCount)
            mShowPreview(Index);
    });
}

void frmKanzleiumstellung::ctlBrowser_DblClick()
{
    vbProc(__func__, this, OnError::Report, [&](VbProc &p) {
        if (mlShowData != PS::Auftrage)
            return;
        auto currentRow = [this] {
            const BrowserRecordset *record = ctlBrowser->CurrentRecord();
            if (!record)
                throw VbError(ErrNo::ObjectMissing,
                              QStringLiteral("Objektvariable oder With-Blockvariable nicht festgelegt"));
            return record->Row(0);
        };
        if (!currentRow())
            return;
        if (!moAk) {
            p.statementText = ComponentCheck::DescribeCreate(
                QStringLiteral("QVRkAuftragskarte.dll"), QStringLiteral("Set moAk = New QVRkAuftragskarte.CAuftrag"));
            moAk = ComponentFactory<ICAuftrag>::create();
            p.statementText.clear();
            moAk->Initialize(nullptr, 2);
        }
        const qint32 n = moAk->GetParameterCount();
        if (n < 0)
            throw VbError(ErrNo::SubscriptOutOfRange, QStringLiteral("Index außerhalb des gültigen Bereichs"));
        QVector<qint32> params(n + 1, 0);
        const std::optional<BrowserRow> row = currentRow();
        if (!row)
            return; // the row went away meanwhile
        const qint32 orderId = toLong(row->Field(1).FieldValue());
        if (orderId > 0) {
            if (params.size() <= CAuftrag::OrderIdIndex)
                throw VbError(ErrNo::SubscriptOutOfRange, QStringLiteral("Index außerhalb des gültigen Bereichs"));
            params[CAuftrag::OrderIdIndex] = orderId;
            moAk->ShowAuftrag(params);
        }
    });
}

// ---- the seven previews -------------------------------------------------------------------------

int frmKanzleiumstellung::checkValue(const QCheckBox *box)
{
    switch (box->checkState()) {
    case Qt::Unchecked: return 0;
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    }
    return 0;
}

SelectionInput frmKanzleiumstellung::selectionInput() const
{
    SelectionInput in;
    in.mlKanzleiVon = mlKanzleiVon;
    in.mlKanzleiAuf = mlKanzleiAuf;
    in.malManIds = malManIds;
    in.mbPapierkorb = mbPapierkorb;
    in.mbMandantBis = mbMandantBis;
    in.chkInklbeendVP = checkValue(chkInklbeendVP);
    in.chkInklBeendSA = checkValue(chkInklBeendSA);
    in.chkInklOhneBerechnung = checkValue(chkInklOhneBerechnung);
    in.chkInklNieFakturiert = checkValue(chkInklNieFakturiert);
    in.jahr = ctlNumPickerAufJahr->Value();
    return in;
}

void frmKanzleiumstellung::mShowPreview(qint32 category)
{
    msStaleByRun.clear();
    // How the order card opens (and closes) is said where it opens.
    ctlBrowser->view()->setToolTip(category == PS::Auftrage ? QStringLiteral("Doppelklick auf eine Zeile öffnet die "
                                                                             "Auftragskarte (Esc schließt sie).")
                                                            : QString());
    mShowPreviewInGrid(category, selectionInput(), previewCaption(category));
}
