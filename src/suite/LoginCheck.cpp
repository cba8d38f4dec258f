#include "suite/LoginCheck.h"

#include "db/ScopedConnection.h"
#include "errors/VbError.h"

#include <QSqlQuery>
#include <sodium.h>

namespace {
const QString kSource = QStringLiteral("Tlx_Fenu_Sys_Login_Interop.LoginInterop");
} // namespace

namespace LoginCheck {

Result checkCredentials(const QString &user, const QString &password)
{
    if (sodium_init() < 0)
        throw VbError(ErrNo::Internal, QStringLiteral("Die Kryptobibliothek (libsodium) lässt sich nicht starten."),
                      kSource);
    Result r;
    if (user.isEmpty())
        return r;
    QByteArray hash;
    bool active = false;
    qint32 mitId = 0;
    {
        ScopedConnection c(QStringLiteral("Login"));
        QSqlQuery q(c.db());
        q.setForwardOnly(true);
        if (!q.prepare(c.adapt(
                QStringLiteral("SELECT PasswortHash, Mit_Id, Aktiv FROM dbo.tMitarbeiterLogin WHERE Benutzer = ?"))))
            throw DbConnection::toError(q);
        q.addBindValue(user);
        if (!q.exec())
            throw DbConnection::toError(q);
        if (!q.next())
            return r; // unknown user: the same answer as a wrong password
        hash = q.value(0).toString().toUtf8();
        mitId = q.value(1).toInt();
        active = q.value(2).toBool();
    }
    if (hash.isEmpty())
        return r; // no password set: no login possible
    QByteArray pw = password.toUtf8();
    const bool match =
        crypto_pwhash_str_verify(hash.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) == 0;
    sodium_memzero(pw.data(), size_t(pw.size()));
    if (!match)
        return r;
    // The state is told only to someone who knows the password.
    if (!active) {
        r.check = Check::Inactive;
        return r;
    }
    r.check = Check::Ok;
    r.mitId = mitId;
    return r;
}

} // namespace LoginCheck
