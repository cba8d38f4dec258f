#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The protocol file: one UTF-8 text file per run, one line per entry, appended in the order
// of the calls. A line is
//
//   <time> TAB <kind> TAB <text 0> TAB <text 1> ... TAB <text 6> LF
//
// <time> is the local time of the entry in ISO 8601 with milliseconds and the UTC offset
// (2024-05-01T09:30:00.123+02:00); <kind> is the decimal kind (1 normal course, 2 problem,
// 3 check skipped by a settings switch); the seven texts are escaped so that an entry never
// spans lines and never adds a field: backslash as \\, TAB as \t, CR as \r, LF as \n. So every
// line splits at its TABs into exactly nine fields.
struct ProtocolEntry {
    QDateTime time;
    qint32 kind = 0;
    QStringList texts; // always seven
    QString raw;       // a line that does not have the nine fields; shown as it stands
};

class ProtocolFormat {
public:
    static constexpr int TextCount = 7;

    static QString escape(const QString &text);
    static QString unescape(const QString &text);
    // One line without the closing LF.
    static QString formatLine(const QDateTime &time, qint32 kind, const QStringList &texts);
    static ProtocolEntry parseLine(const QString &line);
    // All entries of a file; a missing file gives none.
    static QList<ProtocolEntry> readFile(const QString &path);
};
