#pragma once

#include "db/DbSettings.h"
#include "errors/VbError.h"

#include <QAtomicInt>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

class QThread;
class QueryStreamWorker;
class StatementCancel;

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
//
// A caller that must not wait (the window while a slow statement runs) uses startAsync(), which
// answers through started() or startFailed(), and hands a stream that is still busy to retire():
// the statement is cancelled on the server where the driver allows it, and the stream goes away
// on its own once its worker is done; the caller takes a fresh stream meanwhile.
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
    // The same without waiting: answers the statement's generation; its result comes through
    // started() or startFailed() with that generation.
    quint64 startAsync(const QString &sql, int firstBatchSize);
    void fetchMore(int count);
    // True while a start or a fetch is under way in the worker (stop() would wait for it).
    bool isBusy() const;
    // Asks the server to stop the statement that the worker runs now (see StatementCancel);
    // false when the driver offers no way. Its result then fails; nothing else changes.
    bool cancelRunning();
    // Takes the stream over: drops its statement, cancels what runs and deletes the stream once
    // its worker is done, without waiting for it.
    static void retire(std::unique_ptr<QueryStream> stream);
    // Waits up to `ms` for the retired streams to end (the program does so before it ends).
    static void waitForRetired(int ms);
    // Drops the current statement; the connection stays open for the next one.
    void stop();
    quint64 generation() const { return m_generation; }
    // The server's id of the stream's session (PostgreSQL's backend pid, SQL Server's @@SPID),
    // 0 while it has none; another connection can ask the server what that session waits for.
    qint64 sessionId() const { return m_session->loadAcquire(); }

Q_SIGNALS:
    void rowsArrived(quint64 generation, const QList<QueryRow> &rows, bool finished);
    // An error while reading further rows (the statement itself ran).
    void failed(quint64 generation, qint32 number, const QString &description);
    // The answers to startAsync.
    void started(quint64 generation, const QueryStream::FirstBatch &batch);
    void startFailed(quint64 generation, const ErrorRecord &error);

private:
    // Runs work in the worker without waiting, counting it as under way until it is done.
    template <typename F> void post(F &&work);

    std::optional<DbSettings> m_settings;
    QThread *m_thread = nullptr;
    QueryStreamWorker *m_worker = nullptr;
    quint64 m_generation = 0;
    std::shared_ptr<StatementCancel> m_cancel;
    std::shared_ptr<QAtomicInt> m_underWay;
    std::shared_ptr<QAtomicInteger<qint64>> m_session;
    bool m_retired = false;
};
