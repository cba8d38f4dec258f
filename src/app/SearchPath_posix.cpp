// PATH of the process on Linux: the environment's bytes in the locale's encoding.
#include "SearchPath.h"

#include <QByteArray>

const bool SearchPath::NativeWindows = false;

QString SearchPath::processPath() { return QString::fromLocal8Bit(qgetenv("PATH")); }

bool SearchPath::setProcessPath(const QString &value) { return qputenv("PATH", value.toLocal8Bit()); }
