#pragma once

#include <QString>

// The check behind the suite's login: one name and password against the employee logins of the
// suite database. The program's database login cannot read the password hashes (Argon2id strings
// of libsodium): the server gives the parameters and salt of a user's hash, this side computes
// the hash of the typed password with them, and the server compares and answers yes or no, the
// employee id and the active flag only on yes (db/login.sql). An unknown user gets parameters and
// a salt that look like a real user's and costs the same work, so the answer and its time are
// the same as for a wrong password; an inactive user is told so only with the right password.
// The server counts failed attempts per name (also across program starts). A database failure
// raises a VbError. The password is never logged, shown or kept.
namespace LoginCheck {
enum class Check { Ok, WrongCredentials, Inactive };
struct Result {
    Check check = Check::WrongCredentials;
    qint32 mitId = 0;
    qint32 failures = 0; // failed attempts for this name in a row, this one included
};
Result checkCredentials(const QString &user, const QString &password);

// Seconds to wait before the next attempt after `failures` failed ones in a row: none after the
// first, then 2, 4, 8, 16 and at most 30.
qint32 delayAfter(qint32 failures);
} // namespace LoginCheck
