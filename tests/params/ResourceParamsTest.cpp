/*
 * Sends byte resources through a real SQLite file and back, and checks the keys of a wrapper set.
 * The bytes travel in a column of their own while name, date, type and suffix go into the
 * configuration text, so resets and loads treat the two separately. Saving needs the table
 * described, opened and filled with rows before writeRows; loading uses a second table on the same
 * path.
 */
#include "params/BinaryParam.h"
#include "params/WrapperParam.h"
#include "foundation/SqliteTable.h"

#include "ParamTables.h"
#include "ParamTexts.h"

#include <QDate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using bvk::BinaryParam;
using bvk::WrapperParam;

namespace {

// Every byte value, zero bytes among them.
std::string allBytes()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(char(i));
    // The explicit length counts the literal's closing zero too, giving 7 bytes and 263 in all.
    // Without it the string would end at its first zero byte and add nothing.
    bytes += std::string("\0\0end\0", 7);
    return bytes;
}

} // namespace

TEST(BinaryParam, BytesThroughARealTable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("params.db"));

    BinaryParam resource;
    resource.name = QStringLiteral("Logo");
    resource.date = 20260301;
    resource.suffix = "png";
    resource.data = allBytes();
    BinaryParam empty;
    empty.name = QStringLiteral("Nothing");

    SqliteTable table;
    resource.describeTable(table);
    EXPECT_EQ(table.tableName, "BinaryResource");
    expectColumns(table, {{"id", 4}, {"config", 4}, {"data", 6}});
    ASSERT_TRUE(table.open(path));
    resource.saveRow(table.appendRow());
    empty.saveRow(table.appendRow());
    // The configuration text carries no byte of the resource.
    EXPECT_EQ(table.rows.front()[1], "name=76,111,103,111\ndate=20260301\ntype=0\nsfix=png\n");
    ASSERT_TRUE(table.writeRows(true));
    table.close();

    // Stored as a BLOB of its full length.
    EXPECT_EQ(storedValue(path, "BinaryResource", "data", "logo"),
              std::make_pair(std::string("blob"), int(allBytes().size())));

    SqliteTable back;
    BinaryParam loaded;
    loaded.describeTable(back);
    ASSERT_TRUE(back.open(path));
    ASSERT_TRUE(back.selectAll());
    // This must stop the test on failure, because both rows are indexed below.
    ASSERT_EQ(back.rows.size(), 2u);
    EXPECT_EQ(loaded.loadRow(back.rows[0]), "logo");
    EXPECT_EQ(loaded.data, allBytes());
    EXPECT_EQ(loaded.suffix, "png");
    EXPECT_EQ(loaded.name, QStringLiteral("Logo"));
    // The same object is loaded again on purpose: the bytes and suffix of the first row must not
    // survive in a record that has none.
    EXPECT_EQ(loaded.loadRow(back.rows[1]), "nothing");
    EXPECT_TRUE(loaded.data.empty());
    EXPECT_TRUE(loaded.suffix.empty());
}

TEST(BinaryParam, ConfigurationReadsKeepTheBytes)
{
    BinaryParam b;
    b.name = QStringLiteral("x");
    b.suffix = "stl";
    b.data = allBytes();
    b.projectFlag = 1;
    b.resetDefaults();
    EXPECT_EQ(b.data, allBytes());
    EXPECT_TRUE(b.suffix.empty());
    EXPECT_TRUE(b.name.isEmpty());
    EXPECT_EQ(b.projectFlag, 0);
    // The reset date is today as a number in yyyyMMdd form, not 0 as for a ProcessParam.
    EXPECT_EQ(QString::number(b.date), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));

    // A row without its byte column empties the bytes.
    std::vector<std::string> shortRow = {"k", "sfix=obj"};
    EXPECT_EQ(b.loadRow(shortRow), "k");
    EXPECT_EQ(b.suffix, "obj");
    EXPECT_TRUE(b.data.empty());
    // Saving into a row without columns has to grow it to three before the bytes are stored.
    std::vector<std::string> narrow;
    b.data = "abc";
    b.saveRow(narrow);
    ASSERT_EQ(narrow.size(), 3u);
    EXPECT_EQ(narrow[2], "abc");
}

TEST(WrapperParam, SectionKeysInOrder)
{
    WrapperParam w;
    // Only the first and last section get a value, so a shift between keys and values shows at
    // index 3 or 15.
    w.pkflat = "a";
    w.scaffold = "z";
    KeyValueConfig config;
    w.writeConfig(config, "w_");
    const char* keys[] = {"w_name",  "w_date",  "w_type",  "w_pkflat",   "w_pknest",  "w_rebar",
                          "w_stick", "w_netty", "w_truss", "w_treed",    "w_material", "w_process",
                          "w_device", "w_timing", "w_shoes", "w_scaffold"};
    // The count is asserted first because the loop indexes 16 entries.
    ASSERT_EQ(config.count(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(config.entries()[size_t(i)].first.toStdString(), keys[i]);
    EXPECT_EQ(config.entries()[3].second.toStdString(), "a");
    EXPECT_EQ(config.entries()[15].second.toStdString(), "z");
}
