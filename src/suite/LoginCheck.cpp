#include "suite/LoginCheck.h"
#include "db/DbConnection.h"

#include "db/ScopedConnection.h"
#include "db/SqlDialect.h"
#include "errors/VbError.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <sodium.h>

namespace {
const QString kSource = QStringLiteral("Tlx_Fenu_Sys_Login_Interop.LoginInterop");
constexpr size_t kKeyBytes = 32; // the hash length of libsodium's crypto_pwhash_str, and SHA-256's

[[noreturn]] void badAnswer()
{
    throw VbError(ErrNo::Database,
                  QStringLiteral("Die Anmeldung ist nicht möglich: der Server liefert keine gültigen Parameter des "
                                 "Passwort-Hashes oder keine gültige Anmeldeanfrage (dbo.vk_login_challenge)."),
                  kSource);
}

void sodiumReady()
{
    if (sodium_init() < 0)
        throw VbError(ErrNo::Internal, QStringLiteral("Die Kryptobibliothek (libsodium) lässt sich nicht starten."),
                      kSource);
}

// Key material that is wiped when it goes.
struct Key {
    unsigned char bytes[kKeyBytes];
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

// The Argon2id value of `password` with the parameters and salt of `prefix`
// ("$argon2id$v=19$m=M,t=T,p=1$SALT$"): what libsodium's crypto_pwhash_str would store after it.
void argon2(const QString &prefix, const QString &password, Key &out)
{
    static const QRegularExpression form(QStringLiteral(
        "^\\$argon2id\\$v=19\\$m=([0-9]{1,9}),t=([0-9]{1,3}),p=([0-9]{1,3})\\$([A-Za-z0-9+/]{1,64})\\$$"));
    const QRegularExpressionMatch m = form.match(prefix);
    if (!m.hasMatch())
        badAnswer();
    const qulonglong memKiB = m.captured(1).toULongLong();
    const qulonglong ops = m.captured(2).toULongLong();
    // libsodium computes with one lane only; bounds keep a wrong server from demanding unbounded work.
    if (m.captured(3) != QLatin1String("1") || memKiB < 8 || memKiB > 1024 * 1024 || ops < 1 || ops > 32)
        badAnswer();
    unsigned char salt[crypto_pwhash_SALTBYTES];
    size_t saltLength = 0;
    const QByteArray saltText = m.captured(4).toLatin1();
    if (sodium_base642bin(salt, sizeof salt, saltText.constData(), size_t(saltText.size()), nullptr, &saltLength,
                          nullptr, sodium_base64_VARIANT_ORIGINAL_NO_PADDING)
            != 0
        || saltLength != sizeof salt)
        badAnswer();
    QByteArray pw = password.toUtf8();
    const int rc =
        crypto_pwhash(out.bytes, sizeof out.bytes, pw.constData(), static_cast<unsigned long long>(pw.size()), salt,
                      ops, size_t(memKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13);
    sodium_memzero(pw.data(), size_t(pw.size()));
    if (rc != 0)
        throw VbError(ErrNo::OutOfMemory, QStringLiteral("Zu wenig Speicher für die Prüfung des Passworts."), kSource);
}

// ClientKey = HMAC-SHA-256(Argon2id value, "Client Key"); the server keeps only SHA-256 of it.
void clientKey(const Key &argon2Value, Key &out)
{
    static const char label[] = "Client Key";
    crypto_auth_hmacsha256(out.bytes, reinterpret_cast<const unsigned char *>(label), sizeof label - 1,
                           argon2Value.bytes);
}

QByteArray hex(const unsigned char *bytes, size_t length)
{
    QByteArray out(int(length * 2 + 1), '\0');
    sodium_bin2hex(out.data(), size_t(out.size()), bytes, length);
    out.chop(1);
    return out;
}

// The answer to the server's challenge: ClientKey XOR HMAC-SHA-256(StoredKey, challenge), in hex.
// Only ClientKey makes it; the server, which keeps StoredKey, checks it but cannot make it, and it
// is bound to a challenge that is used once.
QByteArray proofFor(const QString &prefix, const QString &password, const QString &challengeHex)
{
    unsigned char challenge[32];
    size_t challengeLength = 0;
    const QByteArray challengeText = challengeHex.toLatin1();
    if (sodium_hex2bin(challenge, sizeof challenge, challengeText.constData(), size_t(challengeText.size()), nullptr,
                       &challengeLength, nullptr)
            != 0
        || challengeLength != sizeof challenge)
        badAnswer();
    Key value, client, stored, signature, proof;
    argon2(prefix, password, value);
    clientKey(value, client);
    crypto_hash_sha256(stored.bytes, client.bytes, sizeof client.bytes);
    crypto_auth_hmacsha256(signature.bytes, challenge, sizeof challenge, stored.bytes);
    for (size_t i = 0; i < kKeyBytes; ++i)
        proof.bytes[i] = client.bytes[i] ^ signature.bytes[i];
    return hex(proof.bytes, sizeof proof.bytes);
}
} // namespace

namespace LoginCheck {

QString verifierFor(const QString &password, unsigned long long opsLimit, size_t memLimit)
{
    sodiumReady();
    unsigned char salt[crypto_pwhash_SALTBYTES];
    randombytes_buf(salt, sizeof salt);
    char saltText[sodium_base64_ENCODED_LEN(sizeof salt, sodium_base64_VARIANT_ORIGINAL_NO_PADDING)];
    sodium_bin2base64(saltText, sizeof saltText, salt, sizeof salt, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    const QString prefix = QStringLiteral("$argon2id$v=19$m=%1,t=%2,p=1$%3$")
                               .arg(memLimit / 1024)
                               .arg(opsLimit)
                               .arg(QString::fromLatin1(saltText));
    Key value, client, stored;
    argon2(prefix, password, value);
    clientKey(value, client);
    crypto_hash_sha256(stored.bytes, client.bytes, sizeof client.bytes);
    return QStringLiteral("$vk-hmac-sha256") + prefix + QString::fromLatin1(hex(stored.bytes, sizeof stored.bytes));
}

Result checkCredentials(const QString &user, const QString &password)
{
    sodiumReady();
    Result r;
    if (user.isEmpty())
        return r;
    ScopedConnection c(QStringLiteral("Login"));
    QString prefix;
    QString challenge;
    {
        QSqlQuery q = DbConnection::query(c.db());
        if (!q.prepare(SqlDialect::loginChallengeQuery(c.isPostgres())))
            throw DbConnection::toError(q);
        q.addBindValue(user);
        if (!q.exec())
            throw DbConnection::toError(q);
        if (!q.next())
            badAnswer();
        prefix = q.value(0).toString();
        challenge = q.value(1).toString();
    }
    // Always computed, for a known user as for an unknown one: the same work, the same time.
    QByteArray proof = proofFor(prefix, password, challenge);
    QSqlQuery q = DbConnection::query(c.db());
    if (!q.prepare(SqlDialect::loginCheckQuery(c.isPostgres())))
        throw DbConnection::toError(q);
    q.addBindValue(user);
    q.addBindValue(QString::fromLatin1(proof));
    sodium_memzero(proof.data(), size_t(proof.size()));
    if (!q.exec())
        throw DbConnection::toError(q);
    if (!q.next())
        throw q.lastError().isValid()
            ? DbConnection::toError(q)
            : VbError(ErrNo::Database, QStringLiteral("Die Anmeldeprüfung des Servers gibt keine Antwort."), kSource);
    const qint32 answer = q.value(0).toInt();
    r.failures = q.value(2).toInt();
    r.waitSeconds = std::max(q.value(3).toInt(), 0);
    switch (answer) {
    case 1:
        r.check = Check::Ok;
        r.mitId = q.value(1).toInt();
        break;
    case 2: r.check = Check::Inactive; break; // told only to someone who knows the password
    case 3: r.check = Check::Waiting; break;
    default: break;
    }
    return r;
}

} // namespace LoginCheck
