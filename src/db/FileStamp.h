#pragma once

#include <QByteArray>
#include <QString>

// What tells a file rewritten within the same millisecond with the same size from the one read
// before, beyond what QFileInfo says: Linux the inode and the change times in nanoseconds
// (FileStamp_posix.cpp), Windows the write and creation times in 100 ns (FileStamp_win.cpp).
// Empty when the file cannot be asked.
namespace FileStamp {
QByteArray precise(const QString &filePath);
}
