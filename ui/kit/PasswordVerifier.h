#pragma once

// A password is never kept in the program: settings keep a verifier text made from it,
// "pbkdf2-sha256$<iterations>$<salt>$<key>" (salt and key in base64), and an entry is checked
// against that.

#include <QString>

// Iterations of a verifier made for keeping in settings.
constexpr int kPasswordIterations = 120000;

// A fresh random salt each call; empty for an empty password or iterations below 1.
QString gf_makePasswordVerifier(const QString& password, int iterations = kPasswordIterations);
// True when entry derives the verifier's key (compared in constant time). An empty entry and an
// empty or malformed verifier never match; neither does one asking for an unreasonable number
// of iterations, which would only stall the program.
bool gf_checkPasswordVerifier(const QString& entry, const QString& verifier);
