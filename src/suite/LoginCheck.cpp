#include "suite/LoginCheck.h"

#include "db/ScopedConnection.h"
#include "db/SqlDialect.h"
#include "errors/VbError.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <sodium.h>

namespace {
const QString kSource = QStringLiteral("Tlx_Fenu_Sys_Login_Interop.LoginInterop");

[[noreturn]] void badParameters()
{
    throw VbError(ErrNo::Database,
                  QStringLiteral("Die Anmeldung ist nicht möglich: der Server liefert keine gültigen Parameter des "
                                 "Passwort-Hashes (dbo.vk_login_parameter)."),
                  kSource);
}

// The Argon2id string of `password` with the parameters and salt of `prefix`
// ("$argon2id$v=19$m=M,t=T,p=1$SALT$"), as libsodium's crypto_pwhash_str would write it.
QByteArray hashWith(const QString &prefix, const QString &password)
{
    static const QRegularExpression form(QStringLiteral(
        "^\\$argon2id\\$v=19\\$m=([0-9]{1,9}),t=([0-9]{1,3}),p=([0-9]{1,3})\\$([A-Za-z0-9+/]{1,64})\\$$"));
    const QRegularExpressionMatch m = form.match(prefix);
    if (!m.hasMatch())
        badParameters();
    const qulonglong memKiB = m.captured(1).toULongLong();
    const qulonglong ops = m.captured(2).toULongLong();
    // libsodium computes with one lane only; bounds keep a wrong server from demanding unbounded work.
    if (m.captured(3) != QLatin1String("1") || memKiB < 8 || memKiB > 1024 * 1024 || ops < 1 || ops > 32)
        badParameters();
    unsigned char salt[crypto_pwhash_SALTBYTES];
    size_t saltLength = 0;
    const QByteArray saltText = m.captured(4).toLatin1();
    if (sodium_base642bin(salt, sizeof salt, saltText.constData(), size_t(saltText.size()), nullptr, &saltLength,
                          nullptr, sodium_base64_VARIANT_ORIGINAL_NO_PADDING)
            != 0
        || saltLength != sizeof salt)
        badParameters();
    unsigned char out[32]; // the hash length of libsodium's crypto_pwhash_str
    QByteArray pw = password.toUtf8();
    const int rc = crypto_pwhash(out, sizeof out, pw.constData(), static_cast<unsigned long long>(pw.size()), salt, ops,
                                 size_t(memKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13);
    sodium_memzero(pw.data(), size_t(pw.size()));
    if (rc != 0)
        throw VbError(ErrNo::OutOfMemory, QStringLiteral("Zu wenig Speicher für die Prüfung des Passworts."), kSource);
    char encoded[sodium_base64_ENCODED_LEN(sizeof out, sodium_base64_VARIANT_ORIGINAL_NO_PADDING)];
    sodium_bin2base64(encoded, sizeof encoded, out, sizeof out, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    sodium_memzero(out, sizeof out);
    return prefix.toLatin1() + QByteArray(encoded);
}
} // namespace

namespace LoginCheck {

qint32 delayAfter(qint32 failures)
{
    if (failures <= 1)
        return 0;
    return failures >= 6 ? 30 : (1 << (failures - 1));
}

Result checkCredentials(const QString &user, const QString &password)
{
    if (sodium_init() < 0)
        throw VbError(ErrNo::Internal, QStringLiteral("Die Kryptobibliothek (libsodium) lässt sich nicht starten."),
                      kSource);
    Result r;
    if (user.isEmpty())
        return r;
    ScopedConnection c(QStringLiteral("Login"));
    QString prefix;
    {
        QSqlQuery q(c.db());
        q.setForwardOnly(true);
        if (!q.prepare(SqlDialect::loginParameterQuery(c.isPostgres())))
            throw DbConnection::toError(q);
        q.addBindValue(user);
        if (!q.exec())
            throw DbConnection::toError(q);
        if (!q.next())
            badParameters();
        prefix = q.value(0).toString();
    }
    // Always computed, for a known user as for an unknown one: the same work, the same time.
    QByteArray hash = hashWith(prefix, password);
    QSqlQuery q(c.db());
    q.setForwardOnly(true);
    if (!q.prepare(SqlDialect::loginCheckQuery(c.isPostgres())))
        throw DbConnection::toError(q);
    q.addBindValue(user);
    q.addBindValue(QString::fromLatin1(hash));
    sodium_memzero(hash.data(), size_t(hash.size()));
    const bool ran = q.exec();
    if (!ran)
        throw DbConnection::toError(q);
    if (!q.next())
        throw q.lastError().isValid()
            ? DbConnection::toError(q)
            : VbError(ErrNo::Database, QStringLiteral("Die Anmeldeprüfung des Servers gibt keine Antwort."), kSource);
    const qint32 answer = q.value(0).toInt();
    r.failures = q.value(2).toInt();
    if (answer == 1) {
        r.check = Check::Ok;
        r.mitId = q.value(1).toInt();
    } else if (answer == 2) {
        r.check = Check::Inactive; // told only to someone who knows the password
    }
    return r;
}

} // namespace LoginCheck
