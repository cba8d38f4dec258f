#include "db/DbSettings.h"

#include "db/IniFile.h"
#include "errors/VbError.h"

#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QUrl>

namespace {
const QString kSection = QStringLiteral("Datenbank");

[[noreturn]] void fail(const QString &what, const QString &file)
{
    throw VbError(ErrNo::Settings,
                  what + QStringLiteral(" Bitte im Abschnitt [Datenbank] der Datei ") + file
                      + QStringLiteral(" eintragen."),
                  QStringLiteral("DbSettings"));
}
} // namespace

DbSettings DbSettings::fromIniFile(const QString &iniPath)
{
    if (!QFileInfo::exists(iniPath))
        throw VbError(ErrNo::Settings,
                      QStringLiteral("Die Einstellungsdatei der Suite fehlt: ") + iniPath
                          + QStringLiteral(". Legen Sie sie an (Abschnitt [Datenbank] mit Treiber, "
                                           "Server, Datenbank, Benutzer) oder wählen Sie das "
                                           "Suite-Verzeichnis mit --suite-home bzw. VEMO_SUITE_HOME."),
                      QStringLiteral("DbSettings"));
    // A file that cannot be read says so, instead of seeming to lack every key.
    const QString unreadable = IniFile::unreadableReason(iniPath);
    if (!unreadable.isEmpty())
        throw VbError(ErrNo::Settings,
                      unreadable
                          + QStringLiteral(" Prüfen Sie die Einstellungsdatei der Suite (Rechte, Inhalt: Abschnitt "
                                           "[Datenbank] mit Treiber, Server, Datenbank, Benutzer)."),
                      QStringLiteral("DbSettings"));
    DbSettings s;
    s.sourceFile = iniPath;
    auto read = [&](const char *key) { return IniFile::readValue(iniPath, kSection, QLatin1String(key)); };
    s.driver = read("Treiber").toUpper();
    s.server = read("Server");
    s.database = read("Datenbank");
    s.user = read("Benutzer");
    s.options = read("Optionen");
    const QString port = read("Port");
    const QString reconnect = read("Wiederverbinden");
    const QString lockTimeout = read("Sperrwartezeit");
    const QString dialect = read("Dialekt");

    // A password must not be kept in a settings file.
    for (const char *key : {"Passwort", "Password", "Kennwort", "PWD"})
        if (IniFile::hasKey(iniPath, kSection, QLatin1String(key)))
            throw VbError(ErrNo::Settings,
                          QStringLiteral("Die Datei ") + iniPath
                              + QStringLiteral(" enthält im Abschnitt [Datenbank] ein Passwort (Schlüssel ")
                              + QLatin1String(key)
                              + QStringLiteral("). Passwörter gehören nicht in die Einstellungsdatei: "
                                               "entfernen Sie den Schlüssel und hinterlegen Sie das "
                                               "Passwort in der Passwortdatei von PostgreSQL "
                                               "(PGPASSFILE) bzw. einem ODBC-DSN oder in der "
                                               "Umgebungsvariablen VEMO_DB_PASSWORD."),
                          QStringLiteral("DbSettings"));
    // A secret as a key of a connection text or of options: libpq's "key=value" (also inside
    // psqlODBC's pqopt={…}), an ODBC attribute, a parameter of a connection URI (…?password=…,
    // also percent-encoded, which libpq decodes); the passphrase of a client key counts too.
    static const QRegularExpression pwInText(
        QStringLiteral("(^|[^A-Za-z0-9_])(pwd|password|passwort|kennwort|sslpassword)\\s*="),
        QRegularExpression::CaseInsensitiveOption);
    // A password in a connection URI (postgresql://user:secret@host/db), which libpq would take
    // from the database name, counts as well; the text is never repeated in the error.
    static const QRegularExpression pwInUri(QStringLiteral("://[^/?#@\\s]*:[^/?#@\\s]*@"));
    bool secret = false;
    for (const QString *v : {&s.database, &s.options, &s.server, &s.user})
        for (const QString &text : {*v, QUrl::fromPercentEncoding(v->toUtf8())})
            secret = secret || pwInText.match(text).hasMatch() || pwInUri.match(text).hasMatch();
    if (secret)
        throw VbError(ErrNo::Settings,
                      QStringLiteral("Die Verbindungsangaben im Abschnitt [Datenbank] der Datei ") + iniPath
                          + QStringLiteral(" enthalten ein Passwort. Entfernen Sie es und hinterlegen Sie "
                                           "es in der Passwortdatei von PostgreSQL (PGPASSFILE), einem "
                                           "ODBC-DSN oder der Umgebungsvariablen VEMO_DB_PASSWORD."),
                      QStringLiteral("DbSettings"));

    if (s.driver.isEmpty())
        fail(QStringLiteral("Der Datenbanktreiber ist nicht eingestellt (Schlüssel Treiber, QPSQL oder QODBC)."),
             iniPath);
    if (s.driver != QLatin1String("QPSQL") && s.driver != QLatin1String("QODBC"))
        fail(QStringLiteral("Der Datenbanktreiber \"") + s.driver
                 + QStringLiteral("\" wird nicht unterstützt (Schlüssel Treiber: QPSQL oder QODBC)."),
             iniPath);
    if (dialect.isEmpty()) {
        s.dialect = s.driver == QLatin1String("QPSQL") ? Dialect::PostgreSql : Dialect::TSql;
    } else if (dialect.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0) {
        s.dialect = Dialect::PostgreSql;
    } else if (dialect.compare(QLatin1String("T-SQL"), Qt::CaseInsensitive) == 0
               || dialect.compare(QLatin1String("TSQL"), Qt::CaseInsensitive) == 0) {
        s.dialect = Dialect::TSql;
    } else {
        fail(QStringLiteral("Der SQL-Dialekt \"") + dialect
                 + QStringLiteral("\" wird nicht unterstützt (Schlüssel Dialekt: T-SQL oder PostgreSQL)."),
             iniPath);
    }
    if (s.driver == QLatin1String("QPSQL") && s.dialect != Dialect::PostgreSql)
        fail(QStringLiteral("Der Treiber QPSQL spricht nur mit PostgreSQL (Schlüssel Dialekt: PostgreSQL oder "
                            "leer)."),
             iniPath);
    if (s.database.isEmpty())
        fail(QStringLiteral("Die Datenbank ist nicht eingestellt (Schlüssel Datenbank)."), iniPath);
    if (!port.isEmpty()) {
        bool ok = false;
        s.port = port.toInt(&ok);
        if (!ok || s.port <= 0 || s.port > 65535)
            fail(QStringLiteral("Der Port \"") + port
                     + QStringLiteral("\" ist keine gültige Portnummer (Schlüssel Port)."),
                 iniPath);
    }
    if (!reconnect.isEmpty()) {
        bool ok = false;
        s.reconnectSeconds = reconnect.toInt(&ok);
        if (!ok || s.reconnectSeconds < 0 || s.reconnectSeconds > 3600)
            fail(QStringLiteral("\"") + reconnect
                     + QStringLiteral(
                         "\" ist keine gültige Wartezeit in Sekunden (Schlüssel Wiederverbinden, 0 bis 3600)."),
                 iniPath);
    }
    if (!lockTimeout.isEmpty()) {
        bool ok = false;
        s.lockTimeoutSeconds = lockTimeout.toInt(&ok);
        if (!ok || s.lockTimeoutSeconds < 1 || s.lockTimeoutSeconds > 3600)
            fail(QStringLiteral("\"") + lockTimeout
                     + QStringLiteral("\" ist keine gültige Wartezeit in Sekunden (Schlüssel Sperrwartezeit, 1 bis 3600)."),
                 iniPath);
    }
    return s;
}

LoadedDbSettings::LoadedDbSettings()
    : m_error(VbError(ErrNo::Settings,
                      QStringLiteral("Es ist kein Suite-Verzeichnis gewählt: wählen Sie es mit --suite-home bzw. "
                                     "VEMO_SUITE_HOME."),
                      QStringLiteral("DbSettings")))
{
}

LoadedDbSettings::LoadedDbSettings(DbSettings settings) : m_settings(std::move(settings)) {}

LoadedDbSettings LoadedDbSettings::fromIniFile(const QString &iniPath)
{
    LoadedDbSettings loaded;
    try {
        loaded.m_settings = DbSettings::fromIniFile(iniPath);
        loaded.m_error.reset();
    } catch (const VbError &e) {
        loaded.m_error = e;
    }
    return loaded;
}

const DbSettings &LoadedDbSettings::get() const
{
    if (!m_settings)
        throw *m_error;
    return *m_settings;
}

namespace {
// Set at start-up (and by tests between cases); connections in other threads read it meanwhile.
QMutex g_currentMutex;
LoadedDbSettings &currentRef()
{
    static LoadedDbSettings loaded;
    return loaded;
}
} // namespace

void DbSettings::setCurrent(const LoadedDbSettings &loaded)
{
    const QMutexLocker lock(&g_currentMutex);
    currentRef() = loaded;
}

DbSettings DbSettings::current()
{
    const QMutexLocker lock(&g_currentMutex);
    return currentRef().get();
}
