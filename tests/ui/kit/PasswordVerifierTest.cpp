/*
 * Checks password verifiers, texts of four fields joined by dollar signs: scheme, iteration count,
 * salt and derived key. The first two tests make a verifier and check passwords against it, then
 * damage it field by field to see that it no longer matches. The last one reads the program's own
 * sources and searches the calls of the prompt, the check and the maker for string literals.
 */
#include "ui/kit/PasswordVerifier.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Each derivation costs time in proportion to this count. The malformed cases below spell out 1000
// in several forms, so they have to change along with it.
const int kFewIterations = 1000;

TEST(PasswordVerifier, MadeVerifierMatchesOnlyItsPassword)
{
    const QString password = QString::fromUtf8("Ab-密码-9");
    const QString verifier = gf_makePasswordVerifier(password, kFewIterations);
    const QStringList fields = verifier.split(QLatin1Char('$'));
    ASSERT_EQ(fields.size(), 4) << verifier.toStdString();
    EXPECT_EQ(fields[0], QStringLiteral("pbkdf2-sha256"));
    EXPECT_EQ(fields[1], QString::number(kFewIterations));
    EXPECT_FALSE(verifier.contains(password));

    EXPECT_TRUE(gf_checkPasswordVerifier(password, verifier));
    // Near misses: nothing at all, another letter case, a trailing space and a missing last
    // character. Nothing is trimmed or folded before comparing.
    const QString others[] = {QString(), QString::fromUtf8("ab-密码-9"), QString::fromUtf8("Ab-密码-9 "),
                              QString::fromUtf8("Ab-密码-"), QStringLiteral("x")};
    for (const QString& other : others)
        EXPECT_FALSE(gf_checkPasswordVerifier(other, verifier)) << other.toStdString();

    // Salted: the same password never gives the same text twice, and both still match.
    const QString again = gf_makePasswordVerifier(password, kFewIterations);
    // Fields are counted from 0, so these are the salt and the key derived with it.
    EXPECT_NE(again.section(QLatin1Char('$'), 2, 2), fields[2]);
    EXPECT_NE(again.section(QLatin1Char('$'), 3, 3), fields[3]);
    EXPECT_TRUE(gf_checkPasswordVerifier(password, again));

    // An empty password or a count of 0 gives an empty text instead of a verifier.
    EXPECT_TRUE(gf_makePasswordVerifier(QString(), kFewIterations).isEmpty());
    EXPECT_TRUE(gf_makePasswordVerifier(password, 0).isEmpty());
    EXPECT_EQ(gf_makePasswordVerifier(QStringLiteral("p")).section(QLatin1Char('$'), 1, 1),
              QString::number(kPasswordIterations));
}

TEST(PasswordVerifier, MalformedVerifiersNeverMatch)
{
    const QString password = QStringLiteral("Right-Entry-7");
    const QString good = gf_makePasswordVerifier(password, kFewIterations);
    // If the undamaged verifier did not match, the rejections below would prove nothing.
    ASSERT_TRUE(gf_checkPasswordVerifier(password, good));
    const QStringList f = good.split(QLatin1Char('$'));
    const auto join = [](const QStringList& parts) { return parts.join(QLatin1Char('$')); };
    // Most cases change one field of the good verifier. The spelling 01000 has the right value but
    // is still refused, and 1001 is well formed but derives a different key. Missing, extra and
    // shortened fields and a trailing space are refused as well.
    const QString bad[] = {
        QString(),
        password,
        QStringLiteral("$$$"),
        join({QStringLiteral("pbkdf2-sha1"), f[1], f[2], f[3]}),
        join({f[0], QStringLiteral("0"), f[2], f[3]}),
        join({f[0], QStringLiteral("-1000"), f[2], f[3]}),
        join({f[0], QStringLiteral("1000x"), f[2], f[3]}),
        join({f[0], QStringLiteral("01000"), f[2], f[3]}),
        join({f[0], QStringLiteral("999999999"), f[2], f[3]}),
        join({f[0], QStringLiteral("1001"), f[2], f[3]}),
        join({f[0], f[1], QString(), f[3]}),
        join({f[0], f[1], f[2].left(8), f[3]}),
        join({f[0], f[1], QStringLiteral("!!") + f[2].mid(2), f[3]}),
        join({f[0], f[1], f[2], f[3].left(20)}),
        join({f[0], f[1], f[2], QString(f[3].size(), QLatin1Char('A'))}),
        join({f[0], f[1], f[2], f[3], QStringLiteral("extra")}),
        join({f[0], f[1], f[2]}),
        good + QLatin1Char(' '),
    };
    for (const QString& verifier : bad)
        EXPECT_FALSE(gf_checkPasswordVerifier(password, verifier)) << verifier.toStdString();
}

// Passwords are only ever checked against verifiers kept in settings: no program source passes
// a written-out text to the prompt, the check or the maker.
TEST(PasswordVerifier, NoProgramSourceWritesOutAPassword)
{
    const QDir root(QStringLiteral(LAM_TEST_DATA "/../.."));
    // Confirms that the path leads to the source tree, not to some other folder.
    ASSERT_TRUE(QFile::exists(root.filePath(QStringLiteral("ui/kit/PasswordVerifier.h"))));
    // A string literal anywhere in the call's statement.
    const QRegularExpression literalArgument(
        QStringLiteral(R"((askPassword|gf_checkPasswordVerifier|gf_makePasswordVerifier)\s*\([^;{}]*")"));
    // An invalid pattern matches nothing, which would look like success.
    ASSERT_TRUE(literalArgument.isValid());
    int scanned = 0;
    // The tests pass literal passwords themselves, so they have to stay out. The names are
    // compared only with folders directly below the root.
    const QStringList skipped{QStringLiteral("build"), QStringLiteral("tests"), QStringLiteral(".git")};
    for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (skipped.contains(folder))
            continue;
        QDirIterator it(root.filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // A file that cannot be read fails the test instead of counting as searched.
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            ++scanned;
            const QRegularExpressionMatch match = literalArgument.match(text);
            EXPECT_FALSE(match.hasMatch()) << file.fileName().toStdString() << ": " << match.captured(0).toStdString();
        }
    }
    // A scan that found no files would otherwise pass without having checked anything.
    EXPECT_GT(scanned, 0);
}

} // namespace
