#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Column layouts of the grid, kept per layout key and employee across program starts in the
// INI file "ctlBrowser.ini" of the suite home ("[<LayoutKey>]", key "Mitarbeiter<Id>Spalten"
// with the column names in display order and "Mitarbeiter<Id>Breiten" with their widths in
// pixels). Columns are known by their names, so that two statements sharing a key keep the
// widths of the columns they share.
struct BrowserColumnLayout {
    QStringList order;          // column names from left to right
    QHash<QString, int> widths; // column name -> width in pixels

    bool isEmpty() const { return order.isEmpty(); }
};

namespace BrowserLayoutStore {
QString filePath();
BrowserColumnLayout load(const QString &layoutKey, qint32 mitarbeiterId);
void save(const QString &layoutKey, qint32 mitarbeiterId, const BrowserColumnLayout &layout);
} // namespace BrowserLayoutStore
