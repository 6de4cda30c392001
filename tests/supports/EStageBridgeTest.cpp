// The e-Stage log reader over UTF-8, UTF-16 and broken bytes, and the guard on the exchange
// folder that is emptied before every run.

#include "foundation/WorkSettings.h"
#include "supports/EStageBridge.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using bvk::gf_eStageFolder;
using bvk::gf_eStageLogText;

namespace {

const char* const kTwoErrors =
    "<?xml version=\"1.0\"?>\n<Log><Errors>"
    "<Error><Description>A</Description><SubInfo>x</SubInfo></Error>"
    "<Error><Description>B</Description><SubInfo></SubInfo></Error>"
    "</Errors></Log>";

// text as UTF-16 in host order, the zero unit left off unless asked for.
QByteArray utf16(const QString& text, bool zero = false)
{
    // size() counts 16-bit units, hence the factor of two. The constructor copies the bytes, so
    // the result does not depend on the life of text.
    QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    if (zero)
        bytes.append(2, '\0');
    return bytes;
}

} // namespace

TEST(EStageBridge, ParamNameIsFixed)
{
    EXPECT_EQ(bvk::eStageParamName(), QStringLiteral("estage_par"));
}

TEST(EStageBridge, LogEntriesBecomeOperatorLines)
{
    // Each case pairs a log with the lines expected from it. An entry gives its description, its
    // sub info in brackets if there is any, and a newline: A with x becomes A[x], while B with an
    // empty SubInfo stays B.
    struct Case {
        const char* name;
        const char* log;
        const char* text;
    } cases[] = {
        {"description with and without sub info", kTwoErrors, "A[x]\nB\n"},
        {"error without SubInfo, reading goes on",
         "<?xml?><Errors><Error><Description>A</Description></Error>"
         "<Error><Description>B</Description><SubInfo>y</SubInfo></Error></Errors>",
         "A\nB[y]\n"},
        {"apostrophes and quote entities become double quotes",
         "<?xml?><Errors><Error><Description>it's &apos;a&apos; &quot;b&quot;</Description></Error></Errors>",
         "it\"s \"a\" \"b\"\n"},
        {"no Errors element", "<?xml?><Error><Description>A</Description></Error>", ""},
        {"empty description adds nothing",
         "<?xml?><Errors><Error><Description></Description><SubInfo>x</SubInfo></Error></Errors>", ""},
        {"error after the end of Errors is not read",
         "<?xml?><Errors><Error><Description>A</Description></Error></Errors>"
         "<Error><Description>B</Description></Error>",
         "A\n"},
        {"Errors without end tag runs to the end of the text",
         "<?xml?><Errors><Error><Description>A</Description></Error><Error><Description>B</Description>", "A\nB\n"},
        {"tags with attributes are not tags",
         "<?xml?><Errors><Error><Description id=\"1\">A</Description></Error></Errors>", ""},
        {"description end tag beyond its error is not read",
         "<?xml?><Errors><Error><Description>A</Error><Error><Description>B</Description></Error></Errors>", "B\n"},
    };
    // The log goes in as single-byte text, and the case name is printed on a mismatch because the
    // loop shares one line number.
    for (const Case& c : cases)
        EXPECT_EQ(gf_eStageLogText(QByteArray(c.log)), QString::fromUtf8(c.text)) << c.name;
}

TEST(EStageBridge, Utf16LogGivesTheSameTextAsUtf8)
{
    // The UTF-16 samples carry no XML header, while the UTF-8 samples that yield lines start with
    // one. That is why the comparison below puts a header in front of the UTF-8 bytes.
    const QString log = QString::fromUtf8(kTwoErrors).remove(QStringLiteral("<?xml version=\"1.0\"?>\n"));
    const QString chinese = QStringLiteral("<Errors><Error><Description>支撑失败</Description><SubInfo>零件</SubInfo></Error></Errors>");
    EXPECT_EQ(gf_eStageLogText(utf16(log)), QStringLiteral("A[x]\nB\n"));
    EXPECT_EQ(gf_eStageLogText(utf16(chinese)), QStringLiteral("支撑失败[零件]\n"));
    EXPECT_EQ(gf_eStageLogText(chinese.toUtf8().prepend("<?xml?>")), gf_eStageLogText(utf16(chinese)));
    // A byte-order mark is no part of the text.
    EXPECT_EQ(gf_eStageLogText(utf16(QChar(QChar::ByteOrderMark) + chinese)), QStringLiteral("支撑失败[零件]\n"));
    // Reading stops at the first zero unit.
    EXPECT_EQ(gf_eStageLogText(utf16(chinese, true) + utf16(chinese)), QStringLiteral("支撑失败[零件]\n"));
    // The first 20 units are exactly <Log><Errors><Error>, so the zero unit falls before the first
    // description and no line results.
    EXPECT_EQ(gf_eStageLogText(utf16(log.left(20), true) + utf16(log.mid(20))), QString());
}

TEST(EStageBridge, ShortAndOddLogsAreReadWithinTheirBytes)
{
    const QString log = QStringLiteral("<Errors><Error><Description>A</Description></Error></Errors>");
    // An odd last byte is no unit.
    EXPECT_EQ(gf_eStageLogText(utf16(log) + 'x'), QStringLiteral("A\n"));
    // Inputs of zero to four bytes, among them a header cut one letter short. The zero byte needs
    // an explicit length, since a plain literal would end at it. Failures print as hex because
    // some of the bytes are not printable.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("<"), QByteArray("<E"), QByteArray("<Er"),
                                    QByteArray("<Err"), QByteArray("\0", 1), QByteArray("<?xm")})
        EXPECT_EQ(gf_eStageLogText(bytes), QString()) << bytes.toHex().constData();
    // A log file that cannot be opened reads as no messages.
    EXPECT_EQ(bvk::parseEStageLog(QStringLiteral("/nonexistent/eStage_log.xml")), QString());
}

TEST(EStageBridge, ExchangeFolderIsOnlyUnderASafeBufferFolder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    BufferSettings& buffer = BufferSettings::instance();
    // The settings object is shared by all tests, so the old folder is put back at the end. The
    // checks made after the first change are EXPECTs, which do not leave the test; a failing
    // ASSERT there would skip the restore.
    const QString before = buffer.dir;
    // The folder has to exist: gf_eStageFolder names it only if it is there, as the "/none" case
    // shows.
    ASSERT_TRUE(QDir().mkpath(tmp.path() + QStringLiteral("/buff")));

    buffer.dir = tmp.path();
    EXPECT_EQ(gf_eStageFolder(), tmp.path() + QStringLiteral("/buff"));
    buffer.dir = tmp.path() + QStringLiteral("/none");
    EXPECT_EQ(gf_eStageFolder(), QString()) << "no buff folder";
    // An unset buffer folder would name "/buff"; the root and the home folder are never emptied.
    for (const QString& dir : {QString(), QStringLiteral("  "), QStringLiteral("/"), QStringLiteral("//"),
                               QStringLiteral("/tmp/.."), QDir::homePath(), QDir::homePath() + QStringLiteral("/.")}) {
        // The refusal goes by the folder meant, not by its spelling: "/tmp/.." is the root and a
        // trailing "/." is still the home folder. Blank names count as unset.
        buffer.dir = dir;
        EXPECT_EQ(gf_eStageFolder(), QString()) << dir.toStdString();
    }
    buffer.dir = before;
}
