// The service module's system calls on Windows: the calls the suite's module makes, with its
// arguments (access rights 0x410, room for 50 module handles, a buffer of 260 characters, the
// directory path in the system's code page).
#include "service/ServicePlatform.h"

#include <QDir>

#include <windows.h>
// After windows.h, which they need.
#include <imagehlp.h>
#include <psapi.h>

namespace fs = std::filesystem;

namespace ServicePlatform {

PathRules nativePathRules() { return PathRules::Windows; }

fs::path toFsPath(const QString &path) { return fs::path(path.toStdWString()); }

QString fromFsPath(const fs::path &path) { return QString::fromStdWString(path.wstring()); }

QString exeNameOfWindow(WId hWnd)
{
    HWND window = reinterpret_cast<HWND>(hWnd);
    if (!window)
        window = GetForegroundWindow();
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == 0)
        return {};
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    if (!process)
        return {};
    QString result;
    HMODULE modules[50] = {};
    DWORD needed = 0;
    if (EnumProcessModules(process, modules, sizeof modules, &needed)) {
        char buffer[260];
        const DWORD n = GetModuleFileNameExA(process, nullptr, buffer, sizeof buffer);
        result = QString::fromLocal8Bit(buffer, qsizetype(n)).toLower();
    }
    CloseHandle(process);
    return result;
}

void makeSureDirectoryPathExists(const QString &pathWithSeparator)
{
    // The call knows only "\" as the separator; paths of ours may carry "/".
    MakeSureDirectoryPathExists(QDir::toNativeSeparators(pathWithSeparator).toLocal8Bit().constData());
}

NewFile createNewFile(const QString &path)
{
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFile::Exists : NewFile::Failed;
    }
    CloseHandle(h);
    return NewFile::Created;
}

} // namespace ServicePlatform
