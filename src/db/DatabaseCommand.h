#pragma once

#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>
#include <optional>

class QSqlQuery;

// The suite's database command component: one object per use, Connect, run one statement
// or one query, Disconnect. All failures are raised as VbError with the driver's number and
// description.
class IDatabaseCommand {
public:
    virtual ~IDatabaseCommand() = default;
    virtual bool Connect() = 0;
    // Runs one change statement; the result is the exact number of rows it changed.
    virtual qint32 Execute(const QString &statement) = 0;
    // Runs a query and reads all its rows in one go; the result is the number of rows, and
    // when it is above 0 the first row is current. The two further arguments are not used.
    virtual qint32 OpenResultSet(const QString &statement, qint32 options, const QString &extra) = 0;
    // The value of a column (found by name, regardless of case) of the current row.
    virtual qint32 ReadLong(const QString &column, qint32 options) = 0;
    // 1 first, 2 previous, 3 next, 4 last row; true while a row is current afterwards.
    virtual bool Move(qint32 code) = 0;
    virtual bool CloseResultSet() = 0;
    virtual void Disconnect() = 0;

    // ---- What the run journal needs beyond the suite's component ------------------------------
    // A component that offers none of it raises error 438 for each.
    //
    // A change statement with bound values: texts that must never become part of a statement
    // (names, the client selection) go in as values. The result is the exact number of rows.
    virtual qint32 ExecuteBound(const QString &statement, const QVariantList &values);
    // The value of a column of the current row as it came: text, date and time, number or null.
    virtual QVariant ReadValue(const QString &column);
    // One transaction on this object's connection in which a read and the change after it see the
    // same rows: REPEATABLE READ on PostgreSQL (a concurrent change makes the transaction fail with
    // ErrNo::TransactionConflict instead of changing other rows), SERIALIZABLE on SQL Server (the
    // rows read stay locked). The Statements functions answer, before anything is sent, the texts
    // that Begin and End send, so that they stand in the protocol first. Releasing the object or
    // Disconnect rolls an open transaction back.
    virtual QStringList BeginTransactionStatements();
    virtual void BeginTransaction();
    virtual QStringList EndTransactionStatements(bool commit);
    virtual void EndTransaction(bool commit);
    // Inside the transaction, before its first read: no other session may change rows of the
    // table until it ends (readers go on). A step that met concurrent changes again and again
    // takes this way, at the price of making the other writers wait.
    virtual QString LockTableStatement(const QString &table);
    virtual void LockTable(const QString &table);

    // Created through ComponentFactory<IDatabaseCommand> (errors/ComponentFactory.h), one object
    // per use; a test can put a failing component in its place.
    static std::unique_ptr<IDatabaseCommand> createDefault();
};

// The real component on Qt SQL, with the current suite home's database settings. Like database
// drivers with connection pooling, a released object leaves its connection open for the next
// object of the same thread (see DatabaseCommand.cpp); every statement still runs on its own.
class DatabaseCommand : public IDatabaseCommand {
public:
    DatabaseCommand();
    ~DatabaseCommand() override;

    bool Connect() override;
    qint32 Execute(const QString &statement) override;
    qint32 OpenResultSet(const QString &statement, qint32 options, const QString &extra) override;
    qint32 ReadLong(const QString &column, qint32 options) override;
    bool Move(qint32 code) override;
    bool CloseResultSet() override;
    void Disconnect() override;

    // The texts of the transaction and the table lock for each engine (the protocol shows them).
    static QStringList beginTransactionTexts(bool postgres);
    static QStringList endTransactionTexts(bool postgres, bool commit);
    static QString lockTableText(bool postgres, const QString &table);

    qint32 ExecuteBound(const QString &statement, const QVariantList &values) override;
    QVariant ReadValue(const QString &column) override;
    QStringList BeginTransactionStatements() override;
    void BeginTransaction() override;
    QStringList EndTransactionStatements(bool commit) override;
    void EndTransaction(bool commit) override;
    QString LockTableStatement(const QString &table) override;
    void LockTable(const QString &table) override;
    // The value of `column` in the first row of the batch's result that has that column (the
    // other results are read past); nothing when no result has it.
    static std::optional<qint64> countFromBatch(QSqlQuery &query, const QString &column);
    // The server's id of the session that the commands of `thread` use now (PostgreSQL's
    // backend pid, SQL Server's @@SPID); 0 when that thread holds none. Asked from another thread
    // (the window, while its run's worker waits for a statement) to tell a lock wait.
    static qint64 sessionOfThread(const QThread *thread);

private:
    QString m_connectionName;
    QString m_settingsKey; // the settings the connection was made with (pooling)
    QVector<QString> m_columns;
    QVector<QVariant> m_values; // row by row, m_columns.size() values each
    qsizetype m_rowCount = 0;
    QString m_lastColumn; // the column ReadLong looked up last, and its index
    qsizetype m_lastColumnIndex = -1;
    qsizetype m_current = -1;
    bool m_open = false;
    bool m_postgres = true; // the connection's dialect, known after Connect
    bool m_inTransaction = false;

    void endOpenTransaction(); // the release of the connection rolls back what is still open
};
