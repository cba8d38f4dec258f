#include "suite/CountText.h"

#include <QLocale>

QString countText(qint64 count, const QString &singular, const QString &plural)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(count) + QLatin1Char(' ')
           + (count == 1 ? singular : plural);
}
