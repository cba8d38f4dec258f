#pragma once

#include "db/QueryStream.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

class QFile;

// The rows that the grid has read, kept mostly outside memory so that scrolling through a
// result of a million rows costs no more memory than a few thousand. Rows are appended in the
// order they are read; every full page of PageRows rows is serialised, compressed and sealed
// (XSalsa20-Poly1305 with a key made for this store alone, held in memory only) into a
// temporary file, so the file says nothing to anyone once the program has ended, even after a
// crash. A few pages stay decoded in memory, the most recently used; the others are read back
// by their position when a row of theirs is asked for. The rows are exactly the ones read from
// the server, in the order of that one read: nothing is asked of the server again.
class BrowserRowStore {
public:
    static constexpr int PageRows = 500;
    static constexpr int DefaultCachedPages = 40; // 20 000 rows in memory at most

    BrowserRowStore();
    ~BrowserRowStore();
    BrowserRowStore(const BrowserRowStore &) = delete;
    BrowserRowStore &operator=(const BrowserRowStore &) = delete;

    // Forgets every row (and the file).
    void clear();
    qint64 size() const { return m_size; }
    // Appends rows; false with a German text when the temporary file cannot be written (the
    // rows up to the last full page stay readable).
    bool append(const QList<QueryRow> &rows, QString *error);
    // The row at this position (0 ≤ r < size()); an empty row when it cannot be read back.
    QueryRow row(qint64 r) const;
    // The decoded pages kept in memory; at least 2. For tests (a small number shows re-reading).
    void setCachedPages(int pages);
    int cachedPages() const { return static_cast<int>(m_cache.size()); }
    // Pages read back from the file so far (for tests and the benchmark).
    qint64 pagesReadBack() const { return m_readBack; }

private:
    struct Page {
        qint64 number = -1;
        QList<QueryRow> rows;
    };
    struct Sealed {
        qint64 offset = 0;
        qint32 length = 0;
    };
    bool sealOpenPage(QString *error);
    const Page *page(qint64 number) const;
    bool ensureFile(QString *error);

    qint64 m_size = 0;
    QList<QueryRow> m_open; // the page being filled, always in memory
    std::vector<Sealed> m_sealed;
    std::unique_ptr<QFile> m_file;
    QByteArray m_key;
    int m_maxCached = DefaultCachedPages;
    mutable std::vector<Page> m_cache; // most recently used last
    mutable qint64 m_readBack = 0;
};
