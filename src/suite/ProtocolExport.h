#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;

// Protocol entries for other programs: CSV as a spreadsheet on a German desktop opens it
// (UTF-8 with byte-order mark, fields separated by ";", lines by CR LF; a field that holds ";",
// a quotation mark or a line break is quoted, its quotation marks doubled). A statement keeps
// its line breaks inside its field.
namespace ProtocolExport {

QByteArray csv(const QStringList &header, const QList<QStringList> &rows);

// A table for printing or PDF as HTML: the title as heading, a line below it, the header row in
// <thead> (repeated at the top of every printed page); rows for which `highlighted` answers true
// on a red background, as the viewer shows problems.
QString html(const QString &title, const QString &line, const QStringList &header, const QList<QStringList> &rows,
             const std::function<bool(int row)> &highlighted = {});

// The columns of a protocol as the viewer shows them.
QStringList header();
// "1 Ablauf", "2 Problem", "3 Hinweis".
QString kindText(qint32 kind);
// All entries of a protocol file as rows of header() (time as dd.MM.yyyy HH:mm:ss.zzz).
QList<QStringList> rowsOfFile(const QString &path);

// Writes an export of a protocol (CSV, PDF) to `path`, whole or not at all, with the rights of the
// protocol files (AEProtokollClass::filePermissions), set before anything is written, whatever the
// umask: it holds what the protocol holds. `write` fills the file and answers false when that
// failed. False with a German sentence in `error` that names the file and the cause.
bool save(const QString &path, const std::function<bool(QIODevice &)> &write, QString *error);

} // namespace ProtocolExport
