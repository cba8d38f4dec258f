#include "db/OdbcConnectionString.h"

#include "db/IniFile.h"
#include "errors/VbError.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kSource = QStringLiteral("DbConnection");

[[noreturn]] void refuse(const QString &why)
{
    throw VbError(ErrNo::Connection,
                  QStringLiteral("Die ODBC-Verbindungsangaben (Schlüssel Datenbank im Abschnitt [Datenbank]) "
                                 "sind nicht verwendbar: ")
                      + why,
                  kSource);
}

bool sameKey(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The unixODBC files where a DSN and a driver are described, in the order the driver manager
// reads them.
QStringList dsnFiles()
{
    QStringList files;
    const QString odbcIni = qEnvironmentVariable("ODBCINI");
    if (!odbcIni.isEmpty())
        files << odbcIni;
    files << QDir::homePath() + QStringLiteral("/.odbc.ini");
    const QString sys = qEnvironmentVariable("ODBCSYSINI", QStringLiteral("/etc"));
    files << sys + QStringLiteral("/odbc.ini");
    return files;
}

QString driverInstFile()
{
    const QString inst = qEnvironmentVariable("ODBCINSTINI");
    if (!inst.isEmpty())
        return QFileInfo(inst).isAbsolute()
                   ? inst
                   : qEnvironmentVariable("ODBCSYSINI", QStringLiteral("/etc")) + QLatin1Char('/') + inst;
    return qEnvironmentVariable("ODBCSYSINI", QStringLiteral("/etc")) + QStringLiteral("/odbcinst.ini");
}

// The DSN's section in the first file that has it; empty when none does.
QString dsnFile(const QString &dsn)
{
    for (const QString &f : dsnFiles())
        if (IniFile::hasKey(f, dsn, QStringLiteral("Driver")))
            return f;
    return {};
}

OdbcConnectionString::Driver classify(QString driver)
{
    // A driver named in odbcinst.ini stands for the library it names there.
    const QString lib = IniFile::readValue(driverInstFile(), driver, QStringLiteral("Driver"));
    const QString text = (driver + QLatin1Char(' ') + lib).toLower();
    if (text.contains(QLatin1String("freetds")) || text.contains(QLatin1String("libtdsodbc")))
        return OdbcConnectionString::Driver::FreeTds;
    if (text.contains(QLatin1String("odbc driver 17 for sql server"))
        || text.contains(QLatin1String("odbc driver 18 for sql server")) || text.contains(QLatin1String("msodbcsql")))
        return OdbcConnectionString::Driver::MsOdbc;
    if (text.contains(QLatin1String("psqlodbc")) || text.contains(QLatin1String("postgresql")))
        return OdbcConnectionString::Driver::PsqlOdbc;
    return OdbcConnectionString::Driver::Other;
}
} // namespace

namespace OdbcConnectionString {

bool parse(const QString &text, QList<Attribute> *attributes, QString *error)
{
    attributes->clear();
    const QString t = text.trimmed();
    if (t.isEmpty())
        return true;
    if (!t.contains(QLatin1Char('='))) {
        attributes->append({QStringLiteral("DSN"), t});
        return true;
    }
    qsizetype i = 0;
    const qsizetype n = t.size();
    while (i < n) {
        const qsizetype eq = t.indexOf(QLatin1Char('='), i);
        const qsizetype semi = t.indexOf(QLatin1Char(';'), i);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // A part without "=": blanks between two ";" are harmless, anything else is not.
            const QString part = t.mid(i, (semi < 0 ? n : semi) - i).trimmed();
            if (!part.isEmpty()) {
                *error = QStringLiteral("der Teil \"") + part + QStringLiteral("\" hat kein \"=\".");
                return false;
            }
            i = semi < 0 ? n : semi + 1;
            continue;
        }
        const QString key = t.mid(i, eq - i).trimmed();
        qsizetype v = eq + 1;
        while (v < n && t.at(v) == QLatin1Char(' '))
            ++v;
        QString value;
        const bool braced = v < n && t.at(v) == QLatin1Char('{');
        if (braced) {
            // Inside braces everything counts, "}}" stands for "}".
            qsizetype j = v + 1;
            bool closed = false;
            while (j < n) {
                if (t.at(j) == QLatin1Char('}')) {
                    if (j + 1 < n && t.at(j + 1) == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                value += t.at(j++);
            }
            if (!closed) {
                *error = QStringLiteral("die geschweifte Klammer beim Schlüssel \"") + key
                         + QStringLiteral("\" wird nicht geschlossen.");
                return false;
            }
            const qsizetype next = t.indexOf(QLatin1Char(';'), j);
            if (!t.mid(j, (next < 0 ? n : next) - j).trimmed().isEmpty()) {
                *error = QStringLiteral("nach der geschweiften Klammer beim Schlüssel \"") + key
                         + QStringLiteral("\" folgt kein \";\".");
                return false;
            }
            i = next < 0 ? n : next + 1;
        } else {
            const qsizetype end = semi < 0 ? n : semi;
            value = t.mid(v, end - v).trimmed();
            i = end + 1;
        }
        if (key.isEmpty()) {
            *error = QStringLiteral("vor einem \"=\" fehlt der Schlüssel.");
            return false;
        }
        if (value.isNull())
            value = QLatin1String("");
        if (OdbcConnectionString::value(*attributes, key).isNull())
            attributes->append({key, value, braced});
    }
    return true;
}

QString value(const QList<Attribute> &attributes, const QString &key)
{
    for (const Attribute &a : attributes)
        if (sameKey(a.key, key))
            return a.value;
    return {};
}

// FreeTDS undoubles nothing: there a "}" stays single, and a value with "};" cannot be written.
QString quoted(const QString &value, bool always, bool freeTds)
{
    const bool needs = always || value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{'))
                       || value.contains(QLatin1Char('}')) || value.contains(QLatin1Char('='))
                       || value != value.trimmed();
    if (!needs)
        return value;
    if (freeTds) {
        if (value.contains(QLatin1String("};")))
            refuse(QStringLiteral("ein Wert (oder das Passwort) enthält die Zeichenfolge \"};\", die der "
                                  "FreeTDS-Treiber nicht weitergeben kann. Ändern Sie das Passwort oder den Wert."));
        return QLatin1Char('{') + value + QLatin1Char('}');
    }
    QString v = value;
    v.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

QString join(const QList<Attribute> &attributes, bool freeTds)
{
    QStringList parts;
    for (const Attribute &a : attributes)
        parts << a.key + QLatin1Char('=') + quoted(a.value, a.braced, freeTds);
    return parts.join(QLatin1Char(';'));
}

Driver driverOf(const QList<Attribute> &attributes)
{
    const QString driver = value(attributes, QStringLiteral("DRIVER"));
    if (!driver.isNull())
        return classify(driver);
    const QString dsn = value(attributes, QStringLiteral("DSN"));
    if (dsn.isNull())
        return Driver::Other;
    const QString file = dsnFile(dsn);
    return file.isEmpty() ? Driver::Other : classify(IniFile::readValue(file, dsn, QStringLiteral("Driver")));
}

QString forQt(const QString &text, const QString &user, const QString &password, bool tsql)
{
    QList<Attribute> attrs;
    QString error;
    if (!parse(text, &attrs, &error))
        refuse(error);
    if (value(attrs, QStringLiteral("DRIVER")).isNull() && value(attrs, QStringLiteral("DSN")).isNull()
        && value(attrs, QStringLiteral("FILEDSN")).isNull())
        refuse(QStringLiteral("sie nennen weder DRIVER noch DSN."));

    // Options a DSN already sets stay the DSN's.
    const QString dsn = value(attrs, QStringLiteral("DSN"));
    const QString file = dsn.isNull() ? QString() : dsnFile(dsn);
    auto add = [&](const QString &key, const QString &v) {
        if (value(attrs, key).isNull() && (file.isEmpty() || !IniFile::hasKey(file, dsn, key)))
            attrs.append({key, v});
    };
    const Driver driver = driverOf(attrs);
    if (!tsql && driver == Driver::PsqlOdbc) {
        // The server lists the program's sessions under its name, as it does for QPSQL.
        add(QStringLiteral("pqopt"), QStringLiteral("application_name=VemoKanzleiumstellung"));
    } else if (tsql) {
        switch (driver) {
        case Driver::FreeTds:
            // A current protocol; UTF-8 on the wire (Qt turns its Unicode path off for FreeTDS, and
            // FreeTDS's default character set garbles umlauts); encryption.
            add(QStringLiteral("TDS_Version"), QStringLiteral("7.4"));
            add(QStringLiteral("ClientCharset"), QStringLiteral("UTF-8"));
            add(QStringLiteral("Encryption"), QStringLiteral("require"));
            add(QStringLiteral("APP"), QStringLiteral("VemoKanzleiumstellung"));
            break;
        case Driver::MsOdbc:
            add(QStringLiteral("Encrypt"), QStringLiteral("yes"));
            add(QStringLiteral("APP"), QStringLiteral("VemoKanzleiumstellung"));
            break;
        case Driver::PsqlOdbc:
        case Driver::Other: break;
        }
    }

    QList<Attribute> out;
    for (const Attribute &a : std::as_const(attrs))
        if (!(sameKey(a.key, QStringLiteral("UID")) && !user.isEmpty()) && !sameKey(a.key, QStringLiteral("PWD")))
            out.append(a);
    const bool freeTds = driver == Driver::FreeTds;
    QString joined = join(out, freeTds);
    if (!user.isEmpty())
        // psqlODBC takes braces around a user name literally; a name that needs none gets none.
        joined += QStringLiteral(";UID=") + quoted(user, false, freeTds);
    // The braced password ends with ";": FreeTDS takes a braced value at the very end of the text
    // with its closing brace (its login then carries a broken password and is refused).
    if (!password.isEmpty())
        joined += QStringLiteral(";PWD=") + quoted(password, true, freeTds) + QLatin1Char(';');

    // Shape the text so that Qt's guess leaves it whole (see the header).
    if (joined.contains(QLatin1String(".dsn"), Qt::CaseInsensitive)) {
        if (sameKey(out.value(0).key, QStringLiteral("FILEDSN")))
            return joined.mid(joined.indexOf(QLatin1Char('=')) + 1);
        if (!out.isEmpty() && !value(out, QStringLiteral("FILEDSN")).isNull()) {
            // Put the file DSN first, where Qt's "FILEDSN=" lands.
            QList<Attribute> reordered{
                Attribute{QStringLiteral("FILEDSN"), value(out, QStringLiteral("FILEDSN")), false}};
            for (const Attribute &a : std::as_const(out))
                if (!sameKey(a.key, QStringLiteral("FILEDSN")))
                    reordered.append(a);
            return forQt(join(reordered), user, password, false);
        }
        refuse(QStringLiteral("die Angaben oder das Passwort enthalten die Zeichenfolge \".dsn\", die Qts "
                              "ODBC-Treiber als Datei-DSN missversteht. Verwenden Sie einen DSN oder ändern Sie "
                              "das Passwort."));
    }
    if (joined.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive)
        || joined.contains(QLatin1String("SERVER="), Qt::CaseInsensitive))
        return joined;
    // Qt puts "DSN=" in front: hand it the text from the DSN's value on, the DSN first.
    QList<Attribute> reordered{Attribute{QStringLiteral("DSN"), value(out, QStringLiteral("DSN")), false}};
    for (const Attribute &a : std::as_const(out))
        if (!sameKey(a.key, QStringLiteral("DSN")))
            reordered.append(a);
    QString dsnFirst = join(reordered, freeTds);
    if (!user.isEmpty())
        dsnFirst += QStringLiteral(";UID=") + quoted(user, false, freeTds);
    if (!password.isEmpty())
        dsnFirst += QStringLiteral(";PWD=") + quoted(password, true, freeTds) + QLatin1Char(';');
    return dsnFirst.mid(dsnFirst.indexOf(QLatin1Char('=')) + 1);
}

} // namespace OdbcConnectionString
