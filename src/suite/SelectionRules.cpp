#include "suite/SelectionRules.h"

#include "errors/VbError.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace SelectionRules {

bool isIdList(const QString &ids)
{
    static const QRegularExpression re(QStringLiteral("\\A(?:[0-9]+(?:,[0-9]+)*)?\\z"));
    return re.match(ids).hasMatch();
}

namespace {
VbError noIdList(const QString &ids, const QString &source)
{
    return VbError(ErrNo::TypeMismatch,
                   QStringLiteral("Die Mandantenauswahl ist keine Liste von Mandanten-Ids: \"") + ids
                       + QStringLiteral("\""),
                   source);
}
} // namespace

const QString &checkedIdList(const QString &ids, const QString &source)
{
    if (!isIdList(ids))
        throw noIdList(ids, source);
    return ids;
}

QString idListText(const ClientIds &ids, const QString &source)
{
    QStringList parts;
    parts.reserve(ids.size());
    for (const qint32 id : ids)
        parts << QString::number(id);
    return checkedIdList(parts.join(QLatin1Char(',')), source);
}

ClientIds idsFromText(const QString &ids, const QString &source)
{
    ClientIds out;
    if (checkedIdList(ids, source).isEmpty())
        return out;
    for (const QStringView part : QStringView(ids).split(QLatin1Char(','))) {
        bool ok = false;
        const qint32 id = part.toInt(&ok);
        if (!ok) // beyond the range of a client id
            throw noIdList(ids, source);
        out << id;
    }
    return out;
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
