#pragma once

#include "changeover/ChangeoverContext.h"

// The online synchronisation after the steps: the collected client numbers go to the portal
// (moKsd), the service agreements of the collected standing orders and orders to the target
// office (moAuftragCPM). Both objects are created on first use and kept in the context's
// window variables. An error text of the portal is a kind 2 entry and one more problem; any
// raised error goes up with the procedure's context line (statement text: the creation
// diagnosis while an object is being created, else empty).
class ChangeoverSync {
public:
    explicit ChangeoverSync(const ChangeoverContext &ctx) : m_ctx(ctx) {}

    // True when the portal took the client numbers or there were none to give it; false when it
    // answered with an error text (the kind 2 entry).
    bool mSendMandantenToZez();
    void mSendKanzleiToServiceagreements(qint32 mlKanzleiAuf);

private:
    QString describe(const QString &library, const QString &statement) const;

    const ChangeoverContext &m_ctx;
};
