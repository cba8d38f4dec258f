/*
 * Saves and restores a grid's column order and widths as two parallel lists in one INI file. Both
 * directions build their keys through the same prefix helper, so what one writes the other finds.
 * Each call opens its own QSettings object, and no state is held in between.
 */
#include "grid/BrowserLayoutStore.h"

#include "suite/SuiteHome.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace BrowserLayoutStore {

namespace {
QString prefix(const QString &layoutKey, qint32 mitarbeiterId)
{
    // Layout keys are plain words; anything else would be taken as a group path.
    QString key = layoutKey;
    key.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    // Key "a/b" with id 7 gives "a_b/Mitarbeiter7", to which load and save append the list name.
    return QStringLiteral("%1/Mitarbeiter%2").arg(key.isEmpty() ? QStringLiteral("Standard") : key).arg(mitarbeiterId);
}
} // namespace

QString filePath()
{
    QString root = SuiteHome::current().root();
    if (root.isEmpty())
        root = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return QDir(root).filePath(QStringLiteral("ctlBrowser.ini"));
}

BrowserColumnLayout load(const QString &layoutKey, qint32 mitarbeiterId)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    const QString p = prefix(layoutKey, mitarbeiterId);
    BrowserColumnLayout layout;
    layout.order = settings.value(p + QStringLiteral("Spalten")).toStringList();
    const QStringList widths = settings.value(p + QStringLiteral("Breiten")).toStringList();
    // Stops at the shorter list; a column without a usable width keeps its place in the order.
    for (qsizetype i = 0; i < layout.order.size() && i < widths.size(); ++i) {
        bool ok = false;
        const int w = widths.at(i).toInt(&ok);
        if (ok && w > 0)
            layout.widths.insert(layout.order.at(i), w);
    }
    return layout;
}

void save(const QString &layoutKey, qint32 mitarbeiterId, const BrowserColumnLayout &layout)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    const QString p = prefix(layoutKey, mitarbeiterId);
    QStringList widths;
    // A column without a width is written as 0 to keep the lists in step: A=80, B unset, C=120
    // gives 80, 0, 120, and load drops the 0.
    for (const QString &name : layout.order)
        widths.append(QString::number(layout.widths.value(name)));
    settings.setValue(p + QStringLiteral("Spalten"), layout.order);
    settings.setValue(p + QStringLiteral("Breiten"), widths);
}

} // namespace BrowserLayoutStore
