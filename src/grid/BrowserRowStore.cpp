/*
 * Keeps rows in fixed-size pages: new rows collect in an open page, which is compressed, encrypted
 * and written to a temporary file once it is full. Reads go to the open page or through a small
 * cache of decoded pages, ordered from least to most recently used. A page's number is at once its
 * position in the list of sealed pages and the source of its nonce, so pages must be sealed in
 * order. Reading moves the cache and the file position even through const methods, so concurrent
 * readers would need a lock.
 */
#include "grid/BrowserRowStore.h"

#include <QDataStream>
#include <QDir>
#include <QTemporaryFile>
#include <sodium.h>

namespace {

QByteArray nonceFor(qint64 page)
{
    // Each page is sealed once per key, so its number is a nonce that never repeats.
    QByteArray nonce(crypto_secretbox_NONCEBYTES, '\0');
    // Lowest byte first: page 258 gives 2, 1, then zeros.
    for (int i = 0; i < 8; ++i)
        nonce[i] = static_cast<char>((page >> (8 * i)) & 0xff);
    return nonce;
}

} // namespace

BrowserRowStore::BrowserRowStore()
{
    // A repeated call returns 1, so only a negative result is a failure.
    if (sodium_init() < 0)
        qFatal("libsodium kann nicht initialisiert werden");
}

BrowserRowStore::~BrowserRowStore() { clear(); }

// Page numbers start again at 0 afterwards, so the key has to go together with the pages;
// ensureFile draws a new one with the next file. Otherwise nonces would repeat under the same key.
void BrowserRowStore::clear()
{
    m_size = 0;
    m_open.clear();
    m_sealed.clear();
    m_cache.clear();
    m_file.reset();
    if (!m_key.isEmpty())
        sodium_memzero(m_key.data(), static_cast<size_t>(m_key.size()));
    m_key.clear();
}

void BrowserRowStore::setCachedPages(int pages)
{
    // With room for at least two pages, the trimming in page() can't evict the entry it is about
    // to return.
    m_maxCached = std::max(2, pages);
    while (m_cache.size() > static_cast<size_t>(m_maxCached))
        m_cache.erase(m_cache.begin());
}

bool BrowserRowStore::ensureFile(QString *error)
{
    if (m_file)
        return true;
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/vk_grid_XXXXXX"));
    if (!file->open()) {
        if (error)
            *error = QStringLiteral("Der Zwischenspeicher der Tabelle kann nicht angelegt werden (%1): %2")
                         .arg(QDir::toNativeSeparators(QDir::tempPath()), file->errorString());
        return false;
    }
    // Gone from the directory at once; the open file stays usable until it is closed. (Where the
    // system refuses to remove an open file, it goes when it is closed.)
    QFile::remove(file->fileName());
    m_file = std::move(file);
    m_key = QByteArray(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(m_key.data(), static_cast<size_t>(m_key.size()));
    return true;
}

// On failure the open page is left as it was, and append discards it.
bool BrowserRowStore::sealOpenPage(QString *error)
{
    if (!ensureFile(error))
        return false;
    QByteArray plain;
    {
        QDataStream out(&plain, QIODevice::WriteOnly);
        // Must match the version set in page(), or the rows would be decoded differently.
        out.setVersion(QDataStream::Qt_6_0);
        out << static_cast<qint32>(m_open.size());
        for (const QueryRow &r : m_open)
            out << r;
    }
    // Compressed before encryption, because encrypted bytes hardly shrink.
    const QByteArray packed = qCompress(plain, 1);
    const qint64 number = static_cast<qint64>(m_sealed.size());
    QByteArray sealed(packed.size() + crypto_secretbox_MACBYTES, '\0');
    crypto_secretbox_easy(reinterpret_cast<unsigned char *>(sealed.data()),
                          reinterpret_cast<const unsigned char *>(packed.constData()),
                          static_cast<unsigned long long>(packed.size()),
                          reinterpret_cast<const unsigned char *>(nonceFor(number).constData()),
                          reinterpret_cast<const unsigned char *>(m_key.constData()));
    // Seeks to the end explicitly, since page() may have left the position in the middle of the
    // file.
    const qint64 offset = m_file->size();
    if (!m_file->seek(offset) || m_file->write(sealed) != sealed.size()) {
        if (error)
            *error = QStringLiteral("Der Zwischenspeicher der Tabelle kann nicht geschrieben werden: ")
                     + m_file->errorString();
        return false;
    }
    m_sealed.push_back({offset, static_cast<qint32>(sealed.size())});
    // The page just written is the one most likely to be looked at next.
    m_cache.push_back({number, std::move(m_open)});
    if (m_cache.size() > static_cast<size_t>(m_maxCached))
        m_cache.erase(m_cache.begin());
    // Brings the moved-from list back to a defined empty state for the next page.
    m_open.clear();
    return true;
}

bool BrowserRowStore::append(const QList<QueryRow> &rows, QString *error)
{
    for (const QueryRow &r : rows) {
        m_open.append(r);
        ++m_size;
        if (m_open.size() == PageRows && !sealOpenPage(error)) {
            // Drops the whole unsealed page, so that m_size counts only readable rows. If PageRows
            // were 100, a failure at row 300 would leave 200; the remaining input rows are not
            // taken.
            m_size -= m_open.size();
            m_open.clear();
            return false;
        }
    }
    return true;
}

// The returned pointer holds only until the cache changes next, be it by another page(), append,
// clear or setCachedPages. Null means the page doesn't exist or couldn't be read or decrypted.
const BrowserRowStore::Page *BrowserRowStore::page(qint64 number) const
{
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->number == number) {
            if (std::next(it) != m_cache.end()) { // most recently used last
                Page p = std::move(*it);
                m_cache.erase(it);
                m_cache.push_back(std::move(p));
            }
            return &m_cache.back();
        }
    }
    if (number < 0 || number >= static_cast<qint64>(m_sealed.size()) || !m_file)
        return nullptr;
    const Sealed &s = m_sealed.at(static_cast<size_t>(number));
    if (!m_file->seek(s.offset))
        return nullptr;
    const QByteArray sealed = m_file->read(s.length);
    if (sealed.size() != s.length || s.length < static_cast<qint32>(crypto_secretbox_MACBYTES))
        return nullptr;
    QByteArray packed(sealed.size() - crypto_secretbox_MACBYTES, '\0');
    // Also checks the authentication tag, so altered bytes or a wrong key end here instead of
    // yielding false rows.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(packed.data()),
                                   reinterpret_cast<const unsigned char *>(sealed.constData()),
                                   static_cast<unsigned long long>(sealed.size()),
                                   reinterpret_cast<const unsigned char *>(nonceFor(number).constData()),
                                   reinterpret_cast<const unsigned char *>(m_key.constData()))
        != 0)
        return nullptr;
    const QByteArray plain = qUncompress(packed);
    QDataStream in(plain);
    in.setVersion(QDataStream::Qt_6_0);
    qint32 count = 0;
    in >> count;
    Page p{number, {}};
    p.rows.reserve(count);
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QueryRow r;
        in >> r;
        p.rows.append(std::move(r));
    }
    // Counts pages decoded from the file; cache hits return earlier.
    ++m_readBack;
    m_cache.push_back(std::move(p));
    if (m_cache.size() > static_cast<size_t>(m_maxCached))
        m_cache.erase(m_cache.begin());
    return &m_cache.back();
}

QueryRow BrowserRowStore::row(qint64 r) const
{
    if (r < 0 || r >= m_size)
        return {};
    const qint64 number = r / PageRows;
    const qint64 within = r % PageRows;
    // The page after the last sealed one is the open page. If PageRows were 100 with two pages
    // sealed, row 250 would be entry 50 of the open page and row 150 entry 50 of sealed page 1.
    if (number == static_cast<qint64>(m_sealed.size()))
        return m_open.value(within);
    const Page *p = page(number);
    // An unreadable page gives an empty row, just like a row number out of range.
    return p ? p->rows.value(within) : QueryRow{};
}
