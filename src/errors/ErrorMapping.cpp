#include "errors/ErrorMapping.h"

#include <QSqlError>
#include <exception>
#include <filesystem>
#include <new>

ErrorRecord errorRecordFromCurrentException()
{
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return {};
    try {
        std::rethrow_exception(current);
    } catch (const VbError &e) {
        return e.record();
    } catch (const std::bad_alloc &) {
        return {ErrNo::OutOfMemory, QStringLiteral("Nicht genügend Speicher"), {}, 0};
    } catch (const std::filesystem::filesystem_error &e) {
        return {ErrNo::FileIo,
                QStringLiteral("Fehler beim Zugriff auf Pfad/Datei: %1")
                    .arg(QString::fromStdString(e.path1().string())),
                {}, 0};
    } catch (const std::exception &e) {
        return {ErrNo::Internal, QString::fromLocal8Bit(e.what()), {}, 0};
    } catch (...) {
        return {ErrNo::Internal, QStringLiteral("Unbekannter Fehler"), {}, 0};
    }
}

ErrorRecord errorRecordFromSqlError(const QSqlError &error, const QString &source)
{
    bool numeric = false;
    const qint32 native = error.nativeErrorCode().trimmed().toInt(&numeric);
    // 0 would mean "no error" to every caller, so a driver that answers 0 gets our number.
    const qint32 number = (numeric && native != 0) ? native : ErrNo::Database;
    QString text = error.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Datenbankfehler");
    return {number, text, source, 0};
}

VbError vbErrorFromSqlError(const QSqlError &error, const QString &source)
{
    return VbError(errorRecordFromSqlError(error, source));
}
