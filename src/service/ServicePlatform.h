#pragma once

#include "service/BS0006ServiceBAS.h"

#include <QString>
#include <filesystem>
#include <qwindowdefs.h> // WId

// What the service module asks of the operating system, once per platform:
// ServicePlatform_win.cpp makes the Windows calls the module is written against (foreground
// window, process and module file name of a window, MakeSureDirectoryPathExists),
// ServicePlatform_posix.cpp has our equivalents on Linux.
namespace ServicePlatform {

PathRules nativePathRules();

// A path as the standard library's path and back, without loss: wide characters on Windows,
// the file-name bytes on Linux.
std::filesystem::path toFsPath(const QString &path);
QString fromFsPath(const std::filesystem::path &path);

// The lower-cased path of the executable of the process that owns the window (0: the window in
// the foreground); empty when the window has no process or the process cannot be asked.
QString exeNameOfWindow(WId hWnd);

// Creates every missing directory along the path, which ends with the folder separator. Whether
// it worked is for the caller to look at.
void makeSureDirectoryPathExists(const QString &pathWithSeparator);

// Creates a new, empty file; never opens or truncates one that exists.
enum class NewFile { Created, Exists, Failed };
NewFile createNewFile(const QString &path);

} // namespace ServicePlatform
