#include "widgets/BrowserModel.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <numeric>

namespace {

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong: return true;
    default: return false;
    }
}

// Empty values first, then numbers by value, dates by time, texts by the user's collation.
int compareValues(const QVariant &a, const QVariant &b)
{
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    if (isNumber(a) && isNumber(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const QPartialOrdering o = QVariant::compare(a, b);
    if (a.typeId() == b.typeId() && a.typeId() != QMetaType::QString && o != QPartialOrdering::Unordered)
        return o == QPartialOrdering::Less ? -1 : (o == QPartialOrdering::Greater ? 1 : 0);
    return QString::localeAwareCompare(a.toString(), b.toString());
}

} // namespace

BrowserModel::BrowserModel(QObject *parent) : QAbstractTableModel(parent) {}

QString BrowserModel::displayText(const QVariant &v)
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return QLocale(QLocale::German, QLocale::Germany).toString(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("Ja") : QStringLiteral("Nein");
    default: return v.toString();
    }
}

void BrowserModel::setResult(QueryStream *stream, const QStringList &headers, const QueryStream::FirstBatch &batch)
{
    beginResetModel();
    disconnect(m_rowsConnection);
    disconnect(m_failConnection);
    m_stream = stream;
    m_generation = batch.generation;
    m_active = true;
    m_finished = batch.finished;
    m_pending = false;
    m_columnNames = batch.columns;
    m_headers = headers;
    m_rows = batch.rows;
    m_readError.clear();
    m_sortColumn = -1;
    m_sortOrder = Qt::AscendingOrder;
    m_rowsConnection = connect(stream, &QueryStream::rowsArrived, this, &BrowserModel::onRowsArrived);
    m_failConnection = connect(stream, &QueryStream::failed, this, &BrowserModel::onFailed);
    endResetModel();
    Q_EMIT stateChanged();
}

void BrowserModel::clear()
{
    beginResetModel();
    disconnect(m_rowsConnection);
    disconnect(m_failConnection);
    m_stream = nullptr;
    m_active = false;
    m_finished = true;
    m_pending = false;
    m_columnNames.clear();
    m_headers.clear();
    m_rows.clear();
    m_readError.clear();
    m_sortColumn = -1;
    endResetModel();
    Q_EMIT stateChanged();
}

int BrowserModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int BrowserModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columnNames.size());
}

QVariant BrowserModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QVariant &v = m_rows.at(index.row()).value(index.column());
    switch (role) {
    case Qt::DisplayRole: return displayText(v);
    case Qt::EditRole: return v;
    case Qt::TextAlignmentRole:
        return isNumber(v) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant BrowserModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= m_headers.size())
            return {};
        if (role == Qt::DisplayRole)
            return m_headers.at(section);
        if (role == Qt::ToolTipRole && m_sortColumn == section && !m_finished)
            return QStringLiteral("Sortiert sind nur die bisher geladenen Zeilen.");
        return {};
    }
    if (role == Qt::DisplayRole && section >= 0 && section < m_rows.size())
        return section + 1;
    return {};
}

bool BrowserModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_active && !m_finished && !m_pending && m_stream;
}

void BrowserModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    m_pending = true;
    m_stream->fetchMore(FetchBatchSize);
    Q_EMIT stateChanged();
}

void BrowserModel::onRowsArrived(quint64 generation, const QList<QueryRow> &rows, bool finished)
{
    if (!m_active || generation != m_generation)
        return; // a batch of an earlier statement
    m_pending = false;
    // Before the insertion: a view may ask for more while it takes the new rows, and must not
    // ask for rows after the last one (the request would never be answered).
    m_finished = finished;
    if (!rows.isEmpty()) {
        const int first = static_cast<int>(m_rows.size());
        beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
        m_rows += rows;
        endInsertRows();
    }
    if (m_sortColumn >= 0 && !rows.isEmpty())
        applySort();
    Q_EMIT stateChanged();
}

void BrowserModel::onFailed(quint64 generation, qint32 number, const QString &description)
{
    if (!m_active || generation != m_generation)
        return;
    m_pending = false;
    m_finished = true; // nothing more can be read from this result
    m_readError = QStringLiteral("Fehler %1: %2").arg(number).arg(description);
    Q_EMIT stateChanged();
}

void BrowserModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    applySort();
    Q_EMIT stateChanged();
}

void BrowserModel::applySort()
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    const int c = m_sortColumn;
    const bool desc = m_sortOrder == Qt::DescendingOrder;
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const int r = compareValues(m_rows.at(x).value(c), m_rows.at(y).value(c));
        return desc ? r > 0 : r < 0;
    });
    QList<QueryRow> sorted;
    sorted.reserve(m_rows.size());
    std::vector<int> newRowOf(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.append(m_rows.at(order[i]));
        newRowOf[order[i]] = static_cast<int>(i);
    }
    m_rows = std::move(sorted);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &idx : from)
        to.append(index(newRowOf[idx.row()], idx.column()));
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
