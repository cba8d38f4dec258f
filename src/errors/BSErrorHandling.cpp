// BSErrorHandling: the current error record, its context lines, the version stamp and the problem report.
#include "errors/BSErrorHandling.h"

#include "errors/ComponentFactory.h"
#include "errors/ErrorMapping.h"
#include "errors/ErrorReporter.h"
#include "errors/IBSErrorClass.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadStorage>
#include <cmath>
#include <memory>

namespace {
QString &exeNameOverride()
{
    static QString s;
    return s;
}

// The kept error of BS_gSaveError / BS_gRestoreError.
qint32 mlErrNumber = 0;
QString &msErrDescription()
{
    static QString s;
    return s;
}
QString &msErrSource()
{
    static QString s;
    return s;
}

QString fourDigits(int n) { return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')); }

// Decimal with a leading minus sign when negative, nothing else.
QString dec(qint64 n) { return QString::number(n); }

QString reportText(qint32 number, const QString &description, const QString &source)
{
    return QStringLiteral("*** Problembericht ***") + kCrLf + QStringLiteral("Fehler-Nr: ") + dec(number) + kCrLf
           + description + kCrLf + kCrLf + QStringLiteral("Fehlerquelle: ") + source;
}
} // namespace

ErrorRecord &Err()
{
    // Per thread through Qt, not as a thread-local object: with mingw-w64 a thread-local object's
    // destructor runs after its storage has been freed, which corrupts the heap of the Windows
    // program at each thread's end.
    static QThreadStorage<ErrorRecord> rec;
    return rec.localData();
}

QString BS_gsExeName()
{
    if (!exeNameOverride().isEmpty())
        return exeNameOverride();
    if (QCoreApplication::instance()) {
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("VemoKanzleiumstellung");
}

void BS_gSetExeNameOverride(const QString &name) { exeNameOverride() = name; }

QString BS_gsVersionStampFor(int major, int minor, int patch, const QString &exeName)
{
    return fourDigits(major) + fourDigits(minor) + fourDigits(patch) + QLatin1Char('|') + exeName + QLatin1Char('|');
}

QString BS_gsVersionStamp()
{
    return BS_gsVersionStampFor(VK_VERSION_MAJOR, VK_VERSION_MINOR, VK_VERSION_PATCH, BS_gsExeName());
}

void mAddVersionStamp()
{
    ErrorRecord &err = Err();
    // Index 12 is position 13 counted from 1: right after the twelve version digits.
    if (err.source.indexOf(QLatin1Char('|')) == 12)
        return;
    err.source = BS_gsVersionStamp() + err.source;
}

void BS_gRaiseError(const QString &procName, const QString &className, bool reRaise, const QString &statementText)
{
    ErrorRecord &err = Err();
    mAddVersionStamp();
    err.source += kCrLf + BS_gsExeName() + QLatin1Char('.') + className + QLatin1Char('.') + procName;
    if (!statementText.isEmpty())
        err.description += kCrLf + kCrLf + statementText;
    if (err.lineNumber > 0)
        err.source += QStringLiteral(" (Zeile ") + dec(err.lineNumber) + QLatin1Char(')');
    if (reRaise)
        throw VbError(err);
    BS_gErrorHandling(err);
}

void BS_gErrorHandling(ErrorRecord &err)
{
    BS_gErrorHandling(err, [&err] { err.Clear(); });
}

void BS_gErrorHandling(const ErrorRecord &err, const std::function<void()> &clear)
{
    // Copied first: the message box must show these values whatever fails later.
    const qint32 lErrNumber = err.number;
    const QString sErrDescription = err.description;
    const QString sErrSource = err.source;

    QString sCommand;
    try {
        ErrorReporter::current().restorePointer();
        sCommand = kCrLf + kCrLf + QStringLiteral("Folgender Befehl hat diesen Fehler ausgelöst:") + kCrLf
                   + QStringLiteral("\"Set oBSError = CreateObject(\"srvBS.BSErrorClass\")\"");
        std::unique_ptr<IBSErrorClass> oBSError = ComponentFactory<IBSErrorClass>::createOrNull();
        if (!oBSError)
            throw VbError(ErrNo::ObjectMissing,
                          QStringLiteral("Objektvariable oder With-Blockvariable nicht festgelegt"));
        sCommand.clear();
        // The component gets its own copies: whatever it does with them, the fallback box
        // still shows the values copied above.
        QString description = sErrDescription;
        QString source = sErrSource;
        qint32 number = lErrNumber;
        oBSError->BS_gShowError(description, source, number);
        if (clear)
            clear();
    } catch (...) {
        QString prefix;
        if (!sCommand.isEmpty()) {
            ErrorRecord failure = errorRecordFromCurrentException();
            failure.description += sCommand;
            failure.source += kCrLf + QStringLiteral("BSErrorHandling.BS_gErrorHandling");
            prefix = QStringLiteral("*** Fehler beim Laden des Problemberichts ***") + kCrLf
                     + QStringLiteral("Fehler-Nr: ") + dec(failure.number) + kCrLf + failure.description + kCrLf + kCrLf
                     + QStringLiteral("Fehlerquelle: ") + failure.source + kCrLf + kCrLf;
        }
        ErrorReporter::current().showFallbackReport(prefix + reportText(lErrNumber, sErrDescription, sErrSource),
                                                    QStringLiteral("Problembericht"));
    }
}

void BS_gSaveError(const QString &text)
{
    ErrorRecord &err = Err();
    if (!text.isEmpty())
        err.source += kCrLf + text;
    if (mlErrNumber != 0)
        return;
    mlErrNumber = err.number;
    msErrDescription() = err.description;
    msErrSource() = err.source;
}

void BS_gRestoreError()
{
    ErrorRecord &err = Err();
    err.number = mlErrNumber;
    err.description = msErrDescription();
    err.source = msErrSource();
    mlErrNumber = 0;
    msErrDescription().clear();
    msErrSource().clear();
}

TwipsPoint BS_gCenterPositionTwips(double screenWidth, double screenHeight, double windowWidth, double windowHeight)
{
    // Round the difference to a whole number (a half to the even neighbour: nearbyint in the
    // default rounding mode), then halve with the remainder dropped (toward zero).
    const auto half = [](double diff) {
        const auto whole = static_cast<qint64>(std::nearbyint(diff));
        return whole / 2;
    };
    return {half(screenWidth - windowWidth), half(screenHeight - windowHeight)};
}
