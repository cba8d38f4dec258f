#include "suite/ComponentCheck.h"

#include "errors/ComponentFactory.h"

#include <QStringList>

std::unique_ptr<IComponentCheck> IComponentCheck::createDefault() { return std::make_unique<ComponentCheckClass>(); }

bool ComponentCheckClass::isProvided(const QString &library)
{
    static const QStringList provided = {
        QStringLiteral("srvBS.dll"),
        QStringLiteral("srvAEProtokoll.dll"),
        QStringLiteral("Tlx_Fenu_Sys_Login_Interop.dll"),
        QStringLiteral("QVR_Applications_Global_PortalCOM.dll"),
        QStringLiteral("QVRkAuftragskarte.dll"),
    };
    return provided.contains(library.trimmed(), Qt::CaseInsensitive);
}

QString ComponentCheckClass::DescribeCreate(const QString &library, const QString &statement)
{
    return QStringLiteral("Komponente ") + library + QStringLiteral(": ") + statement
           + (isProvided(library) ? QStringLiteral(" (verfügbar)") : QStringLiteral(" (nicht vorhanden)"));
}

namespace ComponentCheck {
QString DescribeCreate(const QString &library, const QString &statement)
{
    return ComponentFactory<IComponentCheck>::create()->DescribeCreate(library, statement);
}
} // namespace ComponentCheck
