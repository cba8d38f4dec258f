#include "changeover/ChangeoverSteps.h"

#include "changeover/ChangeoverCategories.h"
#include "errors/VbProc.h"

namespace Cat = ChangeoverCategories;

bool ChangeoverSteps::stopped() const
{
    if (!m_ctx.cancelled())
        return false;
    // The step's UPDATE is not sent: what its collectors gathered goes again.
    m_ctx.dropStepIds();
    return true;
}

void ChangeoverSteps::runCategory(int index, const SelectionInput &in, int only)
{
    if (index < 0 || index >= Cat::Count)
        return;
    const Cat::Category &category = Cat::category(index);
    vbProc(category.stepProc, m_ctx.className, OnError::ReRaise, [&](VbProc &p) {
        const QList<Cat::Update> updates = category.updates(in);
        p.statementText = updates.first().statement;
        m_ctx.markStep(index);
        for (qsizetype part = 1; part <= updates.size(); ++part) {
            const Cat::Update &u = updates.at(part - 1);
            if (only != 0 && only != part)
                continue;
            if (part > 1) {
                p.statementText = u.statement;
                if (m_ctx.run)
                    m_ctx.run->part = qint32(part);
            }
            for (const Cat::Collection &c : u.collections) {
                switch (c.kind) {
                case Cat::Collection::MandantNrn: m_runner.mGetMandantNrn(c.query); break;
                case Cat::Collection::DauAuftragIds: m_runner.mGetDauAuftragIDs(c.query, c.code); break;
                case Cat::Collection::AuftragIds: m_runner.mGetAuftragIDs(c.query, c.code); break;
                }
            }
            if (stopped())
                return;
            m_ctx.writeProtocol(1, u.protocolName, u.statement);
            m_runner.ExecuteSql(u.statement, &u.rows);
        }
    });
}
