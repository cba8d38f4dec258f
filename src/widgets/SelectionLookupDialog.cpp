#include "widgets/SelectionLookupDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
constexpr int EntryIndexRole = Qt::UserRole + 1;
}

SelectionLookupDialog::SelectionLookupDialog(QWidget *parent, const QString &title, const QStringList &detailHeaders,
                                             const QList<SelectionEntry> &entries, bool multiSelect,
                                             const QList<qint32> &preselectedIds)
    : QDialog(parent), m_entries(entries)
{
    setObjectName(QStringLiteral("SelectionLookupDialog"));
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(560, 420);
    auto *layout = new QVBoxLayout(this);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(QStringLiteral("Suchen (Nummer oder Name)"));
    m_search->setClearButtonEnabled(true);
    layout->addWidget(m_search);

    QStringList headers{QStringLiteral("Nr"), QStringLiteral("Kurzname")};
    headers += detailHeaders;
    m_model = new QStandardItemModel(0, headers.size(), this);
    m_model->setHorizontalHeaderLabels(headers);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const SelectionEntry &e = m_entries.at(i);
        QList<QStandardItem *> row;
        auto *nr = new QStandardItem;
        nr->setData(e.nr, Qt::DisplayRole);
        nr->setData(static_cast<int>(i), EntryIndexRole);
        nr->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row << nr << new QStandardItem(e.name);
        for (int c = 0; c < detailHeaders.size(); ++c)
            row << new QStandardItem(e.details.value(c));
        for (QStandardItem *item : row)
            item->setEditable(false);
        m_model->appendRow(row);
    }
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setFilterKeyColumn(-1);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("list"));
    m_view->setModel(m_proxy);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSortingEnabled(true);
    m_view->sortByColumn(0, Qt::AscendingOrder);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->resizeColumnsToContents();
    layout->addWidget(m_view, 1);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("count"));
    layout->addWidget(m_count);
    if (multiSelect) {
        auto *hint = new QLabel(QStringLiteral("Mehrere Einträge: mit Strg oder Umschalt anklicken."), this);
        layout->addWidget(hint);
    }

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Übernehmen"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("accept"));
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("reject"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_view, &QTableView::doubleClicked, this, &QDialog::accept);
    connect(m_search, &QLineEdit::textChanged, this, &SelectionLookupDialog::setSearchText);

    QList<qint32> numbers;
    for (const SelectionEntry &e : m_entries)
        if (preselectedIds.contains(e.id))
            numbers.append(e.nr);
    selectNumbers(numbers);
    updateCount();
    m_search->setFocus();
}

void SelectionLookupDialog::setSearchText(const QString &text)
{
    if (m_search->text() != text)
        m_search->setText(text); // comes back here through textChanged
    m_proxy->setFilterFixedString(text.trimmed());
    updateCount();
}

int SelectionLookupDialog::visibleCount() const { return m_proxy->rowCount(); }

void SelectionLookupDialog::updateCount()
{
    m_count->setText(QStringLiteral("%1 von %2 Einträgen").arg(m_proxy->rowCount()).arg(m_entries.size()));
}

void SelectionLookupDialog::selectNumbers(const QList<qint32> &numbers)
{
    QItemSelection selection;
    for (int r = 0; r < m_proxy->rowCount(); ++r) {
        const QModelIndex idx = m_proxy->index(r, 0);
        if (numbers.contains(idx.data(Qt::DisplayRole).toInt()))
            selection.select(idx, m_proxy->index(r, m_proxy->columnCount() - 1));
    }
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!selection.isEmpty()) {
        m_view->selectionModel()->setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);
        m_view->scrollTo(selection.first().topLeft());
    }
}

QList<SelectionEntry> SelectionLookupDialog::chosenEntries() const
{
    QList<SelectionEntry> chosen;
    QModelIndexList rows = m_view->selectionModel()->selectedRows(0);
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &idx : rows)
        chosen.append(m_entries.at(idx.data(EntryIndexRole).toInt()));
    return chosen;
}
