#include "widgets/SelectionLookupDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
constexpr int EntryIndexRole = Qt::UserRole + 1;
constexpr int SearchTextRole = Qt::UserRole + 2;
constexpr int OfficeRole = Qt::UserRole + 3;

// Keeps the rows whose search form holds the search text, of the office (0: any).
class EntryFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void set(const QString &text, qint32 office)
    {
        m_text = SelectionLookupDialog::searchForm(text.trimmed());
        m_office = office;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const QModelIndex first = sourceModel()->index(row, 0, parent);
        if (m_office != 0 && first.data(OfficeRole).toInt() != m_office)
            return false;
        return m_text.isEmpty() || first.data(SearchTextRole).toString().contains(m_text);
    }

private:
    QString m_text;
    qint32 m_office = 0;
};
} // namespace

QString SelectionLookupDialog::searchForm(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text.toLower()) {
        switch (c.unicode()) {
        case 0x00e4: out += QLatin1String("ae"); break; // ä
        case 0x00f6: out += QLatin1String("oe"); break; // ö
        case 0x00fc: out += QLatin1String("ue"); break; // ü
        case 0x00df: out += QLatin1String("ss"); break; // ß
        case 0x1e9e: out += QLatin1String("ss"); break; // capital ß, lowered
        default: {
            // é, à, ç …: the letter without its accent.
            const QString plain = QString(c).normalized(QString::NormalizationForm_D);
            out += plain.isEmpty() ? QString(c) : QString(plain.at(0));
        }
        }
    }
    return out;
}

SelectionLookupDialog::SelectionLookupDialog(QWidget *parent, const QString &title, const QStringList &detailHeaders,
                                             const QList<SelectionEntry> &entries, bool multiSelect,
                                             const QList<qint32> &preselectedIds, qint32 officeFilter)
    : QDialog(parent), m_entries(entries), m_multiSelect(multiSelect)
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
    m_search->installEventFilter(this);
    layout->addWidget(m_search);

    QStringList headers{QStringLiteral("Nr"), QStringLiteral("Kurzname")};
    headers += detailHeaders;
    m_model = new QStandardItemModel(0, headers.size(), this);
    m_model->setHorizontalHeaderLabels(headers);
    m_chosen.fill(false, m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const SelectionEntry &e = m_entries.at(i);
        QList<QStandardItem *> row;
        auto *nr = new QStandardItem;
        nr->setData(e.nr, Qt::DisplayRole);
        nr->setData(static_cast<int>(i), EntryIndexRole);
        nr->setData(e.officeId, OfficeRole);
        nr->setData(searchForm(QString::number(e.nr) + QLatin1Char('\n') + e.name + QLatin1Char('\n')
                               + e.details.join(QLatin1Char('\n'))),
                    SearchTextRole);
        nr->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row << nr << new QStandardItem(e.name);
        for (int c = 0; c < detailHeaders.size(); ++c)
            row << new QStandardItem(e.details.value(c));
        for (QStandardItem *item : row)
            item->setEditable(false);
        m_model->appendRow(row);
        if (preselectedIds.contains(e.id))
            m_chosen[i] = true;
    }
    auto *filter = new EntryFilter(this);
    m_proxy = filter;
    m_proxy->setSourceModel(m_model);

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
    m_view->installEventFilter(this);
    layout->addWidget(m_view, 1);

    auto *bottom = new QHBoxLayout;
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("count"));
    bottom->addWidget(m_count, 1);
    m_allOffices = new QCheckBox(QStringLiteral("Mandanten aller Kanzleien zeigen"), this);
    m_allOffices->setObjectName(QStringLiteral("alleKanzleien"));
    m_allOffices->setVisible(officeFilter != 0);
    bottom->addWidget(m_allOffices);
    layout->addLayout(bottom);
    if (multiSelect) {
        auto *hint = new QLabel(QStringLiteral("Mehrere Einträge: mit Strg oder Umschalt anklicken. Gewählte Einträge "
                                               "bleiben gewählt, auch wenn die Suche sie ausblendet."),
                                this);
        hint->setWordWrap(true);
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
    connect(m_view, &QTableView::doubleClicked, this, [this] { takeAndAccept(); });
    connect(m_search, &QLineEdit::textChanged, this, &SelectionLookupDialog::setSearchText);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_showingChoice)
            takeFromView();
    });
    connect(m_allOffices, &QCheckBox::toggled, this, &SelectionLookupDialog::setAllOffices);
    m_allOffices->setProperty("vkOffice", officeFilter);
    applyFilter();

    showChoice();
    // Start at the first entry chosen, or at the top.
    const QModelIndexList chosen = m_view->selectionModel()->selectedRows(0);
    m_view->selectionModel()->setCurrentIndex(chosen.isEmpty() ? m_proxy->index(0, 0) : chosen.first(),
                                              QItemSelectionModel::NoUpdate);
    if (!chosen.isEmpty())
        m_view->scrollTo(chosen.first());
    updateCount();
    m_search->setFocus();
}

int SelectionLookupDialog::entryIndex(int proxyRow) const
{
    return m_proxy->index(proxyRow, 0).data(EntryIndexRole).toInt();
}

void SelectionLookupDialog::setAllOffices(bool all)
{
    if (m_allOffices->isChecked() != all)
        m_allOffices->setChecked(all); // comes back here through toggled
    applyFilter();
    updateCount();
}

void SelectionLookupDialog::setSearchText(const QString &text)
{
    if (m_search->text() != text)
        m_search->setText(text); // comes back here through textChanged
    applyFilter();
    updateCount();
}

// Rows the search hides lose their selection, not their choice.
void SelectionLookupDialog::applyFilter()
{
    m_showingChoice = true;
    static_cast<EntryFilter *>(m_proxy)->set(
        m_search->text(), m_allOffices->isChecked() ? 0 : m_allOffices->property("vkOffice").toInt());
    m_showingChoice = false;
    showChoice();
}

int SelectionLookupDialog::visibleCount() const { return m_proxy->rowCount(); }

void SelectionLookupDialog::updateCount()
{
    const int chosen = static_cast<int>(std::count(m_chosen.begin(), m_chosen.end(), true));
    // Of the entries the office filter leaves (all of them with "aller Kanzleien").
    const qint32 office = m_allOffices->isChecked() ? 0 : m_allOffices->property("vkOffice").toInt();
    const auto ofOffice = office == 0
                              ? m_entries.size()
                              : std::count_if(m_entries.begin(), m_entries.end(),
                                              [office](const SelectionEntry &e) { return e.officeId == office; });
    QString text = QStringLiteral("%1 von %2 Einträgen").arg(m_proxy->rowCount()).arg(ofOffice);
    if (m_multiSelect)
        text += QStringLiteral(", %1 ausgewählt").arg(chosen);
    m_count->setText(text);
}

// The visible rows show the choice as their selection.
void SelectionLookupDialog::showChoice()
{
    QItemSelection selection;
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        if (m_chosen.value(entryIndex(r)))
            selection.select(m_proxy->index(r, 0), m_proxy->index(r, m_proxy->columnCount() - 1));
    m_showingChoice = true;
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_showingChoice = false;
}

// The user changed the selection: the visible rows' choice follows it; hidden ones keep theirs.
void SelectionLookupDialog::takeFromView()
{
    if (!m_multiSelect)
        m_chosen.fill(false);
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        m_chosen[entryIndex(r)] = m_view->selectionModel()->isRowSelected(r, {});
    updateCount();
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

// Enter: the one entry the search leaves, else the current row.
void SelectionLookupDialog::takeAndAccept()
{
    int row = -1;
    if (m_proxy->rowCount() == 1)
        row = 0;
    else if (m_view->currentIndex().isValid())
        row = m_view->currentIndex().row();
    if (row >= 0) {
        if (!m_multiSelect)
            m_chosen.fill(false);
        m_chosen[entryIndex(row)] = true;
    }
    accept();
}

bool SelectionLookupDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_search || watched == m_view)) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
            takeAndAccept();
            return true;
        }
        // From the search into the list.
        if (watched == m_search && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && mods == Qt::NoModifier
            && m_proxy->rowCount() > 0) {
            m_view->setFocus();
            if (!m_view->currentIndex().isValid())
                m_view->selectionModel()->setCurrentIndex(m_proxy->index(0, 0), QItemSelectionModel::NoUpdate);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QList<SelectionEntry> SelectionLookupDialog::chosenEntries() const
{
    // In the order the list shows them, sorted as it is; hidden ones by the same order.
    QList<int> indexes;
    for (qsizetype i = 0; i < m_chosen.size(); ++i)
        if (m_chosen.at(i))
            indexes.append(static_cast<int>(i));
    const int column = m_view->horizontalHeader()->sortIndicatorSection();
    const bool desc = m_view->horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder;
    std::stable_sort(indexes.begin(), indexes.end(), [&](int a, int b) {
        const QVariant x = m_model->index(a, std::max(0, column)).data(Qt::DisplayRole);
        const QVariant y = m_model->index(b, std::max(0, column)).data(Qt::DisplayRole);
        const auto o = QVariant::compare(x, y);
        return desc ? o == QPartialOrdering::Greater : o == QPartialOrdering::Less;
    });
    QList<SelectionEntry> out;
    for (int i : indexes)
        out.append(m_entries.at(i));
    return out;
}
