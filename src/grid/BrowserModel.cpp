#include "grid/BrowserModel.h"

#include <QBrush>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QPalette>
#include <QTimer>
#include <limits>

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
    case QMetaType::Float: {
        // Amounts as an office reads them: German separators and at least two decimals
        // ("1.234,50"); more only where the value has them.
        const QLocale de(QLocale::German, QLocale::Germany);
        const double d = v.toDouble();
        const QString shortest = de.toString(d, 'f', QLocale::FloatingPointShortest);
        const qsizetype comma = shortest.indexOf(de.decimalPoint());
        return comma < 0 || shortest.size() - comma - 1 <= 2 ? de.toString(d, 'f', 2) : shortest;
    }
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
    m_total = -1;
    m_columnNames = batch.columns;
    m_headers = headers;
    m_store.clear();
    m_readError.clear();
    if (!m_store.append(batch.rows, &m_readError))
        m_finished = true;
    m_rowCount = loadedCount();
    m_sortColumn = -1;
    m_sortOrder = Qt::AscendingOrder;
    m_wanted = -1;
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
    m_rowCount = 0;
    m_total = -1;
    m_columnNames.clear();
    m_headers.clear();
    m_store.clear();
    m_readError.clear();
    m_sortColumn = -1;
    m_wanted = -1;
    endResetModel();
    Q_EMIT stateChanged();
}

void BrowserModel::setServerSort(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    Q_EMIT stateChanged();
}

int BrowserModel::targetRowCount() const
{
    const qint64 loaded = m_store.size();
    const qint64 n = m_finished || m_total < 0 ? loaded : std::max(loaded, m_total);
    return static_cast<int>(std::min<qint64>(n, std::numeric_limits<int>::max()));
}

// Tells the views how many rows there are now: more when the count came or rows beyond it
// arrived, fewer when the read ended short of the count (rows deleted since it was taken).
void BrowserModel::announceRowCount()
{
    const int target = targetRowCount();
    if (target > m_rowCount) {
        beginInsertRows({}, m_rowCount, target - 1);
        m_rowCount = target;
        endInsertRows();
    } else if (target < m_rowCount) {
        beginRemoveRows({}, target, m_rowCount - 1);
        m_rowCount = target;
        endRemoveRows();
    }
}

void BrowserModel::setTotalCount(qint64 rows)
{
    if (!m_active)
        return;
    m_total = rows;
    announceRowCount();
    Q_EMIT stateChanged();
}

int BrowserModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rowCount; }

int BrowserModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columnNames.size());
}

QVariant BrowserModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (!isLoaded(index.row())) {
        // Counted but not read yet (the grid asks for the rows it shows).
        if (role == Qt::DisplayRole)
            return index.column() == 0 ? QStringLiteral("…") : QString();
        if (role == Qt::ForegroundRole)
            return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole)
        return {};
    const QVariant v = m_store.row(index.row()).value(index.column());
    switch (role) {
    case Qt::DisplayRole: return displayText(v);
    case Qt::EditRole: return v;
    default:
        return isNumber(v) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

QVariant BrowserModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= m_headers.size())
            return {};
        if (role == Qt::DisplayRole)
            return m_headers.at(section);
        return {};
    }
    if (role == Qt::DisplayRole && section >= 0 && section < m_rowCount)
        return section + 1;
    return {};
}

bool BrowserModel::canFetchMore(const QModelIndex &parent) const
{
    // Once the count is known every row is there already and unread ones are read as they
    // show; only when every counted row is read may there be more (rows added since the count).
    return !parent.isValid() && m_active && !m_finished && !m_pending && m_stream
           && (m_total < 0 || loadedCount() >= m_rowCount);
}

void BrowserModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    m_pending = true;
    m_stream->fetchMore(FetchBatchSize);
    Q_EMIT stateChanged();
}

void BrowserModel::readUpTo(int row)
{
    if (row <= m_wanted || row < loadedCount())
        return;
    m_wanted = row;
    if (!m_fetchScheduled) {
        // Not at once: the view may be painting or scrolling.
        m_fetchScheduled = true;
        QTimer::singleShot(0, this, &BrowserModel::fetchWanted);
    }
}

void BrowserModel::fetchWanted()
{
    m_fetchScheduled = false;
    if (!m_active || m_finished || m_pending || !m_stream || m_wanted < loadedCount())
        return;
    // Close by: the usual batch; far ahead: larger batches, so that a jump to the end does not
    // cost a round trip per 500 rows.
    const int missing = m_wanted - loadedCount() + 1;
    const int n = std::clamp(missing + FetchBatchSize, FetchBatchSize, ReadAheadBatchSize);
    m_pending = true;
    m_stream->fetchMore(n);
    Q_EMIT stateChanged();
}

void BrowserModel::onRowsArrived(quint64 generation, const QList<QueryRow> &rows, bool finished)
{
    if (!m_active || generation != m_generation)
        return; // a batch of an earlier statement
    m_pending = false;
    const int oldLoaded = loadedCount();
    const int oldRowCount = m_rowCount;
    if (!m_store.append(rows, &m_readError))
        finished = true; // the rows cannot be kept: nothing more is read
    // Before the insertion: a view may ask for more while it takes the new rows, and must not
    // ask for rows after the last one (the request would never be answered).
    m_finished = finished;
    // Rows that were shown as "…" have their values now.
    const int changedEnd = std::min(loadedCount(), oldRowCount);
    if (changedEnd > oldLoaded)
        Q_EMIT dataChanged(index(oldLoaded, 0), index(changedEnd - 1, columnCount() - 1));
    announceRowCount();
    Q_EMIT stateChanged();
    if (!m_finished && m_wanted >= loadedCount())
        fetchWanted();
    else if (canFetchMore({}) && m_total >= 0)
        fetchMore({}); // every counted row is read: learn whether the result ends here
}

void BrowserModel::onFailed(quint64 generation, qint32 number, const QString &description)
{
    if (!m_active || generation != m_generation)
        return;
    m_pending = false;
    m_finished = true; // nothing more can be read from this result
    m_readError = QStringLiteral("Fehler %1: %2").arg(number).arg(description);
    announceRowCount();
    Q_EMIT stateChanged();
}

void BrowserModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount() || !m_active)
        return;
    Q_EMIT sortRequested(column, order);
}
