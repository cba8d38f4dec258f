#include "service/FileSystemObject.h"

#include "errors/VbError.h"
#include "service/ServicePlatform.h"

#include <filesystem>

namespace fs = std::filesystem;
using ServicePlatform::toFsPath;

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
    return ServicePlatform::fromFsPath(p.parent_path());
}

bool FileSystemObject::FolderExists(const QString &path)
{
    std::error_code ec;
    return !path.isEmpty() && fs::is_directory(toFsPath(path), ec);
}

void FileSystemObject::CreateTextFile(const QString &path)
{
    switch (ServicePlatform::createNewFile(path)) {
    case ServicePlatform::NewFile::Created: return;
    case ServicePlatform::NewFile::Exists:
        throw VbError(ErrNo::FileAlreadyExists, QStringLiteral("Datei existiert bereits: %1").arg(path));
    case ServicePlatform::NewFile::Failed: break;
    }
    throw VbError(ErrNo::FileIo, QStringLiteral("Fehler beim Zugriff auf Pfad/Datei: %1").arg(path));
}

std::unique_ptr<IFileSystemObject> IFileSystemObject::createDefault() { return std::make_unique<FileSystemObject>(); }
