#pragma once

#include "db/QueryStream.h"
#include "grid/BrowserRowStore.h"

#include <QAbstractTableModel>
#include <QPointer>

// The grid's rows: the statement's result as far as it has been read from the query stream,
// kept in a BrowserRowStore (a window of pages in memory, the rest sealed in a temporary file),
// so that memory stays bounded however far the user scrolls.
//
// While the number of rows is not known, the model has the rows read so far and asks for more
// when the view reaches the end (canFetchMore/fetchMore). Once the server's count is known
// (setTotalCount), the model has that many rows at once: the scroll bar shows the whole result,
// a row not read yet shows "…", and the grid asks for the rows it shows (readUpTo), which the
// stream reads on to (in larger batches when the view jumps far ahead). When the read ends, the
// row count is the number of rows actually read. Rows of an earlier statement (an older
// generation) are dropped.
//
// Sorting is the server's: sort() asks for the statement to be run again in that order
// (sortRequested); the model never reorders rows itself.
class BrowserModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int FetchBatchSize = 500;
    static constexpr int ReadAheadBatchSize = 5000;

    explicit BrowserModel(QObject *parent = nullptr);

    // Shows the first batch of a statement that is read through the given stream. The count
    // stays unknown until setTotalCount.
    void setResult(QueryStream *stream, const QStringList &headers, const QueryStream::FirstBatch &batch);
    // Forgets the rows; nothing more is fetched until the next setResult.
    void clear();
    // The number of rows the server counted for the statement; -1 for unknown.
    void setTotalCount(qint64 rows);
    qint64 totalCount() const { return m_total; }
    // Rows read from the server so far.
    int loadedCount() const { return static_cast<int>(m_store.size()); }
    bool isLoaded(int row) const { return row >= 0 && row < loadedCount(); }
    // Reads on until this row is read (the grid asks for the last row it shows).
    void readUpTo(int row);
    // The order the server was asked for (-1: the statement's own), shown by the header.
    void setServerSort(int column, Qt::SortOrder order);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    bool isActive() const { return m_active; }
    bool isFinished() const { return m_finished; }
    bool isFetching() const { return m_pending; }
    const QString &readError() const { return m_readError; }
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    const QStringList &columnNames() const { return m_columnNames; }
    const QStringList &headers() const { return m_headers; }
    // A row that has been read (an empty row for one that has not).
    QueryRow row(int r) const { return m_store.row(r); }
    BrowserRowStore &store() { return m_store; }
    // The display text of a value, as the grid (and the order card) shows it: dates as
    // dd.MM.yyyy, amounts with German separators and at least two decimals, whole numbers plain.
    static QString displayText(const QVariant &value);

Q_SIGNALS:
    // Rows arrived, the count came, the end was reached, reading failed or the order changed.
    void stateChanged();
    // The user asked for the rows in another order (a click on a header).
    void sortRequested(int column, Qt::SortOrder order);

private:
    void onRowsArrived(quint64 generation, const QList<QueryRow> &rows, bool finished);
    void onFailed(quint64 generation, qint32 number, const QString &description);
    // The row count the model should announce now.
    int targetRowCount() const;
    void announceRowCount();
    void fetchWanted();

    QPointer<QueryStream> m_stream;
    QMetaObject::Connection m_rowsConnection;
    QMetaObject::Connection m_failConnection;
    quint64 m_generation = 0;
    bool m_active = false;
    bool m_finished = true;
    bool m_pending = false;
    int m_rowCount = 0; // as announced to the views
    qint64 m_total = -1;
    QStringList m_columnNames;
    QStringList m_headers;
    BrowserRowStore m_store;
    QString m_readError;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    int m_wanted = -1;
    bool m_fetchScheduled = false;
};
