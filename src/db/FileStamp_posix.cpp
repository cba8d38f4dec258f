#include "db/FileStamp.h"

#include <QFile>

#include <sys/stat.h>

QByteArray FileStamp::precise(const QString &filePath)
{
    struct stat st {};
    if (::stat(QFile::encodeName(filePath).constData(), &st) != 0)
        return {};
    return QByteArray::number(qint64(st.st_ino)) + ' ' + QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ' '
           + QByteArray::number(qint64(st.st_ctim.tv_sec)) + ' ' + QByteArray::number(qint64(st.st_ctim.tv_nsec));
}
