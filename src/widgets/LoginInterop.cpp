#include "widgets/LoginInterop.h"

#include "errors/VbError.h"
#include "suite/LoginCheck.h"
#include "widgets/LoginDialog.h"
#include "widgets/MessageBoxService.h"

#include <sodium.h>

namespace {

LoginInterop::CredentialsProvider &provider()
{
    static LoginInterop::CredentialsProvider p;
    return p;
}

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
           + QStringLiteral(
               "\" ist gesperrt (nicht aktiv) und darf sich nicht anmelden. Bitte wenden Sie sich an Ihren "
               "Systemadministrator.");
}

QString LoginInterop::tooManyAttemptsText(qint32 attempts)
{
    return attempts == 1
               ? QStringLiteral("Die Anmeldung ist fehlgeschlagen.")
               : QStringLiteral("Die Anmeldung ist nach %1 fehlgeschlagenen Versuchen beendet.").arg(attempts);
}

void LoginInterop::Prepare(qint32 attempts) { m_attempts = attempts < 1 ? 3 : attempts; }

LoginResult LoginInterop::Login(qint32, qint32)
{
    LoginCredentials c;
    QString message;
    for (qint32 attempt = 1; attempt <= m_attempts; ++attempt) {
        const bool answered = provider() ? provider()(c, message) : askWithDialog(c, message);
        if (!answered) {
            wipe(c.password);
            return {};
        }
        LoginCheck::Result r;
        try {
            r = LoginCheck::checkCredentials(c.user, c.password);
        } catch (...) {
            wipe(c.password);
            throw;
        }
        wipe(c.password);
        if (r.check == LoginCheck::Check::Ok)
            return LoginResult(true, r.mitId, c.user);
        message = r.check == LoginCheck::Check::Inactive ? inactiveText(c.user) : wrongCredentialsText();
        const qint32 left = m_attempts - attempt;
        if (left > 0)
            message += left == 1 ? QStringLiteral(" Sie haben noch einen Versuch.")
                                 : QStringLiteral(" Sie haben noch %1 Versuche.").arg(left);
    }
    MessageBoxService::show(nullptr, message + QStringLiteral("\r\n\r\n") + tooManyAttemptsText(m_attempts),
                            QStringLiteral("Anmeldung"), MessageBoxService::Warning);
    return {};
}
