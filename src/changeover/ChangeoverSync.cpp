#include "changeover/ChangeoverSync.h"

#include "errors/ComponentFactory.h"
#include "errors/VbProc.h"
#include "suite/ROTEntrypoint.h"
#include "suite/ServiceAgreements.h"
#include "suite/SystemParameters.h"

namespace {
qint32 element0(const QVector<qint32> &array)
{
    if (array.isEmpty())
        throw VbError(ErrNo::SubscriptOutOfRange, QStringLiteral("Index außerhalb des gültigen Bereichs"));
    return array.at(0);
}

// Trim removes blanks only, not other white space.
QString trimBlanks(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && text.at(to - 1) == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}
} // namespace

QString ChangeoverSync::describe(const QString &library, const QString &statement) const
{
    if (m_ctx.describeCreate)
        return m_ctx.describeCreate(library, statement);
    return QStringLiteral("Komponente ") + library + QStringLiteral(": ") + statement;
}

bool ChangeoverSync::mSendMandantenToZez()
{
    return vbProc(__func__, m_ctx.className, OnError::ReRaise, [&](VbProc &p) {
        if (numericValue(m_ctx.getParameter(156)) < 2)
            return true;
        if (element0(m_ctx.malMandantNrn) == 0)
            return true;
        if (!m_ctx.moKsd) {
            p.statementText =
                describe(QStringLiteral("QVR_Applications_Global_PortalCOM.dll"),
                         QStringLiteral("Set moKsd = New QVR_Applications_Global_PortalCOM.ROTEntrypoint"));
            m_ctx.moKsd = ComponentFactory<IROTEntrypoint>::create();
            p.statementText.clear();
        }
        QString t;
        // The portal opens its own connection per call, so the call may run on the worker.
        m_ctx.database([&] { t = m_ctx.moKsd->SendMandanten(m_ctx.malMandantNrn); });
        if (trimBlanks(t).isEmpty()) {
            m_ctx.writeProtocol(1, QStringLiteral("mSendMandantenToZez"),
                                QStringLiteral("Umstellung: ") + QString::number(m_ctx.malMandantNrn.size())
                                    + QStringLiteral(" Mandanten synchronisiert."));
            return true;
        }
        m_ctx.writeProtocol(2, QStringLiteral("mSendMandantenToZez"), t);
        m_ctx.countProblem();
        return false;
    });
}

void ChangeoverSync::mSendKanzleiToServiceagreements(qint32 mlKanzleiAuf)
{
    vbProc(__func__, m_ctx.className, OnError::ReRaise, [&](VbProc &p) {
        if (!m_ctx.mbKanzleiOnline)
            return;
        if (m_ctx.malDauAuftragIDs.isEmpty() || m_ctx.malAuftragIDs.isEmpty()) // erased: no upper bound
            throw VbError(ErrNo::SubscriptOutOfRange, QStringLiteral("Index außerhalb des gültigen Bereichs"));
        const qsizetype d = m_ctx.malDauAuftragIDs.size() - 1;
        const qsizetype a = m_ctx.malAuftragIDs.size() - 1;
        if (!m_ctx.moAuftragCPM) {
            p.statementText = describe(QStringLiteral("QVRkAuftragskarte.dll"),
                                       QStringLiteral("Set moAuftragCPM = New QVRkAuftragskarte.CAuftragCPM"));
            m_ctx.moAuftragCPM = ComponentFactory<ICAuftragCPM>::create();
            p.statementText.clear();
        }
        const QString proc = QStringLiteral("mSendKanzleiToServiceagreements");
        if (element0(m_ctx.malDauAuftragIDs) > 0 || d > 0) {
            m_ctx.database([&] {
                m_ctx.moAuftragCPM->ChangeServiceagreementsKanzlei(m_ctx.malDauAuftragIDs, mlKanzleiAuf, true);
            });
            m_ctx.writeProtocol(1, proc,
                                QStringLiteral("Umstellung: Servicevereinbarung(en) für ") + QString::number(d + 1)
                                    + QStringLiteral(" Daueraufträge umgestellt"));
        }
        if (element0(m_ctx.malAuftragIDs) > 0 || a > 0) {
            m_ctx.database(
                [&] { m_ctx.moAuftragCPM->ChangeServiceagreementsKanzlei(m_ctx.malAuftragIDs, mlKanzleiAuf, false); });
            m_ctx.writeProtocol(1, proc,
                                QStringLiteral("Umstellung: Servicevereinbarung(en) für ") + QString::number(a + 1)
                                    + QStringLiteral(" Aufträge umgestellt"));
        }
    });
}
