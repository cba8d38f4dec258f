#pragma once

#include <QString>
#include <exception>
#include <string>

// The program's one run-time error record: number (0 = none), description, source and the
// line number of the last numbered statement. Every failing operation throws a VbError that
// carries it; an error passed on to a caller travels with its fields unchanged.
struct ErrorRecord {
    qint32 number = 0;
    QString description;
    QString source;
    qint32 lineNumber = 0;

    void Clear()
    {
        number = 0;
        description.clear();
        source.clear();
        lineNumber = 0;
    }
    bool isSet() const { return number != 0; }
};

class VbError : public std::exception {
public:
    VbError(qint32 number, QString description, QString source = {}, qint32 lineNumber = 0)
        : m_rec{number, std::move(description), std::move(source), lineNumber}
    {
    }
    explicit VbError(ErrorRecord rec) : m_rec(std::move(rec)) {}

    const ErrorRecord &record() const { return m_rec; }
    ErrorRecord &record() { return m_rec; }
    qint32 number() const { return m_rec.number; }
    const QString &description() const { return m_rec.description; }
    const QString &source() const { return m_rec.source; }

    const char *what() const noexcept override
    {
        m_what = QString::number(m_rec.number).toStdString() + " " + m_rec.description.toStdString();
        return m_what.c_str();
    }

private:
    ErrorRecord m_rec;
    mutable std::string m_what;
};

// Error numbers of our own components. Database errors carry the driver's number instead.
namespace ErrNo {
constexpr qint32 Database = -2147217900;    // a statement failed and the driver gave no number
constexpr qint32 Connection = -2147467259;  // the database cannot be reached
constexpr qint32 Settings = -2147220991;    // missing or broken settings
constexpr qint32 RunLockLost = -2147220990; // the run lock went to another program during a run
constexpr qint32 ComponentCreate = 429;     // an outside component cannot be created
constexpr qint32 ObjectMissing = 91;        // object variable not set
constexpr qint32 SubscriptOutOfRange = 9;
constexpr qint32 TypeMismatch = 13;
constexpr qint32 Overflow = 6;
constexpr qint32 OutOfMemory = 7;
constexpr qint32 FileAlreadyExists = 58;
constexpr qint32 FileIo = 75; // path/file access error
constexpr qint32 Internal = 51;
// Two database failures that the program treats apart, with SQL Server's numbers on both engines:
// a statement that waited too long for rows another program holds locked, and a transaction
// that lost a conflict with a concurrent one (deadlock, serialization failure) and may be retried.
constexpr qint32 LockTimeout = 1222;
constexpr qint32 TransactionConflict = 1205;
} // namespace ErrNo
