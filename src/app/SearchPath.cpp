#include "SearchPath.h"

QString SearchPath::directory(const QString &dataDir, const QString &ngPathValue, bool windows)
{
    const QChar sep = windows ? QLatin1Char('\\') : QLatin1Char('/');
    QString data = dataDir;
    if (!data.endsWith(sep))
        data += sep;
    const QString value = ngPathValue.isEmpty() ? QStringLiteral("NG") : ngPathValue;
    const bool absolute =
        windows ? (value.startsWith(QLatin1String("\\\\")) || (value.size() >= 2 && value.at(1) == QLatin1Char(':')))
                : value.startsWith(QLatin1Char('/'));
    return absolute ? value : data + value;
}

std::optional<QString> SearchPath::extended(const QString &oldPath, const QString &dataDir, const QString &ngPathValue,
                                            bool windows)
{
    const QString dir = directory(dataDir, ngPathValue, windows);
    if (oldPath.contains(dir, Qt::CaseSensitive))
        return std::nullopt;
    if (!windows && oldPath.isEmpty())
        return dir;
    return dir + (windows ? QLatin1Char(';') : QLatin1Char(':')) + oldPath;
}
