#include "RunsDialog.h"

#include "changeover/RunJournalStatements.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
enum Column {
    ColNr,
    ColDate,
    ColUser,
    ColFrom,
    ColTo,
    ColClients,
    ColOrders,
    ColStanding,
    ColState,
    ColLeft,
    ColCheck,
    ColumnCount
};
}

RunsDialog::RunsDialog(const QList<RunInfo> &runs, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgUmstellungen"));
    setWindowTitle(QStringLiteral("Umstellungen"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(
        QStringLiteral("Die Umstellungen laut Umstellungsjournal, die neueste zuerst. Eine "
                       "abgeschlossene oder abgebrochene Umstellung kann rückgängig gemacht werden; was bei ihr nicht "
                       "umgestellt wurde, lässt sich als eigene Umstellung wiederholen. „Nachprüfen“ prüft in der Datenbank, "
                       "ob die Umstellung vollständig ist und so geblieben ist."),
        this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("tblUmstellungen"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Nr."), QStringLiteral("Gestartet"), QStringLiteral("Benutzer"), QStringLiteral("von Kanzlei"),
         QStringLiteral("auf Kanzlei"), QStringLiteral("Mandanten"), QStringLiteral("Aufträge"),
         QStringLiteral("Daueraufträge"), QStringLiteral("Zustand"), QStringLiteral("Nicht umgestellt"),
         QStringLiteral("Nachprüfung")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table);

    auto *buttons = new QDialogButtonBox(this);
    m_undo = buttons->addButton(QStringLiteral("&Rückgängig machen …"), QDialogButtonBox::ActionRole);
    m_undo->setObjectName(QStringLiteral("cmdRueckgaengig"));
    m_repeat =
        buttons->addButton(QStringLiteral("&Fehlgeschlagene Schritte wiederholen …"), QDialogButtonBox::ActionRole);
    m_repeat->setObjectName(QStringLiteral("cmdWiederholen"));
    m_check = buttons->addButton(QStringLiteral("&Nachprüfen"), QDialogButtonBox::ActionRole);
    m_check->setObjectName(QStringLiteral("cmdNachpruefen"));
    QPushButton *close = buttons->addButton(QStringLiteral("&Schließen"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("cmdSchliessen"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_undo, &QPushButton::clicked, this, [this] {
        const int row = m_table->currentRow();
        if (row >= 0 && row < m_runs.size())
            Q_EMIT undoRequested(m_runs.at(row).id);
    });
    connect(m_repeat, &QPushButton::clicked, this, [this] {
        const int row = m_table->currentRow();
        if (row >= 0 && row < m_runs.size())
            Q_EMIT repeatRequested(m_runs.at(row).id);
    });
    connect(m_check, &QPushButton::clicked, this, [this] {
        const int row = m_table->currentRow();
        if (row >= 0 && row < m_runs.size())
            Q_EMIT checkRequested(m_runs.at(row).id);
    });
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &RunsDialog::updateButtons);
    resize(1000, 420);
    setRuns(runs);
}

void RunsDialog::setRuns(const QList<RunInfo> &runs)
{
    m_runs = runs;
    m_table->setRowCount(int(runs.size()));
    const QLocale de(QLocale::German);
    for (int r = 0; r < runs.size(); ++r) {
        const RunInfo &run = runs.at(r);
        const QString nr = run.bezugLaufId > 0
                               ? QStringLiteral("%1 (Wiederholung zu %2)").arg(run.id).arg(run.bezugLaufId)
                               : QString::number(run.id);
        const QStringList cells{nr,
                                run.beginn.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                                run.benutzer + QStringLiteral(" (") + run.rechner + QLatin1Char(')'),
                                run.kanzleiVonText,
                                run.kanzleiAufText,
                                de.toString(run.mandanten),
                                de.toString(run.auftraege),
                                de.toString(run.dauerauftraege),
                                run.stateText(),
                                run.nichtUmgestellt,
                                run.checkText()};
        for (int c = 0; c < ColumnCount; ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            if (c == ColNr || c == ColClients || c == ColOrders || c == ColStanding)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(r, c, item);
        }
    }
    m_table->resizeColumnsToContents();
    if (!runs.isEmpty())
        m_table->selectRow(0);
    updateButtons();
}

void RunsDialog::updateButtons()
{
    const int row = m_table->currentRow();
    const bool chosen = row >= 0 && row < m_runs.size();
    m_undo->setEnabled(chosen && m_runs.at(row).zustand != RunJournalStatements::Undone
                       && !m_runs.at(row).movedNothing());
    // An ended run with steps that did not go through; one still open is offered for completion.
    m_repeat->setEnabled(chosen && !m_runs.at(row).nichtUmgestellt.isEmpty()
                         && (m_runs.at(row).zustand == RunJournalStatements::Finished
                             || m_runs.at(row).zustand == RunJournalStatements::Cancelled));
    // Ended and not undone: what the check looks at is there.
    m_check->setEnabled(chosen
                        && (m_runs.at(row).zustand == RunJournalStatements::Finished
                            || m_runs.at(row).zustand == RunJournalStatements::Cancelled));
}
