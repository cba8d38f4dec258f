#pragma once

#include <QString>

// A count with its noun in the right number, the figure with German thousands separators:
// countText(1, "Mandant", "Mandanten") is "1 Mandant", countText(1200, …) "1.200 Mandanten".
QString countText(qint64 count, const QString &singular, const QString &plural);
