#pragma once

#include <QString>
#include <QVector>
#include <memory>

// The service-agreement object of the order-card component (QVRkAuftragskarte.CAuftragCPM).
class ICAuftragCPM {
public:
    virtual ~ICAuftragCPM() = default;
    // Re-points the service agreements of the given standing orders (dauerAuftraege true) or
    // orders (false) to the office kanzleiAuf. Ids may repeat and may hold the placeholder 0,
    // which stands for no id. All changes of one call are one transaction: a failure rolls
    // them back and raises a VbError. The result is always true.
    virtual bool ChangeServiceagreementsKanzlei(const QVector<qint32> &ids, qint32 kanzleiAuf, bool dauerAuftraege) = 0;

    static std::unique_ptr<ICAuftragCPM> createDefault();
};

// The real one on dbo.tServicevereinbarung of the current suite database: a set-based
// UPDATE with bound parameters, the ids in batches. Each call opens its own connection in the
// calling thread and closes it before it returns.
class CAuftragCPM : public ICAuftragCPM {
public:
    // Ids per statement: SQL Server takes at most 2100 parameters per statement.
    static constexpr qsizetype SqlServerBatch = 2000;
    static constexpr qsizetype PostgresBatch = 10000;

    // batchSize 0: the engine's default above.
    explicit CAuftragCPM(qsizetype batchSize = 0) : m_batchSize(batchSize) {}

    bool ChangeServiceagreementsKanzlei(const QVector<qint32> &ids, qint32 kanzleiAuf, bool dauerAuftraege) override;

private:
    qsizetype m_batchSize;
};
