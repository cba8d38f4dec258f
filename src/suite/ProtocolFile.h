#pragma once

#include <QByteArray>
#include <QString>

// The open protocol file of a run, written through the operating system (ProtocolFile_posix.cpp,
// ProtocolFile_win.cpp): created new, never taken over (a file of that name makes create()
// answer Exists); readable by its owner only, or also by the owner's group (Linux: mode 0600 /
// 0640; Windows: the file's own access list, the user / also the user's primary group, nothing
// inherited from the folder); every line written at the end and on the disk before append()
// returns (fsync / FlushFileBuffers). A failed append takes back what it wrote, so the file
// never ends in half an entry.
class ProtocolFile {
public:
    ProtocolFile() = default;
    ~ProtocolFile() { close(); }
    ProtocolFile(const ProtocolFile &) = delete;
    ProtocolFile &operator=(const ProtocolFile &) = delete;

    // Why a call failed, in the user's words, and whether the disk was full (error 61).
    struct Failure {
        QString cause;
        bool diskFull = false;
    };

    // Exists and Failed also fill in the failure (for a caller that gives up on the name).
    enum class Created { Yes, Exists, Failed };
    Created create(const QString &path, bool groupMayRead, Failure *failure);
    // A C library error number (errno, as left by a failed QFile call) in the user's words.
    static QString errnoText(int error);
    // Opens again, for appending, a file that this program created; false when that fails.
    bool reopen(const QString &path);
    bool append(const QByteArray &bytes, Failure *failure);
    void close();
    bool isOpen() const;

private:
    qintptr m_handle = -1; // the file descriptor, or the Windows HANDLE
};
