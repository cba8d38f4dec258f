#pragma once

#include "db/DbSettings.h"
#include "errors/VbError.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

class QThread;
class QueryStreamWorker;

using QueryRow = QList<QVariant>;

// Streams the rows of one SELECT at a time, forward-only, on a connection of its own that a
// worker thread owns (on PostgreSQL a NO SCROLL cursor in a read-only transaction, fetched batch
// by batch, so the server plans for the first rows; a default result set on SQL Server). Rows
// are read from the server only as they are asked for, so memory does not grow with the size
// of the result.
//
// Use from the GUI thread:
//   QueryStream s(settings);
//   auto first = s.start(sql, 200);     // blocks until the statement ran and the first batch
//                                        // arrived; raises the statement's error as VbError
//   connect(&s, &QueryStream::rowsArrived, ...);
//   s.fetchMore(500);                    // asynchronous; rows arrive through rowsArrived
// A new start() abandons the old statement: batches of it that are still under way carry an
// older generation and must be dropped by the receiver. The worker never runs a second
// statement on a connection whose result is still being read: on PostgreSQL it rolls the
// cursor's transaction back, on SQL Server it closes the ODBC cursor (the driver cancels the rest
// of the result); the connection stays for the next statement unless it was lost.
class QueryStream : public QObject {
    Q_OBJECT
public:
    struct FirstBatch {
        quint64 generation = 0;
        QStringList columns;
        QList<QueryRow> rows;
        bool finished = false; // true when the result has no further rows
    };

    explicit QueryStream(std::optional<DbSettings> settings = std::nullopt, QObject *parent = nullptr);
    ~QueryStream() override;

    FirstBatch start(const QString &sql, int firstBatchSize);
    void fetchMore(int count);
    // Drops the current statement; the connection stays open for the next one.
    void stop();
    quint64 generation() const { return m_generation; }

Q_SIGNALS:
    void rowsArrived(quint64 generation, const QList<QueryRow> &rows, bool finished);
    // An error while reading further rows (the statement itself ran).
    void failed(quint64 generation, qint32 number, const QString &description);

private:
    std::optional<DbSettings> m_settings;
    QThread *m_thread = nullptr;
    QueryStreamWorker *m_worker = nullptr;
    quint64 m_generation = 0;
};
