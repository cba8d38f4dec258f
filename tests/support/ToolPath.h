#pragma once

#include <QString>

// The path of a program built under tools/ in this build tree (vk_scheduler, vk_headless).
QString toolPath(const QString &name);
