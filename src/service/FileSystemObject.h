#pragma once

#include <QString>
#include <memory>

// The file-system object of the service module (in place of Scripting.FileSystemObject), on
// the native file system. Failures are VbError.
class IFileSystemObject {
public:
    virtual ~IFileSystemObject() = default;
    virtual bool FileExists(const QString &path) = 0;             // a file, not a folder
    virtual QString GetParentFolderName(const QString &path) = 0; // empty when there is none
    virtual bool FolderExists(const QString &path) = 0;
    virtual void CreateTextFile(const QString &path) = 0; // a new, empty file

    // Created through ComponentFactory<IFileSystemObject> (errors/ComponentFactory.h).
    static std::unique_ptr<IFileSystemObject> createDefault();
};

class FileSystemObject : public IFileSystemObject {
public:
    bool FileExists(const QString &path) override;
    QString GetParentFolderName(const QString &path) override;
    bool FolderExists(const QString &path) override;
    // Never replaces an existing file: a file that appeared since the caller looked is left
    // alone and reported as error 58.
    void CreateTextFile(const QString &path) override;
};
