#include "suite/SelectionRules.h"

#include "errors/VbError.h"

#include <QRegularExpression>
#include <cmath>

namespace SelectionRules {

bool isIdList(const QString &ids)
{
    static const QRegularExpression re(QStringLiteral("\\A(?:[0-9]+(?:,[0-9]+)*)?\\z"));
    return re.match(ids).hasMatch();
}

const QString &checkedIdList(const QString &ids, const QString &source)
{
    if (!isIdList(ids))
        throw VbError(ErrNo::TypeMismatch,
                      QStringLiteral("Die Mandantenauswahl ist keine Liste von Mandanten-Ids: \"") + ids
                          + QStringLiteral("\""),
                      source);
    return ids;
}

std::optional<qint64> yearFrom(const QVariant &jahr, const QString &source)
{
    if (!jahr.isValid() || jahr.isNull())
        return std::nullopt;
    if (jahr.typeId() == QMetaType::QString && jahr.toString().trimmed().isEmpty())
        return std::nullopt;
    const auto refuse = [&] {
        return VbError(ErrNo::TypeMismatch,
                       QStringLiteral("Das Auftragsjahr ist keine ganze Zahl: \"") + jahr.toString()
                           + QStringLiteral("\""),
                       source);
    };
    qint64 year = 0;
    if (jahr.typeId() == QMetaType::Double || jahr.typeId() == QMetaType::Float) {
        const double d = jahr.toDouble();
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 1e15)
            throw refuse();
        year = static_cast<qint64>(d);
    } else {
        bool ok = false;
        year = jahr.toLongLong(&ok);
        if (!ok)
            throw refuse();
    }
    if (year <= 0)
        return std::nullopt;
    return year;
}

} // namespace SelectionRules
