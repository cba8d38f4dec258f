#pragma once

#include "db/DatabaseCommand.h"

#include <functional>

// The real database command, which calls a hook (on the database worker's thread) before it
// sends a statement or opens a result: a test uses it to act at a known point of a run.
class HookedCommand : public IDatabaseCommand {
public:
    static inline std::function<void(const QString &)> beforeExecute;

    bool Connect() override { return m_real.Connect(); }
    qint32 Execute(const QString &statement) override
    {
        if (beforeExecute)
            beforeExecute(statement);
        return m_real.Execute(statement);
    }
    qint32 OpenResultSet(const QString &s, qint32 o, const QString &e) override
    {
        if (beforeExecute)
            beforeExecute(s);
        return m_real.OpenResultSet(s, o, e);
    }
    qint32 ReadLong(const QString &c, qint32 o) override { return m_real.ReadLong(c, o); }
    bool Move(qint32 code) override { return m_real.Move(code); }
    bool CloseResultSet() override { return m_real.CloseResultSet(); }
    void Disconnect() override { m_real.Disconnect(); }
    qint32 ExecuteBound(const QString &s, const QVariantList &v) override { return m_real.ExecuteBound(s, v); }
    QVariant ReadValue(const QString &c) override { return m_real.ReadValue(c); }
    QStringList BeginTransactionStatements() override { return m_real.BeginTransactionStatements(); }
    void BeginTransaction() override { m_real.BeginTransaction(); }
    QStringList EndTransactionStatements(bool commit) override { return m_real.EndTransactionStatements(commit); }
    void EndTransaction(bool commit) override { m_real.EndTransaction(commit); }
    QString LockTableStatement(const QString &t) override { return m_real.LockTableStatement(t); }
    void LockTable(const QString &t) override { m_real.LockTable(t); }

private:
    DatabaseCommand m_real;
};
