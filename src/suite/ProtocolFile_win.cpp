// The protocol file on Windows: a file handle, created with an access list of its own.
#include "suite/ProtocolFile.h"

#include <QDir>

#include <cerrno>
#include <cstring>

#include <windows.h>
// After windows.h, which they need.
#include <sddl.h>

namespace {
HANDLE handleOf(qintptr h) { return reinterpret_cast<HANDLE>(h); }

QString cause(DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return QStringLiteral("Auf dem Datenträger ist nicht genug Speicherplatz");
    case ERROR_WRITE_PROTECT: return QStringLiteral("Der Datenträger ist schreibgeschützt");
    case ERROR_ACCESS_DENIED: return QStringLiteral("Keine Berechtigung");
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return QStringLiteral("Die Datei gibt es bereits");
    case ERROR_PATH_NOT_FOUND: return QStringLiteral("Das Verzeichnis gibt es nicht");
    default: return qt_error_string(int(error)); // the system's own text, in the system's language
    }
}

ProtocolFile::Failure failureOf(DWORD error)
{
    return {cause(error), error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL};
}

// The SID of the process's user, or of its primary group, as SDDL text ("S-1-5-21-…").
QString tokenSid(TOKEN_INFORMATION_CLASS what)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, what, nullptr, 0, &size);
    QByteArray buffer(qsizetype(size), '\0');
    QString text;
    if (size && GetTokenInformation(token, what, buffer.data(), size, &size)) {
        PSID sid = what == TokenUser ? reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid
                                     : reinterpret_cast<TOKEN_PRIMARY_GROUP *>(buffer.data())->PrimaryGroup;
        LPWSTR s = nullptr;
        if (ConvertSidToStringSidW(sid, &s)) {
            text = QString::fromWCharArray(s);
            LocalFree(s);
        }
    }
    CloseHandle(token);
    return text;
}

// The file's access list: full access for the user, reading for the group when the setting
// allows it, nothing for anyone else and nothing inherited from the folder ("P": protected).
struct SecurityDescriptor {
    PSECURITY_DESCRIPTOR sd = nullptr;
    ~SecurityDescriptor()
    {
        if (sd)
            LocalFree(sd);
    }
};

bool makeDescriptor(bool groupMayRead, SecurityDescriptor *out)
{
    const QString user = tokenSid(TokenUser);
    if (user.isEmpty())
        return false;
    QString sddl = QStringLiteral("D:P(A;;FA;;;%1)").arg(user);
    if (groupMayRead) {
        const QString group = tokenSid(TokenPrimaryGroup);
        if (!group.isEmpty())
            sddl += QStringLiteral("(A;;FR;;;%1)").arg(group);
    }
    return ConvertStringSecurityDescriptorToSecurityDescriptorW(reinterpret_cast<LPCWSTR>(sddl.utf16()),
                                                                SDDL_REVISION_1, &out->sd, nullptr);
}

// Reading stays open to the protocol viewer while the run writes; nobody else may write.
constexpr DWORD kShare = FILE_SHARE_READ;
} // namespace

// The C library's numbers, where a QFile call left one (mostly it leaves none on Windows).
QString ProtocolFile::errnoText(int error)
{
    switch (error) {
    case ENOSPC: return cause(ERROR_DISK_FULL);
    case EROFS: return cause(ERROR_WRITE_PROTECT);
    case EACCES:
    case EPERM: return cause(ERROR_ACCESS_DENIED);
    case EISDIR: return QStringLiteral("An dieser Stelle steht ein Verzeichnis");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

bool ProtocolFile::isOpen() const { return m_handle != -1; }

void ProtocolFile::close()
{
    if (m_handle != -1)
        CloseHandle(handleOf(m_handle));
    m_handle = -1;
}

ProtocolFile::Created ProtocolFile::create(const QString &path, bool groupMayRead, Failure *failure)
{
    close();
    SecurityDescriptor sd;
    if (!makeDescriptor(groupMayRead, &sd)) {
        *failure = failureOf(GetLastError());
        return Created::Failed;
    }
    SECURITY_ATTRIBUTES sa = {sizeof sa, sd.sd, FALSE}; // the handle is not inherited by child processes
    const QString native = QDir::toNativeSeparators(path);
    // CREATE_NEW: never an existing file, also not one that appeared a moment ago.
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(native.utf16()), GENERIC_WRITE, kShare, &sa, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        *failure = failureOf(error);
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Created::Exists : Created::Failed;
    }
    m_handle = reinterpret_cast<qintptr>(h);
    return Created::Yes;
}

bool ProtocolFile::reopen(const QString &path)
{
    close();
    const QString native = QDir::toNativeSeparators(path);
    // Not through a link put in its place (FILE_FLAG_OPEN_REPARSE_POINT opens the link itself,
    // which then is no protocol and fails below).
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(native.utf16()), GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(h);
        return false;
    }
    m_handle = reinterpret_cast<qintptr>(h);
    return true;
}

bool ProtocolFile::append(const QByteArray &bytes, Failure *failure)
{
    HANDLE h = handleOf(m_handle);
    LARGE_INTEGER before = {};
    const LARGE_INTEGER zero = {};
    if (!SetFilePointerEx(h, zero, &before, FILE_END)) {
        *failure = failureOf(GetLastError());
        return false;
    }
    qsizetype done = 0;
    DWORD error = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        if (!WriteFile(h, bytes.constData() + done, DWORD(bytes.size() - done), &n, nullptr)) {
            error = GetLastError();
            break;
        }
        if (n == 0) {
            error = ERROR_DISK_FULL;
            break;
        }
        done += n;
    }
    if (!error && !FlushFileBuffers(h))
        error = GetLastError();
    if (!error)
        return true;
    // Back to where the entry began.
    if (SetFilePointerEx(h, before, nullptr, FILE_BEGIN))
        SetEndOfFile(h);
    *failure = failureOf(error);
    return false;
}
