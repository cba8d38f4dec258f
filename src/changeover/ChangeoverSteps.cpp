#include "changeover/ChangeoverSteps.h"

#include "changeover/ChangeoverStatements.h"
#include "errors/VbProc.h"

namespace S = ChangeoverStatements;

void ChangeoverSteps::mConvertMandanten(const SelectionInput &in)
{
    vbProc(__func__, m_ctx.className, OnError::ReRaise, [&](VbProc &p) {
        const S::Mandanten s = S::mandanten(in);
        p.statementText = s.update;
        m_ctx.markStep(0);
        m_runner.mGetMandantNrn(s.query);
        if (stopped())
            return;
        m_ctx.writeProtocol(1, QStringLiteral("mConvertMandanten"), s.update);
        m_runner.ExecuteSql(s.update, &s.rows);
    });
}

void ChangeoverSteps::mConvertAufArtZust(const SelectionInput &in)
{
    vbProc(__func__, m_ctx.className, OnError::ReRaise, [&](VbProc &p) {
        const S::AufArtZust s = S::aufArtZust(in);
        p.statementText = s.update;
        m_ctx.markStep(1);
        m_runner.mGetAuftragIDs(s.orderQuery, 1);
        m_runner.mGetDauAuftragIDs(s.standingOrderQuery, 1);
        if (stopped())
            return;
        m_ctx.writeProtocol(1, QStringLiteral("mConvertAufArtZust"), s.update);
        m_runner.ExecuteSql(s.update, &s.rows);
    });
}

void ChangeoverSteps::mConvertVorschusspauschale(const SelectionInput &in)
{
    vbProc(__func__, m_ctx.className, OnError::ReRaise, [&](VbProc &p) {
        const S::UpdateAndQuery s = S::vorschusspauschale(in);
        p.statementText = s.update;
        m_ctx.markStep(2);
        m_runner.mGetDauAuftragIDs(s.query, 2);
        if (stopped())
            return;
        m_ctx.writeProtocol(1, QStringLiteral("mConvertVorschusspauschale"), s.update);
        m_runner.ExecuteSql(s.update, &s.rows);
    });
}

void ChangeoverSteps::mConvertFaktNichtVerrechneteVorschuesse(const SelectionInput &in)
{
    vbProc(__func__, m_ctx.className, OnError::ReRaise, [&](VbProc &p) {
        const S::UpdateAndQuery s = S::faktNichtVerrechneteVorschuesse(in);
        p.statementText = s.update;
        m_ctx.markStep(3);
        m_runner.mGetAuftragIDs(s.query, 3);
        if (stopped())
            return;
        m_ctx.writeProtocol(1, QStringLiteral("mConvertFaktNichtVerrechneteVorschuesse"), s.update);
        m_runner.ExecuteSql(s.update, &s.rows);
    });
}

void ChangeoverSteps::mConvertSerienAuftrage(const SelectionInput &in)
{
    vbProc(__func__, m_ctx.className, OnError::ReRaise, [&](VbProc &p) {
        const S::UpdateAndQuery s = S::serienAuftrage(in);
        p.statementText = s.update;
        m_ctx.markStep(4);
        m_runner.mGetDauAuftragIDs(s.query, 4);
        if (stopped())
            return;
        m_ctx.writeProtocol(1, QStringLiteral("mConvertSerienAuftrage"), s.update);
        m_runner.ExecuteSql(s.update, &s.rows);
    });
}

void ChangeoverSteps::mConvertAuftrage(const SelectionInput &in)
{
    // The protocol's procedure text is spelled with ä, the error context's name without.
    vbProc(__func__, m_ctx.className, OnError::ReRaise, [&](VbProc &p) {
        const S::UpdateAndQuery s = S::auftrage(in);
        p.statementText = s.update;
        m_ctx.markStep(5);
        m_runner.mGetAuftragIDs(s.query, 5);
        if (stopped())
            return;
        m_ctx.writeProtocol(1, QStringLiteral("mConvertAufträge"), s.update);
        m_runner.ExecuteSql(s.update, &s.rows);
    });
}

void ChangeoverSteps::mConvertKunden(const SelectionInput &in, int only)
{
    // All customers of the source office, whatever the client selection says; no ids.
    vbProc(__func__, m_ctx.className, OnError::ReRaise, [&](VbProc &p) {
        const S::Kunden s = S::kunden(in);
        p.statementText = s.kunden;
        m_ctx.markStep(6);
        if (only != 2) {
            if (stopped())
                return;
            m_ctx.writeProtocol(1, QStringLiteral("mConvertKunden kunden_v4"), s.kunden);
            m_runner.ExecuteSql(s.kunden, &s.kundenRows);
        }
        if (only == 1)
            return;
        p.statementText = s.bankkontoMandat;
        if (m_ctx.run)
            m_ctx.run->part = 2;
        if (stopped())
            return;
        m_ctx.writeProtocol(1, QStringLiteral("mConvertKunden REt_BankkontoMandat"), s.bankkontoMandat);
        m_runner.ExecuteSql(s.bankkontoMandat, &s.bankkontoMandatRows);
    });
}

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
    switch (index) {
    case 0: mConvertMandanten(in); break;
    case 1: mConvertAufArtZust(in); break;
    case 2: mConvertVorschusspauschale(in); break;
    case 3: mConvertFaktNichtVerrechneteVorschuesse(in); break;
    case 4: mConvertSerienAuftrage(in); break;
    case 5: mConvertAuftrage(in); break;
    case 6: mConvertKunden(in, only); break;
    default: break;
    }
}
