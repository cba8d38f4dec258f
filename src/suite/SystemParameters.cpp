#include "suite/SystemParameters.h"
#include "db/DbConnection.h"

#include "db/ScopedConnection.h"
#include "errors/ComponentFactory.h"

#include <QSqlQuery>
#include <limits>

qint32 numericValue(const QString &text)
{
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text.at(i)))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Accumulate in 64 bits and stop growing once past the 32-bit range.
    constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    qint64 value = 0;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (isBlank(c))
            continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = std::min(limit, value * 10 + (c.unicode() - '0'));
    }
    if (negative)
        return static_cast<qint32>(std::max<qint64>(-value, std::numeric_limits<qint32>::min()));
    return static_cast<qint32>(std::min<qint64>(value, std::numeric_limits<qint32>::max()));
}

std::unique_ptr<ISystemParameters> ISystemParameters::createDefault()
{
    return std::make_unique<SystemParametersClass>();
}

QString SystemParametersClass::GetParameter(qint32 nr)
{
    ScopedConnection c(QStringLiteral("SystemParameters"));
    QSqlQuery q = DbConnection::query(c.db());
    // The number is bound, never written into the text.
    if (!q.prepare(c.adapt(QStringLiteral("SELECT Wert FROM dbo.tSystemParameter WHERE Nr = ?"))))
        throw DbConnection::toError(q);
    q.addBindValue(nr);
    if (!q.exec())
        throw DbConnection::toError(q);
    return q.next() ? q.value(0).toString() : QString();
}

namespace SystemParameters {
QString GetParameter(qint32 nr) { return ComponentFactory<ISystemParameters>::create()->GetParameter(nr); }
} // namespace SystemParameters
