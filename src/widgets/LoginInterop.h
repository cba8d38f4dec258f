#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

// What a log-in delivered.
class LoginResult {
public:
    LoginResult() = default;
    LoginResult(bool succeeded, qint32 mitId, QString user = {})
        : m_succeeded(succeeded), m_mitId(succeeded ? mitId : 0), m_user(succeeded ? std::move(user) : QString())
    {
    }
    bool Succeeded() const { return m_succeeded; }
    qint32 MitId() const { return m_mitId; }
    // The login name the user logged in with (the run journal records who ran a changeover).
    const QString &UserName() const { return m_user; }

private:
    bool m_succeeded = false;
    qint32 m_mitId = 0;
    QString m_user;
};

// Name and password as typed; the password lives only as long as one check.
struct LoginCredentials {
    QString user;
    QString password;
};

// The suite's login component (Tlx_Fenu_Sys_Login_Interop.LoginInterop): asks for user name
// and password and checks them against the employee logins of the suite database through the
// server's yes/no check (suite/LoginCheck.h). A wrong name or password is answered with a German
// message and another attempt; an inactive user is refused even with the right password.
// Cancelling, or as many failed attempts as allowed, gives a result that has not succeeded. After
// repeated failures for a name (counted by the server, also across program starts) the server
// refuses every attempt for it, unchecked, until a wait is over that grows each time (2, 4, 8,
// 16, at most 30 seconds): the dialog keeps its button disabled and counts down, and an attempt
// the server refused says until when and does not count as one of the attempts. Each failed or
// refused attempt goes to the failure log (the window's protocol) with the name, never the
// password. A database failure is raised as VbError. No password is ever logged, shown or kept.
class ILoginInterop {
public:
    virtual ~ILoginInterop() = default;
    // The number of attempts the user gets (the program passes 3); values below 1 count as 3.
    virtual void Prepare(qint32 attempts) = 0;
    // Runs the log-in. Both numbers are reserved and passed as 0.
    virtual LoginResult Login(qint32 reserved1, qint32 reserved2) = 0;
    // Where failed attempts are recorded; called with a German sentence that names the user and
    // never the password. None by default.
    virtual void SetFailureLog(std::function<void(const QString &message)> log) { (void)log; }

    static std::unique_ptr<ILoginInterop> createDefault();
};

class LoginInterop : public ILoginInterop {
public:
    // Asks for the credentials of one attempt. `credentials` comes with the user name of the
    // previous attempt; `message` says why the previous attempt failed (empty at the first).
    // Answers false when the user cancels.
    using CredentialsProvider = std::function<bool(LoginCredentials &credentials, const QString &message)>;

    void Prepare(qint32 attempts) override;
    LoginResult Login(qint32 reserved1, qint32 reserved2) override;
    void SetFailureLog(std::function<void(const QString &message)> log) override { m_failureLog = std::move(log); }

    // The texts the user sees.
    static QString wrongCredentialsText();
    static QString inactiveText(const QString &user);
    static QString tooManyAttemptsText(qint32 attempts);
    static QString waitText(qint32 seconds);
    // An attempt the server refused unchecked: the wait after failed attempts ends at `until`.
    static QString waitRefusedText(const QDateTime &until, qint32 seconds);
    static QString waitRefusedLogText(const QString &user, const QDateTime &until);
    // The texts of the failure log.
    static QString failureLogText(const QString &user, qint32 failures);
    static QString inactiveLogText(const QString &user);

    // How the wait before the next attempt passes when a provider answers (the dialog counts down
    // itself): by default the thread sleeps; a test records the seconds instead.
    static void setDelayHandler(std::function<void(qint32 seconds)> handler);

    // Who answers the log-in: the dialog (default), or a test or script that supplies the answers,
    // at most `answers` of them when that is above 0 (the attempts then are as many, and the
    // messages count no more). An empty provider restores the dialog.
    static void setCredentialsProvider(CredentialsProvider provider, qint32 answers = 0);

private:
    qint32 m_attempts = 3;
    std::function<void(const QString &)> m_failureLog;
};
