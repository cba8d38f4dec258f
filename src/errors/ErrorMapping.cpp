#include "errors/ErrorMapping.h"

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
        return {
            ErrNo::FileIo,
            QStringLiteral("Fehler beim Zugriff auf Pfad/Datei: %1").arg(QString::fromStdString(e.path1().string())),
            {},
            0};
    } catch (const std::exception &e) {
        return {ErrNo::Internal, QString::fromLocal8Bit(e.what()), {}, 0};
    } catch (...) {
        return {ErrNo::Internal, QStringLiteral("Unbekannter Fehler"), {}, 0};
    }
}
