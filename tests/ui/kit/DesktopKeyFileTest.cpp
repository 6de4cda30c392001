/*
 * Checks that editing a desktop key file changes only the line concerned and leaves the rest byte
 * for byte. Content comes in through parse or read, setValue and setList edit it and report
 * whether anything changed, and text or write gives the result. The second test covers files and
 * folders that do not exist yet.
 */
#include "ui/kit/DesktopKeyFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(DesktopKeyFile, EditsKeepEveryOtherLine)
{
    // Mixes what an edit could disturb: a comment containing an equals sign, spaces around
    // another, CRLF line ends, a blank line between groups, and groups that each hold their own
    // keys.
    const QByteArray original = "# a=b is a comment\r\n"
                                "[Default Applications]\r\n"
                                "text/plain = gedit.desktop;\r\n"
                                "\r\n"
                                "[Other]\r\n"
                                "model/stl=x.desktop;\r\n";
    // The expected texts show that a line written by an edit ends in a bare newline and has no
    // spaces around the equals sign, while untouched lines keep their CRLF. Setting an equal value
    // rewrites nothing, so the original spacing survives.
    struct Case {
        const char* name;
        std::function<bool(DesktopKeyFile&)> edit;
        bool changed;
        QByteArray expected;
    } const cases[] = {
        {"same value, other spacing",
         [](DesktopKeyFile& f) { return f.setValue("Default Applications", "text/plain", "gedit.desktop;"); }, false,
         original},
        {"new key at the end of its group, before the blank line",
         [](DesktopKeyFile& f) { return f.setValue("Default Applications", "model/stl", "a.desktop;"); }, true,
         "# a=b is a comment\r\n[Default Applications]\r\ntext/plain = gedit.desktop;\r\nmodel/stl=a.desktop;\n\r\n"
         "[Other]\r\nmodel/stl=x.desktop;\r\n"},
        {"new group after a blank line",
         [](DesktopKeyFile& f) { return f.setList("Added Associations", "model/stl", {"a.desktop", "b.desktop"}); },
         true, original + "\n[Added Associations]\nmodel/stl=a.desktop;b.desktop;\n"},
        {"replaced value",
         [](DesktopKeyFile& f) { return f.setValue("Other", "model/stl", "y.desktop;"); }, true,
         "# a=b is a comment\r\n[Default Applications]\r\ntext/plain = gedit.desktop;\r\n\r\n[Other]\r\n"
         "model/stl=y.desktop;\n"},
        {"empty list removes the key",
         [](DesktopKeyFile& f) { return f.setList("Default Applications", "text/plain", {}); }, true,
         "# a=b is a comment\r\n[Default Applications]\r\n\r\n[Other]\r\nmodel/stl=x.desktop;\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each case, so edits do not build on one another.
        DesktopKeyFile file;
        file.parse(original);
        EXPECT_EQ(c.edit(file), c.changed);
        EXPECT_EQ(file.text(), c.expected);
    }

    DesktopKeyFile file;
    file.parse(original);
    // The value comes back without the surrounding spaces or the carriage return but with its
    // closing semicolon. list() treats that semicolon as a terminator, so no empty last entry
    // appears.
    EXPECT_EQ(file.value("Default Applications", "text/plain"), QStringLiteral("gedit.desktop;"));
    EXPECT_EQ(file.list("Other", "model/stl"), QStringList{"x.desktop"});
    // Keys belong to their own group only.
    EXPECT_FALSE(file.contains("Default Applications", "model/stl"));
    // A group that does not exist answers like a missing key.
    EXPECT_FALSE(file.contains("Missing", "text/plain"));
}

TEST(DesktopKeyFile, MissingFileIsEmptyAndWritingMakesItsFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString path = root.path() + QStringLiteral("/new/folder/mimeapps.list");
    DesktopKeyFile file;
    // A missing file counts as a successful read of empty content, unlike the unreadable path at
    // the end, which returns false.
    EXPECT_TRUE(file.read(path));
    EXPECT_TRUE(file.text().isEmpty());
    file.setValue("Default Applications", "model/stl", "a.desktop;");
    ASSERT_TRUE(file.write(path));
    DesktopKeyFile again;
    ASSERT_TRUE(again.read(path));
    // The first group of an empty file gets no blank line before it, unlike a group added after
    // existing text.
    EXPECT_EQ(again.text(), QByteArray("[Default Applications]\nmodel/stl=a.desktop;\n"));

    // A folder where the file should be cannot be read, and is not replaced.
    ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/taken/mimeapps.list")));
    EXPECT_FALSE(again.read(root.path() + QStringLiteral("/taken/mimeapps.list")));
}

} // namespace
