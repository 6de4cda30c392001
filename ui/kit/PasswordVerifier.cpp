/*
 * Turns a password into a PBKDF2 verifier text and checks an entry by deriving the key again with
 * the salt and iteration count found in that text. Both directions share the scheme name and the
 * sizes, so changing one of them makes verifiers already stored fail. Fields that are not written
 * the way gf_makePasswordVerifier writes them are refused before the costly derivation.
 */
#include "ui/kit/PasswordVerifier.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
const int kSaltBytes = 16;
const int kKeyBytes = 32;
const int kMaxIterations = 2000000;

QByteArray deriveKey(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kKeyBytes);
}

// Strict base64: anything else than a clean encoding of the expected length is malformed.
bool decodeExact(const QString& text, int bytes, QByteArray& out)
{
    const QByteArray encoded = text.toLatin1();
    out = QByteArray::fromBase64(encoded);
    // fromBase64 skips characters it does not know, so only encoding again and comparing reveals
    // them. 16 bytes must come as 24 characters, 32 bytes as 44.
    return out.size() == bytes && out.toBase64() == encoded;
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Collects the differences of all bytes without leaving early, so the time does not tell where
    // the first mismatch is.
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString gf_makePasswordVerifier(const QString& password, int iterations)
{
    if (password.isEmpty() || iterations < 1 || iterations > kMaxIterations)
        return QString();
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray key = deriveKey(password, salt, iterations);
    if (key.size() != kKeyBytes)
        return QString();
    return kScheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$')
           + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool gf_checkPasswordVerifier(const QString& entry, const QString& verifier)
{
    if (entry.isEmpty())
        return false;
    const QStringList fields = verifier.split(QLatin1Char('$'));
    if (fields.size() != 4 || fields[0] != kScheme)
        return false;
    bool numeric = false;
    const int iterations = fields[1].toInt(&numeric);
    // Comparing with the number written back refuses other spellings that toInt accepts, such as
    // "+5" or "007".
    if (!numeric || iterations < 1 || iterations > kMaxIterations || fields[1] != QString::number(iterations))
        return false;
    QByteArray salt;
    QByteArray key;
    if (!decodeExact(fields[2], kSaltBytes, salt) || !decodeExact(fields[3], kKeyBytes, key))
        return false;
    return sameBytes(deriveKey(entry, salt, iterations), key);
}
