// The service module's system calls on Linux.
#include "service/ServicePlatform.h"

#include <QFile>
#include <QGuiApplication>
#include <QWindow>
#include <cerrno>
#include <cstdio>

namespace fs = std::filesystem;

namespace {
bool isOwnWindow(WId hWnd)
{
    if (!qGuiApp)
        return false;
    const auto windows = QGuiApplication::allWindows();
    for (QWindow *w : windows) {
        if (w->handle() && w->winId() == hWnd)
            return true;
    }
    return false;
}
} // namespace

namespace ServicePlatform {

PathRules nativePathRules() { return PathRules::Posix; }

fs::path toFsPath(const QString &path) { return fs::path(QFile::encodeName(path).toStdString()); }

QString fromFsPath(const fs::path &path) { return QFile::decodeName(path.string().c_str()); }

QString exeNameOfWindow(WId hWnd)
{
    // Only our own process can be asked here; the foreground window (handle 0) is taken to be
    // ours. Windows limits the path to 260 characters; Linux does not.
    if (hWnd != 0 && !isOwnWindow(hWnd))
        return {};
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return fromFsPath(exe).toLower();
}

void makeSureDirectoryPathExists(const QString &pathWithSeparator)
{
    std::error_code ec;
    fs::create_directories(toFsPath(pathWithSeparator).parent_path(), ec);
}

NewFile createNewFile(const QString &path)
{
    // "x": exclusive creation, so an existing file is never truncated.
    std::FILE *f = std::fopen(QFile::encodeName(path).constData(), "wx");
    if (!f)
        return errno == EEXIST ? NewFile::Exists : NewFile::Failed;
    std::fclose(f);
    return NewFile::Created;
}

} // namespace ServicePlatform
