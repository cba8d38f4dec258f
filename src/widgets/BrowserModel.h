#pragma once

#include "db/QueryStream.h"

#include <QAbstractTableModel>
#include <QPointer>

// The grid's rows: the statement's result as far as it has been read. Further rows are asked
// for when the view scrolls near the end (canFetchMore/fetchMore) and arrive asynchronously
// from the query stream; rows of an earlier statement (an older generation) are dropped.
// Sorting sorts the rows that are loaded; rows that arrive later are sorted in.
class BrowserModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int FetchBatchSize = 500;

    explicit BrowserModel(QObject *parent = nullptr);

    // Shows the first batch of a statement that is read through the given stream.
    void setResult(QueryStream *stream, const QStringList &headers, const QueryStream::FirstBatch &batch);
    // Forgets the rows; nothing more is fetched until the next setResult.
    void clear();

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
    const QStringList &columnNames() const { return m_columnNames; }
    const QStringList &headers() const { return m_headers; }
    const QueryRow &row(int r) const { return m_rows.at(r); }
    // The display text of a value, as the grid shows it.
    static QString displayText(const QVariant &value);

Q_SIGNALS:
    // Rows arrived, the end was reached, reading failed or the sort changed.
    void stateChanged();

private:
    void onRowsArrived(quint64 generation, const QList<QueryRow> &rows, bool finished);
    void onFailed(quint64 generation, qint32 number, const QString &description);
    void applySort();

    QPointer<QueryStream> m_stream;
    QMetaObject::Connection m_rowsConnection;
    QMetaObject::Connection m_failConnection;
    quint64 m_generation = 0;
    bool m_active = false;
    bool m_finished = true;
    bool m_pending = false;
    QStringList m_columnNames;
    QStringList m_headers;
    QList<QueryRow> m_rows;
    QString m_readError;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
