// The client selection and the three check boxes of the frame "Umstellung".
#include "frmKanzleiumstellung.h"

#include "errors/BSErrorHandling.h"
#include "errors/VbProc.h"
#include "widgets/MessageBoxService.h"

#include <QCheckBox>
#include <QPushButton>

// A multiple selection wins; the single SelectedId counts only when SelectedIds is empty. An empty
// result means that no client is chosen, and an id that is not a number raises TypeMismatch, which
// is passed on to the caller.
ClientIds frmKanzleiumstellung::fGetManIds()
{
    return vbProc(__func__, this, OnError::ReRaise, [&] {
        const QVariantList ids = ctlMandant->SelectedIds();
        if (ids.isEmpty()) {
            const QVariant id = ctlMandant->SelectedId();
            bool ok = true;
            // ok starts as true because a missing or null id skips toInt: that case ends as 0 and
            // so as an empty list, not as a type error.
            const qint32 n = id.isValid() && !id.isNull() ? id.toInt(&ok) : 0;
            if (!ok)
                throw VbError(ErrNo::TypeMismatch, QStringLiteral("Typen unverträglich (SelectedId)"));
            return n != 0 ? ClientIds{n} : ClientIds();
        }
        // In the order of the list, duplicates included.
        ClientIds chosen;
        chosen.reserve(ids.size());
        for (const QVariant &id : ids) {
            bool ok = false;
            chosen << id.toInt(&ok);
            if (!ok)
                throw VbError(ErrNo::TypeMismatch, QStringLiteral("Typen unverträglich (SelectedIds)"));
        }
        return chosen;
    });
}

void frmKanzleiumstellung::ctlMandant_Validate(qint16 &)
{
    // The focus may always leave the field: the cancel flag is never set.
    vbProc(__func__, this, OnError::Report, [&] {
        malManIds = fGetManIds();
        // Clearing the selection only unlocks the boxes. Their states stay as the lock left them,
        // so after a client was chosen and removed, chkMandantBis is still checked and
        // chkPapierkorb still unchecked.
        if (malManIds.isEmpty()) {
            chkMandantBis->setEnabled(true);
            chkPapierkorb->setEnabled(true);
        } else {
            // The values reach mbPapierkorb and mbMandantBis through the click handlers.
            chkPapierkorb->setChecked(false);
            chkPapierkorb->setEnabled(false);
            chkMandantBis->setChecked(true);
            chkMandantBis->setEnabled(false);
        }
    });
}

void frmKanzleiumstellung::ctlMandant_Changed() {}

void frmKanzleiumstellung::chkPapierkorb_Click()
{
    vbProc(__func__, this, OnError::Report, [&] { mbPapierkorb = chkPapierkorb->checkState() == Qt::Checked; });
}

void frmKanzleiumstellung::chkMandantBis_Click()
{
    vbProc(__func__, this, OnError::Report, [&] { mbMandantBis = chkMandantBis->checkState() == Qt::Checked; });
}

void frmKanzleiumstellung::chkDatensicherung_Click()
{
    vbProc(__func__, this, OnError::Report, [&] {
        cmdFertig->setEnabled(chkDatensicherung->checkState() == Qt::Checked);
        mProtocolBackup(chkDatensicherung->checkState() == Qt::Checked);
    });
    // Runs after the handler above, since the hint text is computed from the check box's current
    // state.
    mUpdateFertigHinweis();
}

// Goes through all three fields before it reports, so one message names every unresolved entry. It
// only ever sets mbEingabeAbgelehnt; cmdFertig_Click clears the flag before calling.
bool frmKanzleiumstellung::mbEntriesResolved(const QString &headline)
{
    QStringList lines;
    SelectionField *first = nullptr;
    for (SelectionField *field : {ctlKanzleiVon, ctlKanzleiAuf, ctlMandant}) {
        if (!field->hasUnresolvedEntry())
            continue;
        if (!first)
            first = field;
        // The three-argument form of arg replaces all markers in one pass, so a typed text such as
        // "%3" is shown as it stands.
        lines.append(QStringLiteral("Im Feld \"%1\" steht \"%2\": %3. Korrigieren oder leeren Sie das Feld.")
                         .arg(field->caption(), field->unresolvedText(), field->unresolvedReason()));
    }
    if (!first)
        return true;
    mbEingabeAbgelehnt = true;
    MessageBoxService::show(this, headline + kCrLf + lines.join(kCrLf), QStringLiteral("Vemo Kanzleiumstellung"),
                            MessageBoxService::Warning, MessageBoxService::Ok);
    // The first in the order of the loop, from ctlKanzleiVon to ctlMandant.
    first->setFocus();
    return false;
}

// The first two reasons return alone and hide the rest; the others are joined into one sentence.
// With the backup box unchecked and no category checked, both appear, separated by a comma. An
// empty string means there is nothing to report.
QString frmKanzleiumstellung::fertigHinweis()
{
    if (!chkDatensicherung->isEnabled() && !mbSchedulerVerfuegbar)
        return QStringLiteral("„Ausführen“ ist gesperrt: der Scheduler-Dienst ist nicht erreichbar.");
    if (moRun->mbLockRefused)
        return QStringLiteral("Zuletzt abgewiesen: eine Umstellung eines anderen Programms läuft.");
    QStringList missing;
    if (chkDatensicherung->checkState() != Qt::Checked)
        missing << QStringLiteral("„Aktuelle Datensicherung wurde erstellt.“ ist nicht angehakt");
    if (std::none_of(chkSelection.begin(), chkSelection.end(),
                     [](const QCheckBox *box) { return box->checkState() == Qt::Checked; }))
        missing << QStringLiteral("keine Kategorie angehakt");
    // Only what is known without taking a typed text (which leaving the field does).
    for (const SelectionField *field : {ctlKanzleiVon, ctlKanzleiAuf, ctlMandant})
        if (!field->unresolvedText().isEmpty()) {
            missing << QStringLiteral("„%1“ nennt keinen Eintrag").arg(field->caption());
            // One field is enough for the hint: if ctlKanzleiVon and ctlMandant are both
            // unresolved, only the first caption appears. mbEntriesResolved lists them all.
            break;
        }
    if (missing.isEmpty())
        return {};
    return QStringLiteral("„Ausführen“: ") + missing.join(QStringLiteral(", ")) + QLatin1Char('.');
}

void frmKanzleiumstellung::mUpdateFertigHinweis()
{
    // Callers need not check whether the label exists.
    if (!lblFertigHinweis)
        return;
    const QString text = fertigHinweis();
    lblFertigHinweis->setText(text);
    lblFertigHinweis->setToolTip(text);
}
