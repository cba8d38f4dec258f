#pragma once

#include <QString>

// The check behind the suite's login: one name and password against the employee logins of the
// suite database, without sending anything that would let another session log in. The server
// gives the parameters and salt of the user's Argon2id hash and a one-time challenge for this
// session; this side derives the user's keys from the password (Argon2id, then HMAC-SHA-256) and
// sends a proof bound to that challenge; the server checks it against the stored verifier and
// answers yes or no, the employee id and the active flag only on yes (db/login.sql). Neither the
// Argon2id value nor anything that stands in for the password is sent, and the proof is of no
// use to anyone but the session that asked for its challenge, once. An unknown user gets
// parameters and a salt that look like a real user's and costs the same work, so the answer and
// its time are the same as for a wrong password; an inactive user is told so only with the right
// password. The server counts failed attempts per name (also across program starts) and refuses
// an attempt, unchecked, until the wait after them is over. A database failure raises a VbError.
// The password is never logged, shown or kept.
namespace LoginCheck {
enum class Check { Ok, WrongCredentials, Inactive, Waiting };
struct Result {
    Check check = Check::WrongCredentials;
    qint32 mitId = 0;
    qint32 failures = 0;    // failed attempts for this name in a row, this one included
    qint32 waitSeconds = 0; // WrongCredentials: the wait before the next attempt; Waiting: what is left of it
};
Result checkCredentials(const QString &user, const QString &password);

// What the employee logins store for a password: "$vk-hmac-sha256$argon2id$v=19$m=…,t=…,p=1$<salt>$
// <StoredKey in hex>", with a fresh random salt and the given Argon2id limits (libsodium's
// crypto_pwhash_OPSLIMIT_… and …MEMLIMIT_…). Raises a VbError when the hash cannot be computed.
QString verifierFor(const QString &password, unsigned long long opsLimit, size_t memLimit);
} // namespace LoginCheck
