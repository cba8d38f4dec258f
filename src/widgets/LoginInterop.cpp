#include "widgets/LoginInterop.h"

#include "errors/VbError.h"
#include "suite/LoginCheck.h"
#include "widgets/LoginDialog.h"
#include "widgets/MessageBoxService.h"

#include <QThread>
#include <sodium.h>

namespace {

LoginInterop::CredentialsProvider &provider()
{
    static LoginInterop::CredentialsProvider p;
    return p;
}

qint32 &providerAnswers()
{
    static qint32 n = 0;
    return n;
}

std::function<void(qint32)> &delayHandler()
{
    static std::function<void(qint32)> h;
    return h;
}

bool askWithDialog(LoginCredentials &c, const QString &message, qint32 waitSeconds)
{
    // Where no modal window may open (tests, offscreen) nobody can answer: that is a cancel.
    if (!MessageBoxService::interactive())
        return false;
    LoginDialog dlg;
    dlg.setUser(c.user);
    dlg.setMessage(message);
    dlg.setWaitSeconds(waitSeconds);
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

void LoginInterop::setCredentialsProvider(CredentialsProvider p, qint32 answers)
{
    provider() = std::move(p);
    providerAnswers() = provider() ? std::max(answers, 0) : 0;
}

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

QString LoginInterop::waitText(qint32 seconds)
{
    return QStringLiteral(" Nach mehreren Fehlversuchen ist die nächste Anmeldung erst in %1 Sekunden möglich.")
        .arg(seconds);
}

QString LoginInterop::waitRefusedText(const QDateTime &until, qint32 seconds)
{
    return QStringLiteral("Nach mehreren Fehlversuchen ist die nächste Anmeldung erst um %1 Uhr möglich (in %2 "
                          "Sekunden). Das Passwort wurde nicht geprüft.")
        .arg(until.toString(QStringLiteral("HH:mm:ss")))
        .arg(seconds);
}

QString LoginInterop::waitRefusedLogText(const QString &user, const QDateTime &until)
{
    return QStringLiteral("Anmeldung abgewiesen: Benutzer \"") + user
           + QStringLiteral("\", Wartezeit nach Fehlversuchen bis %1, Passwort nicht geprüft")
                 .arg(until.toString(QStringLiteral("HH:mm:ss")));
}

QString LoginInterop::failureLogText(const QString &user, qint32 failures)
{
    return QStringLiteral("Anmeldung fehlgeschlagen: Benutzer \"") + user
           + QStringLiteral("\", Fehlversuch %1 in Folge").arg(failures);
}

QString LoginInterop::inactiveLogText(const QString &user)
{
    return QStringLiteral("Anmeldung abgelehnt: Benutzer \"") + user + QStringLiteral("\" ist gesperrt (nicht aktiv)");
}

void LoginInterop::setDelayHandler(std::function<void(qint32)> handler) { delayHandler() = std::move(handler); }

void LoginInterop::Prepare(qint32 attempts) { m_attempts = attempts < 1 ? 3 : attempts; }

LoginResult LoginInterop::Login(qint32, qint32)
{
    LoginCredentials c;
    QString message;
    qint32 wait = 0;
    // As many attempts as will really be asked for: the message's count of those left is true.
    const qint32 attempts = provider() && providerAnswers() > 0 ? std::min(m_attempts, providerAnswers()) : m_attempts;
    qint32 refused = 0; // attempts the server refused unchecked: they cost none
    for (qint32 attempt = 1; attempt <= attempts; ++attempt) {
        const bool answered = provider() ? provider()(c, message) : askWithDialog(c, message, wait);
        if (!answered) {
            wipe(c.password);
            return {};
        }
        // The dialog has let the time pass already; an answer from elsewhere waits here, before
        // it is checked.
        if (provider() && wait > 0) {
            if (delayHandler())
                delayHandler()(wait);
            else
                QThread::sleep(static_cast<unsigned long>(wait));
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
        if (r.check == LoginCheck::Check::Waiting) {
            const QDateTime until = QDateTime::currentDateTime().addSecs(r.waitSeconds);
            if (m_failureLog)
                m_failureLog(waitRefusedLogText(c.user, until));
            message = waitRefusedText(until, r.waitSeconds);
            wait = r.waitSeconds;
            // Asked again, after the wait; a server that keeps refusing ends it all the same.
            if (++refused <= m_attempts)
                --attempt;
            continue;
        }
        if (m_failureLog)
            m_failureLog(r.check == LoginCheck::Check::Inactive ? inactiveLogText(c.user)
                                                                : failureLogText(c.user, std::max(r.failures, 1)));
        message = r.check == LoginCheck::Check::Inactive ? inactiveText(c.user) : wrongCredentialsText();
        const qint32 left = attempts - attempt;
        if (left > 0)
            message += left == 1 ? QStringLiteral(" Sie haben noch einen Versuch.")
                                 : QStringLiteral(" Sie haben noch %1 Versuche.").arg(left);
        // The server's wait before the next attempt, also for the next start of the program.
        wait = r.check == LoginCheck::Check::Inactive ? 0 : r.waitSeconds;
        if (wait > 0)
            message += waitText(wait);
    }
    MessageBoxService::show(nullptr, message + QStringLiteral("\r\n\r\n") + tooManyAttemptsText(attempts),
                            QStringLiteral("Anmeldung"), MessageBoxService::Warning);
    return {};
}
