#include "suite/ClientCondition.h"

#include "suite/SelectionRules.h"

QString clientCondition(const ClientConditionFragments &f, const SelectionInput &in, const QString &source)
{
    QString cond;
    if (!in.malManIds.isEmpty()) {
        cond += f.listOpen;
        cond += SelectionRules::idListText(in.malManIds, source);
        cond += f.listClose;
        return cond;
    }
    const QStringView bin = in.mbPapierkorb ? f.binIncluded : f.binExcluded;
    if (f.order == ClientConditionFragments::Order::EndDateFirst) {
        if (!in.mbMandantBis)
            cond += f.endDate;
        cond += bin;
    } else {
        cond += bin;
        if (!in.mbMandantBis)
            cond += f.endDate;
    }
    cond += f.binClose;
    return cond;
}
