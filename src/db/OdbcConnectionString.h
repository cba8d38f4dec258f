#pragma once

#include <QList>
#include <QString>

// The ODBC connection text of the settings (key Datenbank), parsed once into its attributes and
// put together again as Qt's ODBC driver has to receive it.
//
// Qt's QODBC driver takes the database name as the connection text, but guesses at it: a text
// that contains ".dsn" anywhere gets "FILEDSN=" put in front, one without "DRIVER=" or
// "SERVER=" gets "DSN=" in front (so "DSN=name" became "DSN=DSN=name"), and user and password
// are appended as ";UID=...;PWD=..." without braces (a password with ";" broke the login and
// its rest was read as further attributes). So the program hands Qt a complete text with the
// credentials in braces and leaves Qt's user and password empty, shaped so that Qt's guess
// leaves it as it is.
namespace OdbcConnectionString {

struct Attribute {
    QString key;         // as written, without surrounding blanks
    QString value;       // without braces; "}}" inside braces stands for "}"
    bool braced = false; // written in braces: written so again
};

// Splits "KEY=value;KEY={va;lue};..." into attributes; keys are matched without regard to case
// or surrounding blanks, and of a key given twice the first counts (as the ODBC driver manager
// takes it). A text without any "=" is a DSN name. Answers false, with a German reason in
// `error`, for a text that cannot be parsed (an unclosed brace).
bool parse(const QString &text, QList<Attribute> *attributes, QString *error);
// The value of a key, or a null text when the key is missing.
QString value(const QList<Attribute> &attributes, const QString &key);
// Braces a value where ODBC needs them (";", "{", "}", "=", blanks at either end), "}" doubled;
// for FreeTDS, which reads a braced value literally up to the first "};", as it is (a value with
// "};" in it is refused).
QString quoted(const QString &value, bool always = false, bool freeTds = false);
QString join(const QList<Attribute> &attributes, bool freeTds = false);

// Which ODBC driver the text names (DRIVER, or the DSN's driver in odbc.ini / odbcinst.ini).
enum class Driver { Other, FreeTds, MsOdbc, PsqlOdbc };
Driver driverOf(const QList<Attribute> &attributes);

// What Qt's ODBC driver gets as database name (user and password left empty): the text with
// the attributes that SQL Server needs through the driver named (FreeTDS: TDS_Version=7.4,
// ClientCharset=UTF-8, Encryption=require; Microsoft's driver: Encrypt=yes; both the program's
// name as APP) unless the text or its DSN sets them (`tsql` false: the text reaches PostgreSQL,
// through psqlODBC only the program's name is added), and the user and password as UID/PWD in
// braces. Raises a VbError with a German text when the text
// cannot be used; the error never repeats the password.
QString forQt(const QString &text, const QString &user, const QString &password, bool tsql);

} // namespace OdbcConnectionString
