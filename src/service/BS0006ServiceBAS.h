// BS0006ServiceBAS: the shared service routines (files and folders, IDE test, combo boxes, help, SQL quoting).
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <qwindowdefs.h> // WId

// The shared service module BS0006ServiceBAS: file and folder routines, the development-
// environment test, combo-box routines, help, SQL quoting and text marking.
//
// Errors: a routine that fails never reports; it appends its context line
// (CR LF "BS0006Service." routine text) to the error and throws it on as VbError, without a
// version stamp; the caller's handler (VbProc.h) does the rest.
//
// Windows rules (drive letters, "\") are kept behind PathRules and used on Windows; on Linux
// the folder separator is "/" and the drive-letter rules have no meaning.

enum class PathRules { Windows, Posix };
PathRules BS_gNativePathRules();

bool BS_gbRunningInIde();
bool mbSetTrue(bool &flag);

// True when the executable that owns the window is the development environment. Determined
// once per run (as soon as an executable is found); later calls give the same answer.
bool BS_gbRunningInIdeReloaded(WId hWnd);
// The lower-cased path of the executable that owns the window; empty when there is none.
// Linux: only our own windows can be asked, so 0 (the foreground window) and any window of
// this process give /proc/self/exe, every other handle the empty text.
QString msGetExeNameFromHandle(WId hWnd);

bool BS_gbFileExists(const QString &path);
bool BS_gbCreateFile(const QString &filePath);
bool BS_gbMakeDir(const QString &directoryPath);

// The combo box as the two combo-box routines see it: its entries with their item data and the
// current entry. The module knows no widget; widgets/ComboBoxRoutines.h adapts a QComboBox.
class ICboItems {
public:
    virtual ~ICboItems() = default;
    virtual int count() const = 0;
    virtual void addItem(const QString &text) = 0;
    virtual QVariant itemData(int index) const = 0;
    virtual void setItemData(int index, const QVariant &data) = 0;
    virtual void setCurrentIndex(int index) = 0;
};

// listData: elements that are lists of at least two values, [0] item data, [1] text.
void BS_mFuelleCombobox(ICboItems *cbo, const QVariantList &listData);
void BS_mFindCboItemData(ICboItems *cbo, qint32 itemData);

void BS_gWinHelp(qint32 a, qint32 b, qint32 c, qint32 d);

QString BS_gsSqlQuote(const QString &text);
QString BS_gsMarkText(const QString &text);

// Appends the module's context line to Err().source and throws Err() on as VbError.
[[noreturn]] void mRaiseServiceError(const QString &routineText);

// The pieces that differ by platform, open for tests of both rule sets.
// BS_gbFileExists: the path whose attributes are asked for ("c", "C:" → root of drive C).
QString BS_msFileExistsProbePath(const QString &path, PathRules rules);
// BS_gbMakeDir: the path with the closing folder separator.
QString BS_msDirPathWithSeparator(const QString &path, PathRules rules);

// Test support for BS_gbRunningInIdeReloaded: forget the answer, compare with another name.
void BS_mResetRunningInIde();
void BS_mSetIdeExeName(const QString &name); // empty: the real one
