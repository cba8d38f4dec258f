#include "db/FileStamp.h"

#include <windows.h>

namespace {
QByteArray number(const FILETIME &t) { return QByteArray::number((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime); }
} // namespace

QByteArray FileStamp::precise(const QString &filePath)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(reinterpret_cast<LPCWSTR>(filePath.utf16()), GetFileExInfoStandard, &data))
        return {};
    return number(data.ftLastWriteTime) + ' ' + number(data.ftCreationTime);
}
