// BS0006ServiceBAS: the shared service routines (files and folders, IDE test, combo boxes, help, SQL quoting).
#include "service/BS0006ServiceBAS.h"

#include "errors/BSErrorHandling.h"
#include "errors/ComponentFactory.h"
#include "errors/ErrorMapping.h"
#include "service/FileSystemObject.h"
#include "service/IBSHelpClass.h"
#include "service/ServicePlatform.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

namespace {
// The development environment's executable, compared with the end of our executable's path.
// We develop with Qt Creator, which runs the program as its child, not as itself; the test
// keeps the original meaning: true only when the window's process is the environment itself.
const QString kIdeExeName = QStringLiteral("qtcreator");

QString msExeName;
bool mbRunningInIde = false;
QString &ideExeNameOverride()
{
    static QString s;
    return s;
}

// The handler of a module routine: the caught error into Err(), the command text appended to
// its description, the context line, on to the caller.
[[noreturn]] void serviceHandler(const QString &routineText, const QString &commandText = {})
{
    Err() = errorRecordFromCurrentException();
    Err().lineNumber = 0; // the module numbers no statements
    Err().description += commandText;
    mRaiseServiceError(routineText);
}

// CLng: rounds half to even; a value outside 32 bits overflows, a non-number does not fit.
qint32 toLong(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw VbError(ErrNo::TypeMismatch, QStringLiteral("Typen unverträglich"));
    const double r = std::nearbyint(d);
    if (!(r >= std::numeric_limits<qint32>::min() && r <= std::numeric_limits<qint32>::max()))
        throw VbError(ErrNo::Overflow, QStringLiteral("Überlauf"));
    return static_cast<qint32>(r);
}

VbError objectMissing()
{
    return VbError(ErrNo::ObjectMissing, QStringLiteral("Objektvariable oder With-Blockvariable nicht festgelegt"));
}
} // namespace

PathRules BS_gNativePathRules() { return ServicePlatform::nativePathRules(); }

bool BS_gbRunningInIde() { return false; }

bool mbSetTrue(bool &flag)
{
    flag = true;
    return true;
}

bool BS_gbRunningInIdeReloaded(WId hWnd)
{
    try {
        if (!msExeName.isEmpty())
            return mbRunningInIde;
        msExeName = msGetExeNameFromHandle(hWnd);
        const QString ide = (ideExeNameOverride().isEmpty() ? kIdeExeName : ideExeNameOverride()).toLower();
        mbRunningInIde = !msExeName.isEmpty() && msExeName.toLower().right(ide.size()) == ide;
        return mbRunningInIde;
    } catch (...) {
        serviceHandler(QStringLiteral("BS_gbRunningInIdeReloaded"));
    }
}

QString msGetExeNameFromHandle(WId hWnd)
{
    try {
        return ServicePlatform::exeNameOfWindow(hWnd);
    } catch (...) {
        serviceHandler(QStringLiteral("msGetExeNameFromHandle"));
    }
}

QString BS_msFileExistsProbePath(const QString &path, PathRules rules)
{
    if (rules == PathRules::Posix)
        return path;
    const QString s = path.toLower();
    if (s.size() == 1 && s >= QLatin1String("a") && s <= QLatin1String("z"))
        return path + QStringLiteral(":\\");
    if (s.size() == 2 && s >= QLatin1String("a:") && s <= QLatin1String("z:"))
        return path + QStringLiteral("\\");
    return path;
}

bool BS_gbFileExists(const QString &path)
{
    const QString s = BS_msFileExistsProbePath(path, BS_gNativePathRules());
    // Any failure of the query means "not there"; nothing is passed on.
    try {
        std::error_code ec;
        return !s.isEmpty() && fs::exists(ServicePlatform::toFsPath(s), ec);
    } catch (...) {
        return false;
    }
}

bool BS_gbCreateFile(const QString &filePath)
{
    QString sCommand;
    try {
        bool result = false;
        sCommand = QStringLiteral("Folgender Befehl hat den Fehler ausgelöst: Set oFS = "
                                  "CreateObject(Scripting.FileSystemObject)");
        std::unique_ptr<IFileSystemObject> oFS = ComponentFactory<IFileSystemObject>::createOrNull();
        if (!oFS)
            throw objectMissing();
        sCommand.clear();
        if (!oFS->FileExists(filePath)) {
            if (!oFS->FolderExists(oFS->GetParentFolderName(filePath)))
                BS_gbMakeDir(oFS->GetParentFolderName(filePath));
            oFS->CreateTextFile(filePath);
            result = true;
        }
        return result;
    } catch (...) {
        serviceHandler(QStringLiteral("BS_gbCreateFile"), sCommand);
    }
}

QString BS_msDirPathWithSeparator(const QString &path, PathRules rules)
{
    const QChar sep = rules == PathRules::Windows ? QLatin1Char('\\') : QLatin1Char('/');
    return path.endsWith(sep) ? path : path + sep;
}

bool BS_gbMakeDir(const QString &directoryPath)
{
    try {
        const QString dir = BS_msDirPathWithSeparator(directoryPath, BS_gNativePathRules());
        ServicePlatform::makeSureDirectoryPathExists(dir);
        const fs::path p = ServicePlatform::toFsPath(dir).parent_path();
        std::error_code ec;
        // Answering True for a folder that could not be made would send the caller on to a
        // failure further away; the error says where it arose.
        if (!fs::is_directory(p, ec))
            throw VbError(ErrNo::FileIo, QStringLiteral("Fehler beim Zugriff auf Pfad/Datei"));
        return true;
    } catch (...) {
        serviceHandler(QStringLiteral("BS_gbMakeDir(") + directoryPath + QLatin1Char(')'));
    }
}

void BS_mFuelleCombobox(ICboItems *cbo, const QVariantList &listData)
{
    try {
        if (!cbo)
            throw objectMissing();
        for (const QVariant &element : listData) {
            const QVariantList pair = element.toList();
            if (pair.size() < 2)
                throw VbError(ErrNo::SubscriptOutOfRange, QStringLiteral("Index außerhalb des gültigen Bereichs"));
            cbo->addItem(pair.at(1).toString());
            cbo->setItemData(cbo->count() - 1, toLong(pair.at(0)));
        }
    } catch (...) {
        serviceHandler(QStringLiteral("BS_mFuelleCombobox"));
    }
}

void BS_mFindCboItemData(ICboItems *cbo, qint32 itemData)
{
    try {
        if (!cbo)
            throw objectMissing();
        for (int i = 0; i < cbo->count(); ++i) {
            // An entry without data counts as 0, like an entry whose data was never set.
            if (cbo->itemData(i).toInt() == itemData) {
                cbo->setCurrentIndex(i);
                return;
            }
        }
    } catch (...) {
        serviceHandler(QStringLiteral("BS_mFindCboItemData"));
    }
}

void BS_gWinHelp(qint32 a, qint32 b, qint32 c, qint32 d)
{
    QString sCommand;
    try {
        sCommand = kCrLf + QStringLiteral("Fehler beim Zugriff auf die srvBS.dll") + kCrLf
                   + QStringLiteral("Set oBSHelp = New srvBS.BSHelpClass");
        std::unique_ptr<IBSHelpClass> oBSHelp = ComponentFactory<IBSHelpClass>::createOrNull();
        if (!oBSHelp)
            throw objectMissing();
        sCommand.clear();
        oBSHelp->ShowHelp(a, b, c, d);
    } catch (...) {
        serviceHandler(QStringLiteral("BS_gWinHelp"), sCommand);
    }
}

QString BS_gsSqlQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString BS_gsMarkText(const QString &text)
{
    const QString vtHash = QString(QChar(11)) + QLatin1Char('#');
    return vtHash + text + vtHash;
}

void mRaiseServiceError(const QString &routineText)
{
    Err().source += kCrLf + QStringLiteral("BS0006Service.") + routineText;
    throw VbError(Err());
}

void BS_mResetRunningInIde()
{
    msExeName.clear();
    mbRunningInIde = false;
}

void BS_mSetIdeExeName(const QString &name) { ideExeNameOverride() = name; }
