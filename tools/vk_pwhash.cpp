// Reads a password from standard input (one line) and prints its Argon2id hash in the
// libsodium string format, as the employee logins of the suite database store it.
#include <sodium.h>

#include <cstdio>
#include <iostream>
#include <string>

int main()
{
    if (sodium_init() < 0) {
        std::cerr << "libsodium konnte nicht initialisiert werden\n";
        return 1;
    }
    std::string pw;
    if (!std::getline(std::cin, pw) || pw.empty()) {
        std::cerr << "Kein Passwort auf der Standardeingabe\n";
        return 2;
    }
    char out[crypto_pwhash_STRBYTES];
    // Interactive limits: the login must stay quick, also under the sanitizers.
    if (crypto_pwhash_str_alg(out, pw.c_str(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13)
        != 0) {
        std::cerr << "Zu wenig Speicher für den Hash\n";
        return 3;
    }
    sodium_memzero(pw.data(), pw.size());
    std::puts(out);
    return 0;
}
