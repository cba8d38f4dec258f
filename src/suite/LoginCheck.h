#pragma once

#include <QString>

// The check behind the suite's login: one name and password against the employee logins of the
// suite database (dbo.tMitarbeiterLogin: Benutzer, PasswortHash as an Argon2id string of
// libsodium, Mit_Id, Aktiv). An unknown user answers the same as a wrong password; an inactive
// user is told so only with the right password. A database failure raises a VbError. The
// password is never logged, shown or kept.
namespace LoginCheck {
enum class Check { Ok, WrongCredentials, Inactive };
struct Result {
    Check check = Check::WrongCredentials;
    qint32 mitId = 0;
};
Result checkCredentials(const QString &user, const QString &password);
} // namespace LoginCheck
