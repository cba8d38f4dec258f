// Reads a password from standard input (one line) and prints what the employee logins of the suite
// database store for it: the verifier of the login check (docs/database.md), made from an Argon2id
// hash with libsodium, never the hash itself.
#include "errors/VbError.h"
#include "suite/LoginCheck.h"

#include <sodium.h>

#include <cstdio>
#include <iostream>
#include <string>

int main()
{
    std::string pw;
    if (!std::getline(std::cin, pw) || pw.empty()) {
        std::cerr << "Kein Passwort auf der Standardeingabe\n";
        return 2;
    }
    try {
        // Interactive limits: the login must stay quick, also under the sanitizers.
        const QString verifier = LoginCheck::verifierFor(QString::fromStdString(pw), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                         crypto_pwhash_MEMLIMIT_INTERACTIVE);
        sodium_memzero(pw.data(), pw.size());
        std::puts(verifier.toLatin1().constData());
    } catch (const VbError &e) {
        sodium_memzero(pw.data(), pw.size());
        std::cerr << e.description().toStdString() << '\n';
        return 3;
    }
    return 0;
}
