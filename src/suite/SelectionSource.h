#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// One entry of a selection field's list: the id that the program works with, the number the
// user knows and types, the short name shown beside it, and a few columns that help to find
// it in the lookup list.
struct SelectionEntry {
    qint32 id = 0;
    qint32 nr = 0;
    QString name;
    QStringList details;
    qint32 officeId = 0; // clients: the responsible office (0 when none); offices: 0
};

// Where a selection field finds its entries. The real one reads the suite database; a test
// can put another in its place.
class ISelectionSource {
public:
    virtual ~ISelectionSource() = default;
    // The headers of the detail columns for a kind of list.
    virtual QStringList detailHeaders(qint32 flags) const = 0;
    // All entries of the list, ordered by number; raises VbError when they cannot be read.
    virtual QList<SelectionEntry> load(qint32 flags) = 0;
};

// Reads offices (flags with bit 8) or clients (otherwise) from the suite database through the
// connection layer, with fixed statements: nothing the user types goes into them.
class DbSelectionSource : public ISelectionSource {
public:
    QStringList detailHeaders(qint32 flags) const override;
    QList<SelectionEntry> load(qint32 flags) override;

    static bool listsOffices(qint32 flags) { return (flags & 8) != 0; }
    static QString statement(qint32 flags);
};
