/*
 * Checks a user name and password against the stored password hash and runs the login dialogue
 * around that check. Login asks for credentials through the installed provider or, without one,
 * through the dialog, passes them to checkCredentials and repeats until a login succeeds, the user
 * cancels or the attempts run out. Prepare sets that limit and so has to come before Login to
 * affect it. The provider is shared by all instances, while the attempt limit belongs to one.
 */
#include "LoginInterop.h"

#include "LoginDialog.h"
#include "ScopedConnection.h"
#include "errors/MessageBoxService.h"
#include "errors/VbError.h"

#include <QSqlQuery>
#include <sodium.h>

namespace {
const QString kSource = QStringLiteral("Tlx_Fenu_Sys_Login_Interop.LoginInterop");

LoginInterop::CredentialsProvider &provider()
{
    static LoginInterop::CredentialsProvider p;
    return p;
}

// The user name is taken over even on a cancel, the password only when the dialog was accepted.
bool askWithDialog(LoginCredentials &c, const QString &message)
{
    // Where no modal window may open (tests, offscreen) nobody can answer: that is a cancel.
    if (!MessageBoxService::interactive())
        return false;
    LoginDialog dlg;
    dlg.setUser(c.user);
    dlg.setMessage(message);
    const bool ok = dlg.exec() == QDialog::Accepted;
    c.user = dlg.user();
    c.password = ok ? dlg.password() : QString();
    dlg.clearPassword();
    return ok;
}

// clear() alone would release the characters without overwriting them. detach() comes first so
// that zeroing cannot alter another string sharing the same buffer.
void wipe(QString &s)
{
    if (!s.isEmpty()) {
        s.detach();
        sodium_memzero(s.data(), size_t(s.size()) * sizeof(QChar));
        s.clear();
    }
}
} // namespace

std::unique_ptr<ILoginInterop> ILoginInterop::createDefault() { return std::make_unique<LoginInterop>(); }

void LoginInterop::setCredentialsProvider(CredentialsProvider p) { provider() = std::move(p); }

QString LoginInterop::wrongCredentialsText() { return QStringLiteral("Benutzername oder Passwort ist falsch."); }

QString LoginInterop::inactiveText(const QString &user)
{
    return QStringLiteral("Der Benutzer \"") + user
           + QStringLiteral("\" ist gesperrt (nicht aktiv) und darf sich nicht anmelden. Bitte wenden Sie sich an Ihren "
                            "Systemadministrator.");
}

QString LoginInterop::tooManyAttemptsText(qint32 attempts)
{
    return attempts == 1 ? QStringLiteral("Die Anmeldung ist fehlgeschlagen.")
                         : QStringLiteral("Die Anmeldung ist nach %1 fehlgeschlagenen Versuchen beendet.").arg(attempts);
}

// Zero and negative values become 3, so Login's loop runs at least once after this call; 1 stays
// 1.
void LoginInterop::Prepare(qint32 attempts) { m_attempts = attempts < 1 ? 3 : attempts; }

LoginInterop::CheckResult LoginInterop::checkCredentials(const QString &user, const QString &password)
{
    if (sodium_init() < 0)
        throw VbError(ErrNo::Internal, QStringLiteral("Die Kryptobibliothek (libsodium) lässt sich nicht starten."), kSource);
    CheckResult r;
    if (user.isEmpty())
        return r;
    QByteArray hash;
    bool active = false;
    qint32 mitId = 0;
    {
        // The row is copied into locals and the connection object goes out of scope before the
        // deliberately slow hash check.
        ScopedConnection c(QStringLiteral("Login"));
        QSqlQuery q(c.db());
        q.setForwardOnly(true);
        if (!q.prepare(c.adapt(QStringLiteral(
                "SELECT PasswortHash, Mit_Id, Aktiv FROM dbo.tMitarbeiterLogin WHERE Benutzer = ?"))))
            throw DbConnection::toError(q.lastError(), c.isPostgres());
        q.addBindValue(user);
        if (!q.exec())
            throw DbConnection::toError(q.lastError(), c.isPostgres());
        if (!q.next())
            return r; // unknown user: the same answer as a wrong password
        hash = q.value(0).toString().toUtf8();
        mitId = q.value(1).toInt();
        active = q.value(2).toBool();
    }
    if (hash.isEmpty())
        return r; // no password set: no login possible
    QByteArray pw = password.toUtf8();
    // The stored string carries its own salt and cost parameters, so nothing else has to be read
    // for the comparison; 0 means a match.
    const bool match = crypto_pwhash_str_verify(hash.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) == 0;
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

LoginResult LoginInterop::Login(qint32, qint32)
{
    LoginCredentials c;
    QString message;
    // With 3 attempts, the first failure leaves 2 and the second leaves 1, each announced in the
    // next prompt; the third leaves 0, adds no such sentence and ends the loop.
    for (qint32 attempt = 1; attempt <= m_attempts; ++attempt) {
        const bool answered = provider() ? provider()(c, message) : askWithDialog(c, message);
        if (!answered) {
            wipe(c.password);
            return {};
        }
        CheckResult r;
        try {
            r = checkCredentials(c.user, c.password);
        } catch (...) {
            // An exception ends the whole login instead of counting as a failed attempt, so the
            // password is wiped here before it passes on.
            wipe(c.password);
            throw;
        }
        wipe(c.password);
        if (r.check == Check::Ok)
            return LoginResult(true, r.mitId);
        message = r.check == Check::Inactive ? inactiveText(c.user) : wrongCredentialsText();
        const qint32 left = m_attempts - attempt;
        if (left > 0)
            message += left == 1 ? QStringLiteral(" Sie haben noch einen Versuch.")
                                 : QStringLiteral(" Sie haben noch %1 Versuche.").arg(left);
    }
    // No further prompt follows the last failure, so its reason is shown here together with the
    // closing text.
    MessageBoxService::show(nullptr, message + QStringLiteral("\r\n\r\n") + tooManyAttemptsText(m_attempts),
                            QStringLiteral("Anmeldung"), MessageBoxService::Warning);
    return {};
}
