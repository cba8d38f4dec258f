#include "service/FileSystemObject.h"

#include "errors/VbError.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
fs::path toFsPath(const QString &path) { return fs::path(QFile::encodeName(path).toStdString()); }
} // namespace

bool FileSystemObject::FileExists(const QString &path)
{
    std::error_code ec;
    return !path.isEmpty() && fs::is_regular_file(toFsPath(path), ec);
}

QString FileSystemObject::GetParentFolderName(const QString &path)
{
    fs::path p = toFsPath(path);
    // "a/b/" names the folder b: its parent is a, as for "a/b".
    if (p.has_filename() == false && p.has_relative_path())
        p = p.parent_path();
    if (p == p.root_path())
        return {};
    return QFile::decodeName(p.parent_path().string().c_str());
}

bool FileSystemObject::FolderExists(const QString &path)
{
    std::error_code ec;
    return !path.isEmpty() && fs::is_directory(toFsPath(path), ec);
}

void FileSystemObject::CreateTextFile(const QString &path)
{
    // "x": exclusive creation, so an existing file is never truncated.
    std::FILE *f = std::fopen(QFile::encodeName(path).constData(), "wx");
    if (!f) {
        if (errno == EEXIST)
            throw VbError(ErrNo::FileAlreadyExists, QStringLiteral("Datei existiert bereits: %1").arg(path));
        throw VbError(ErrNo::FileIo, QStringLiteral("Fehler beim Zugriff auf Pfad/Datei: %1").arg(path));
    }
    std::fclose(f);
}

std::unique_ptr<IFileSystemObject> IFileSystemObject::createDefault() { return std::make_unique<FileSystemObject>(); }
