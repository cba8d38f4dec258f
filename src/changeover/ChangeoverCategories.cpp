#include "changeover/ChangeoverCategories.h"

#include "errors/VbError.h"

namespace S = ChangeoverStatements;

namespace ChangeoverCategories {

namespace {

using C = Collection;

QList<Update> mandanten(const SelectionInput &in)
{
    const S::Mandanten s = S::mandanten(in);
    return {{QStringLiteral("mConvertMandanten"), s.update, {{C::MandantNrn, s.query}}, s.rows}};
}

QList<Update> aufArtZust(const SelectionInput &in)
{
    const S::AufArtZust s = S::aufArtZust(in);
    return {{QStringLiteral("mConvertAufArtZust"),
             s.update,
             {{C::AuftragIds, s.orderQuery, 1}, {C::DauAuftragIds, s.standingOrderQuery, 1}},
             s.rows}};
}

QList<Update> vorschusspauschale(const SelectionInput &in)
{
    const S::UpdateAndQuery s = S::vorschusspauschale(in);
    return {{QStringLiteral("mConvertVorschusspauschale"), s.update, {{C::DauAuftragIds, s.query, 2}}, s.rows}};
}

QList<Update> faktNichtVerrechneteVorschuesse(const SelectionInput &in)
{
    const S::UpdateAndQuery s = S::faktNichtVerrechneteVorschuesse(in);
    return {
        {QStringLiteral("mConvertFaktNichtVerrechneteVorschuesse"), s.update, {{C::AuftragIds, s.query, 3}}, s.rows}};
}

QList<Update> serienAuftrage(const SelectionInput &in)
{
    const S::UpdateAndQuery s = S::serienAuftrage(in);
    return {{QStringLiteral("mConvertSerienAuftrage"), s.update, {{C::DauAuftragIds, s.query, 4}}, s.rows}};
}

// The protocol's procedure text is spelled with ä, the error context's name without.
QList<Update> auftrage(const SelectionInput &in)
{
    const S::UpdateAndQuery s = S::auftrage(in);
    return {{QStringLiteral("mConvertAufträge"), s.update, {{C::AuftragIds, s.query, 5}}, s.rows}};
}

// All customers of the source office, whatever the client selection says; no ids.
QList<Update> kunden(const SelectionInput &in)
{
    const S::Kunden s = S::kunden(in);
    return {{QStringLiteral("mConvertKunden kunden_v4"), s.kunden, {}, s.kundenRows},
            {QStringLiteral("mConvertKunden REt_BankkontoMandat"), s.bankkontoMandat, {}, s.bankkontoMandatRows}};
}

const Category kCategories[Count] = {
    {"Mandantenstamm: Zust. Kanzlei (Allgemein)", "mConvertMandanten", 1, &mandanten},
    {"Mandantenstamm: Zust. Kanzlei (Auftragswesen)", "mConvertAufArtZust", 1, &aufArtZust},
    {"Vorschuss-Pauschalen", "mConvertVorschusspauschale", 1, &vorschusspauschale},
    {"fakturierte, nicht verrechnete Vorschüsse", "mConvertFaktNichtVerrechneteVorschuesse", 1,
     &faktNichtVerrechneteVorschuesse},
    {"Serienaufträge", "mConvertSerienAuftrage", 1, &serienAuftrage},
    {"Aufträge", "mConvertAuftrage", 1, &auftrage},
    {"Kundenstamm", "mConvertKunden", 2, &kunden},
};

} // namespace

const Category &category(int index)
{
    if (index < 0 || index >= Count)
        throw VbError(ErrNo::SubscriptOutOfRange,
                      QStringLiteral("Unbekannte Kategorie ") + QString::number(index)
                          + QStringLiteral(" (erlaubt sind 0 bis 6)."),
                      QStringLiteral("ChangeoverCategories"));
    return kCategories[index];
}

QString caption(int index)
{
    return index >= 0 && index < Count ? QString::fromUtf8(kCategories[index].caption) : QString();
}

int partCount(int index) { return index >= 0 && index < Count ? kCategories[index].parts : 1; }

} // namespace ChangeoverCategories
