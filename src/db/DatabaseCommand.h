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

    // The value of `column` in the first row of the batch's result that has that column (the
    // other results are read past); nothing when no result has it.
    static std::optional<qint64> countFromBatch(QSqlQuery &query, const QString &column);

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
};
