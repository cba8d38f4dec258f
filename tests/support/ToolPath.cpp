#include "ToolPath.h"

QString toolPath(const QString &name) { return QStringLiteral(VK_BINARY_DIR "/tools/") + name; }
