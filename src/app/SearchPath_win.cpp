// PATH of the process on Windows, through the 8-bit interface in the system's code page, as the
// suite's programs read and write it.
#include "SearchPath.h"

#include <QByteArray>

#include <windows.h>
// windows.h names its SearchPathA/W function SearchPath, which is our class here.
#undef SearchPath

const bool SearchPath::NativeWindows = true;

QString SearchPath::processPath()
{
    QByteArray buffer(BufferSize, '\0');
    DWORD n = GetEnvironmentVariableA("PATH", buffer.data(), DWORD(buffer.size()));
    // Too long for the buffer: the answer is the size needed (with the closing zero), and the
    // buffer holds nothing of the value. Read it whole rather than write back a cut one.
    while (n >= DWORD(buffer.size())) {
        buffer.resize(qsizetype(n));
        n = GetEnvironmentVariableA("PATH", buffer.data(), DWORD(buffer.size()));
    }
    // A missing variable gives 0: an empty value.
    buffer.truncate(qsizetype(n));
    return QString::fromLocal8Bit(buffer);
}

bool SearchPath::setProcessPath(const QString &value)
{
    return SetEnvironmentVariableA("PATH", value.toLocal8Bit().constData()) != 0;
}
