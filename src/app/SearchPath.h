#pragma once

#include <QString>
#include <optional>

// The rule that puts the suite's program directory in front of the search path PATH, as a
// pure function so that both platforms' rules can be tested anywhere.
//
// The directory is the NGPath setting of daten.ini ("NG" when empty), absolute as it stands
// or else relative to the data directory. Windows: a value is absolute when it begins with
// "\\" (a network path) or has ":" as its second character (a drive); the data directory gets
// a closing "\" and the entries of PATH are separated by ";". Linux: absolute when it begins
// with "/"; the data directory gets a closing "/" and the separator is ":". A value starting
// with a single backslash is relative on Windows, so the two backslashes stand side by side.
//
// PATH is left alone when it already contains the directory text anywhere, compared
// character by character with case (also as the beginning of a longer entry).
class SearchPath {
public:
    // Whether this build follows the Windows rules (SearchPath_win.cpp) or the Linux ones
    // (SearchPath_posix.cpp).
    static const bool NativeWindows;

    // The directory that belongs in PATH.
    static QString directory(const QString &dataDir, const QString &ngPathValue, bool windows);
    // The new value of PATH, or nothing when PATH stays as it is. An empty PATH becomes the
    // directory followed by ";" on Windows; on Linux it becomes the directory alone, because
    // an empty entry there would put the current directory on the search path.
    static std::optional<QString> extended(const QString &oldPath, const QString &dataDir, const QString &ngPathValue,
                                           bool windows);

    // PATH of this process. Windows: through the process's 8-bit interface in the system's code
    // page (GetEnvironmentVariableA into a buffer of BufferSize characters; a longer value is read
    // whole with a second call, so that writing it back loses nothing). Linux: the environment's
    // bytes in the locale's encoding.
    static QString processPath();
    // Sets PATH of this process (and of what it loads or starts later); false when the system
    // refused. Windows: SetEnvironmentVariableA in the system's code page.
    static bool setProcessPath(const QString &value);
    static constexpr int BufferSize = 8192;
};
