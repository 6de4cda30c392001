/*
 * Checks how parameter sets are named, keyed, catalogued, stored and read back. Tables of input
 * and result cover the free naming functions, and the Parameter members are then tested on the
 * same name forms. The catalogue tests tie a type id to its table, icon, display name and class.
 * Storage follows one path: writeConfig fills a KeyValueConfig, its text goes into a row beside
 * the key, and loadRow brings it back, once through a real SQLite file. The last test sends
 * extreme numbers along that path.
 */
#include "params/DlpGooParam.h"
#include "params/Parameter.h"
#include "params/ProcessParam.h"

#include "ParamTexts.h"
#include "foundation/SqliteTable.h"

#include <QDate>
#include <QMetaType>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using ParamPtr = std::unique_ptr<bvk::Parameter>;

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
}

} // namespace

TEST(ParamRowKey, Table)
{
    struct Case {
        QString name;
        int8_t flag;
        std::string key;
    };
    // Letters are lowered and white space becomes a comma. Text before a # is dropped but the mark
    // stays. Flag 1 adds a # to #Abc, giving ##abc, but not to prj#Abc, which gives #abc either
    // way. U+4E2D and character 127 each turn into four code characters.
    const Case cases[] = {
        {QStringLiteral("Std 50@PA12&100"), 0, "std,50@pa12&100"},
        {QStringLiteral("Std 50@PA12&100"), 1, "#std,50@pa12&100"},
        {QStringLiteral("prj#Abc"), 0, "#abc"},
        {QStringLiteral("prj#Abc"), 1, "#abc"},
        {QStringLiteral("#Abc"), 0, "#abc"},
        {QStringLiteral("#Abc"), 1, "##abc"},
        {QStringLiteral("a\tb\nc\rd\x0b" "e\x0c" "f"), 0, "a,b,c,d,e,f"},
        {QString(QChar(0x4E2D)), 0, "{%}:"},
        {QString(QChar(127)), 0, "~=!!"},
        {QStringLiteral("x") + QChar(0x4E2D) + QStringLiteral("Y"), 0, "x{%}:y"},
        {QString(), 0, ""},
        {QString(), 1, "#"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gf_paramRowKey(c.name, c.flag), c.key) << c.name.toStdString() << " flag " << int(c.flag);
}

TEST(ParamRowKey, CaseAndWhiteSpaceVariantsShareKey)
{
    EXPECT_EQ(gf_paramRowKey(QStringLiteral("My Plan"), 0), gf_paramRowKey(QStringLiteral("my\tPLAN"), 0));
}

TEST(ParamRowKey, KeyCodeLowNibbleFirst)
{
    // The code is appended four bits at a time from the low end: 0x4E2D goes out as D, 2, E, 4.
    // Starting from k shows that existing key text is kept.
    std::string key = "k";
    gf_appendKeyCode(key, 0x4E2D);
    EXPECT_EQ(key, "k{%}:");
    key.clear();
    gf_appendKeyCode(key, 0xFEDC);
    EXPECT_EQ(key, "`{}~");
}

TEST(ParamNames, SplitName)
{
    struct Case {
        const char* name;
        const char* base;
        const char* qualifier;
    };
    // A split needs text on both sides of the first @; otherwise the whole name is the base, as
    // with abc@ and @x. A second @ ends the qualifier, so a@b@c loses its c.
    const Case cases[] = {
        {"Std@PA12&100", "Std", "PA12&100"},
        {"abc@", "abc@", ""},
        {"@x", "@x", ""},
        {"a@b@c", "a", "b"},
        {"plain", "plain", ""},
    };
    for (const Case& c : cases) {
        const auto parts = gf_splitParamName(QString::fromUtf8(c.name));
        EXPECT_EQ(parts.first, QString::fromUtf8(c.base)) << c.name;
        EXPECT_EQ(parts.second, QString::fromUtf8(c.qualifier)) << c.name;
    }
}

TEST(ParamNames, SplitQualifier)
{
    struct Case {
        const char* qualifier;
        const char* text;
        int number;
    };
    // Empty pieces between & signs are skipped: A&&-20&9 yields A and -20, and the 9 is ignored. A
    // lone piece, as in &100 or PA12, gives empty text and 0, while a second piece that is no
    // number keeps the text and gives 0.
    const Case cases[] = {
        {"PA12&100", "PA12", 100},
        {"&100", "", 0},
        {"PA12&x", "PA12", 0},
        {"PA12", "", 0},
        {"A&&-20&9", "A", -20},
    };
    for (const Case& c : cases) {
        const auto parts = gf_splitQualifier(QString::fromUtf8(c.qualifier));
        EXPECT_EQ(parts.first, QString::fromUtf8(c.text)) << c.qualifier;
        EXPECT_EQ(parts.second, c.number) << c.qualifier;
    }
}

TEST(ParamNames, JoinAndProjectForms)
{
    EXPECT_EQ(gf_joinParamName(QStringLiteral("a"), QString()), QStringLiteral("a"));
    EXPECT_EQ(gf_joinParamName(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a@b"));
    EXPECT_EQ(gf_joinQualifier(QStringLiteral("PA12"), -5), QStringLiteral("PA12&-5"));

    // Whatever stands before a # gives way to prj, so j# becomes the bare mark and prj#a is not
    // marked twice.
    EXPECT_EQ(gf_projectParamName(QString()), QStringLiteral("prj#"));
    EXPECT_EQ(gf_projectParamName(QStringLiteral("j#")), QStringLiteral("prj#"));
    EXPECT_EQ(gf_projectParamName(QStringLiteral("prj#a")), QStringLiteral("prj#a"));
    EXPECT_EQ(gf_projectParamName(QStringLiteral("a")), QStringLiteral("prj#a"));
    EXPECT_TRUE(gf_hasProjectMark(QStringLiteral("x#")));
    EXPECT_FALSE(gf_hasProjectMark(QStringLiteral("x")));
}

TEST(ParamNames, IllegalCharacters)
{
    EXPECT_TRUE(gf_paramNameError(QStringLiteral("Good name 1")).isEmpty());
    EXPECT_TRUE(gf_paramNameError(QString::fromUtf8("标准")).isEmpty());
    const QString illegal = QStringLiteral("#@&*?|!$%,:;<=>[]^`{}~");
    for (QChar ch : illegal) {
        // The character stands between two legal letters, so the message can only be about that
        // one.
        const QString error = gf_paramNameError(QStringLiteral("a") + ch + QStringLiteral("b"));
        EXPECT_EQ(error, QString::fromUtf8("无效的参数名称，因为包含非法字符【%1】！").arg(ch)) << ch.toLatin1();
    }
    // The set is tried in its order, not the name's.
    EXPECT_TRUE(gf_paramNameError(QStringLiteral("?#")).contains(QStringLiteral("【#】")));
}

TEST(Parameter, NameMembers)
{
    bvk::Parameter plan(SlicePlan);
    plan.name = QStringLiteral("Std@PA12&100");
    EXPECT_EQ(plan.qualifier(), QStringLiteral("PA12&100"));
    EXPECT_EQ(plan.baseName(), QStringLiteral("Std"));
    EXPECT_EQ(plan.listText(), QStringLiteral("Std|PA12|100"));
    EXPECT_EQ(plan.fileName("mpf"), QStringLiteral("Std.mpf"));
    // The flag shows in baseName and rowKey, while listText leaves it out.
    plan.projectFlag = 1;
    EXPECT_EQ(plan.baseName(), QStringLiteral("prj#Std"));
    EXPECT_EQ(plan.listText(), QStringLiteral("Std|PA12|100"));
    EXPECT_EQ(plan.rowKey(), "#std@pa12&100");

    // Only the part after the base is replaced, and an empty qualifier takes the @ away too. The
    // flag is still 1 here, yet no prj# enters the stored name.
    plan.setQualifier(QStringLiteral("AlSi10&30"));
    EXPECT_EQ(plan.name, QStringLiteral("Std@AlSi10&30"));
    plan.setQualifier(QString());
    EXPECT_EQ(plan.name, QStringLiteral("Std"));

    // WorkBench is not a qualified type, so its list text is the base alone.
    bvk::Parameter bench(WorkBench);
    bench.name = QStringLiteral("B@x");
    EXPECT_EQ(bench.listText(), QStringLiteral("B"));
}

TEST(Parameter, CheckedName)
{
    bvk::Parameter plan(SlicePlan);
    plan.name = QStringLiteral("Old@PA12&100");
    // A refused name comes back as an error text and leaves the old name in place.
    const QString error = plan.checkedName(QStringLiteral("a,b"), true);
    EXPECT_TRUE(error.contains(QStringLiteral("【,】")));
    EXPECT_EQ(plan.name, QStringLiteral("Old@PA12&100"));

    // A checked rename replaces the base and keeps the qualifier.
    EXPECT_TRUE(plan.checkedName(QStringLiteral("New"), true).isEmpty());
    EXPECT_EQ(plan.name, QStringLiteral("New@PA12&100"));

    // Unchecked renames take the text as it is, "@" part included.
    EXPECT_TRUE(plan.checkedName(QStringLiteral("Copy@X&1"), false).isEmpty());
    EXPECT_EQ(plan.name, QStringLiteral("Copy@X&1"));

    bvk::Parameter bench(WorkBench);
    bench.name = QStringLiteral("B");
    EXPECT_TRUE(bench.checkedName(QStringLiteral("C"), true).isEmpty());
    EXPECT_EQ(bench.name, QStringLiteral("C"));
}

TEST(Parameter, Dates)
{
    bvk::Parameter p(Material);
    // The date is one integer, year * 10000 + month * 100 + day.
    p.date = 20260317;
    EXPECT_EQ(p.dateText(), QStringLiteral("2026-03-17"));
    p.touchDate();
    EXPECT_EQ(QString::number(p.date), today());
}

TEST(Parameter, ResetAndRows)
{
    bvk::Parameter p(LaserParam);
    p.name = QStringLiteral("x");
    p.projectFlag = 1;
    // Resetting clears the name and flag but stamps the current day, unlike a newly created
    // SlicePlan set, whose date is 0.
    p.resetDefaults();
    EXPECT_TRUE(p.name.isEmpty());
    EXPECT_EQ(p.projectFlag, 0);
    EXPECT_EQ(QString::number(p.date), today());

    // Column 0 takes the key, empty here because the name is, and column 1 the config text. Its
    // type entry holds the project flag, not the type id, so it is 0 although the set is a
    // LaserParam.
    std::vector<std::string> row(2);
    p.saveRow(row);
    EXPECT_EQ(row[0], "");
    EXPECT_EQ(row[1], "name=\ndate=" + today().toStdString() + "\ntype=0\n");

    // The stored key is returned as it is, not recomputed from the name.
    bvk::Parameter q(LaserParam);
    // A name is stored as decimal UTF-16 units: 20013 is U+4E2D and 65 is A. The type=1 entry sets
    // projectFlag and leaves q.type alone.
    std::vector<std::string> stored = {"stored key", "name=20013,65\ndate=20250101\ntype=1\n"};
    EXPECT_EQ(q.loadRow(stored), "stored key");
    EXPECT_EQ(q.name, QString::fromUtf8("中A"));
    EXPECT_EQ(q.date, 20250101);
    EXPECT_EQ(q.projectFlag, 1);
    EXPECT_EQ(q.type, LaserParam);

    // q still holds the previous row's values, so this shows that missing or unreadable entries
    // replace them with empty or 0.
    std::vector<std::string> garbage = {"k", "date=abc\ntype=x\n"};
    q.loadRow(garbage);
    EXPECT_TRUE(q.name.isEmpty());
    EXPECT_EQ(q.date, 0);
    EXPECT_EQ(q.projectFlag, 0);

    // A short row reads as empty columns; a short target row is widened.
    std::vector<std::string> shortRow;
    EXPECT_EQ(q.loadRow(shortRow), "");
    std::vector<std::string> narrow;
    q.saveRow(narrow);
    ASSERT_EQ(narrow.size(), 2u);
    EXPECT_EQ(narrow[1], "name=\ndate=0\ntype=0\n");
}

TEST(Parameter, WriteUnderPrefix)
{
    bvk::Parameter p(CrossMark);
    p.name = QStringLiteral("ab");
    p.date = 7;
    KeyValueConfig config;
    // The prefix goes before each key, so the same key names can appear more than once in a config
    // without colliding.
    p.writeConfig(config, "pre_");
    QByteArray text;
    config.format(text);
    EXPECT_EQ(text, QByteArray("pre_name=97,98\npre_date=7\npre_type=0\n"));
}

TEST(Parameter, CopyFromChecksType)
{
    bvk::Parameter a(Material);
    a.name = QStringLiteral("A");
    a.date = 20240101;
    a.projectFlag = 1;
    bvk::Parameter b(Material);
    EXPECT_TRUE(b.copyFrom(&a));
    EXPECT_EQ(b.name, QStringLiteral("A"));
    EXPECT_EQ(b.date, 20240101);
    EXPECT_EQ(b.projectFlag, 1);

    // A different type or a null source returns false and leaves the target's name and type as
    // they were.
    bvk::Parameter c(WorkBench);
    EXPECT_FALSE(c.copyFrom(&a));
    EXPECT_FALSE(c.copyFrom(nullptr));
    EXPECT_TRUE(c.name.isEmpty());
    EXPECT_EQ(c.type, WorkBench);
}

TEST(ParamCatalog, Table)
{
    // The index is the type id, so the order matters: SlicePlan is 9 and LaserParam 17. The icon
    // list runs in parallel; 15 and 17 to 19 have no icon.
    const char* tables[] = {"WorkBench", "PackFlat", "PackNest", "ExtraRebar", "StickSuprt", "TrussSuprt",
                            "TreeSuprt", "GridSuprt", "Material", "SlicePlan", "PrintDevice", "HollowMesh",
                            "HollowShoes", "DentalScaff", "DlpGooProj", "CrossMark", "TimeEstimate",
                            "LaserParam", "PackWrapper", "BinaryResource"};
    const char* icons[] = {"part_group", "part_pack", "part_nest", "part_rib", "support", "truss_suprt",
                           "tree_suprt", "grid_suprt", "material", "param_slice", "param_device",
                           "part_simplify", "edit_shoe", "part_scaffold", "param_dlp", "", "timer", "", "", ""};
    // Splitting at the spaces gives 22 names, two more than there are tables. A space lost at the
    // end of a piece would join two names and shift those after it.
    const QStringList displays = QString::fromUtf8(
        "基板平台 扁平排样 嵌套排样 加强拉杆 立柱支撑 桁架支撑 树形支撑 网络支撑 粉末材料 切片规划 "
        "设备环境 网格镂空 鞋模镂空 齿科支架 数字光刻 十字识别 时间预估 激光扫描 参数总成 附属资源 "
        "切片层厚 参数").split(QLatin1Char(' '));
    // The ids run from below the catalogue to above it. The conditions keep the lists from being
    // indexed out of range where the functions must answer with empty text.
    for (int id = -1; id <= 22; ++id) {
        const bool inCatalog = id >= 0 && id < 20;
        EXPECT_STREQ(gf_paramTableName(id), inCatalog ? tables[id] : "") << id;
        EXPECT_STREQ(gf_paramIconName(id), inCatalog ? icons[id] : "") << id;
        EXPECT_EQ(gf_paramTypeName(id), id >= 0 && id < 22 ? displays.at(id) : QString()) << id;
        EXPECT_EQ(gf_isLibraryType(id), (id >= 0 && id <= 14) || id == 16 || id == 18) << id;
        EXPECT_EQ(gf_isQualifiedType(id), id == 9 || id == 10 || id == 17 || id == 18) << id;
    }
    // The lookup finds an id only if a type was registered under exactly this name.
    EXPECT_NE(QMetaType::type("E_PARAM_CATALOG"), int(QMetaType::UnknownType));
}

TEST(ParamCatalog, CreateParameter)
{
    ParamPtr laser(bvk::createParameter(LaserParam));
    ASSERT_TRUE(laser);
    EXPECT_EQ(laser->type, LaserParam);
    EXPECT_STREQ(gf_paramTableName(laser->type), "LaserParam");
    EXPECT_TRUE(laser->name.isEmpty());

    ParamPtr outside(bvk::createParameter(25));
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->type, 25);
    EXPECT_STREQ(gf_paramTableName(outside->type), "");

    // The id is kept in 8 bits.
    ParamPtr wide(bvk::createParameter(300));
    ASSERT_TRUE(wide);
    // 300 is 0x12C, so the low 8 bits leave 0x2C, which is 44.
    EXPECT_EQ(wide->type, int8_t(300 & 0xFF));

    ParamPtr plan(bvk::createParameter(SlicePlan));
    // The cast shows that the base pointer really holds a ProcessParam, with its constructor
    // defaults in place.
    auto* process = dynamic_cast<bvk::ProcessParam*>(plan.get());
    ASSERT_TRUE(process);
    EXPECT_EQ(process->date, 0);
    EXPECT_EQ(process->init_layer, 5);
    EXPECT_TRUE(process->slic.piece);

    // Every id of the catalogue gives a set of that id.
    for (int id = 0; id < 20; ++id) {
        ParamPtr p(bvk::createParameter(id));
        ASSERT_TRUE(p) << id;
        EXPECT_EQ(p->type, id);
    }
}

namespace {

// At file scope because a Qt message handler is a plain function pointer and cannot capture a
// local list.
QStringList s_messages;

void collectMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    s_messages.append(message);
}

} // namespace

// The process-wide current sets keep the count above zero while the program runs; the report
// of the last deletion at exit is checked on a child program (ProcessObjectsTest).
TEST(ParamCatalog, LiveCounterStaysUpWhileCurrentSetsLive)
{
    s_messages.clear();
    QtMessageHandler previous = qInstallMessageHandler(collectMessage);
    {
        // Both sets die inside this block, b before a, while the collector is still installed, so
        // a report from either deletion would be caught.
        ParamPtr a(bvk::createParameter(SlicePlan));
        {
            bvk::Parameter b(CrossMark);
        }
    }
    // Put back before the check, so that later messages reach the former handler again.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(s_messages.isEmpty());
}

TEST(Parameter, SlicePlanThroughItsTable)
{
    // Declared before both tables, so it is destroyed after them and the directory goes last.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    bvk::ProcessParam plan;
    plan.name = QStringLiteral("Std 50@PA12");
    SqliteTable table;
    plan.describeTable(table);
    EXPECT_EQ(table.tableName, "SlicePlan");
    ASSERT_EQ(table.columns().size(), 2u);
    EXPECT_EQ(table.columns()[0].name, "id");
    EXPECT_EQ(table.columns()[1].name, "config");
    EXPECT_EQ(table.columns()[0].type, 4);
    EXPECT_EQ(table.columns()[1].type, 4);

    ASSERT_TRUE(table.open(dir.filePath(QStringLiteral("lib.db"))));
    // saveRow fills the new row in place through the reference, so writeRows finds it in the
    // table.
    plan.saveRow(table.appendRow());
    ASSERT_TRUE(table.writeRows(true));

    SqliteTable back;
    bvk::ProcessParam loaded;
    loaded.describeTable(back);
    ASSERT_TRUE(back.open(dir.filePath(QStringLiteral("lib.db"))));
    ASSERT_TRUE(back.selectAll());
    ASSERT_EQ(back.rows.size(), 1u);
    // The stored key must equal the one computed from the name, here std,50@pa12.
    EXPECT_EQ(loaded.loadRow(back.rows.front()), plan.rowKey());

    // Comparing the written texts covers each key the set stores without listing the fields here.
    KeyValueConfig a, b;
    plan.writeConfig(a, "");
    loaded.writeConfig(b, "");
    QByteArray ta, tb;
    a.format(ta);
    b.format(tb);
    EXPECT_EQ(ta, tb);

    // Describing again drops earlier columns and rows.
    loaded.describeTable(back);
    EXPECT_TRUE(back.rows.empty());
    EXPECT_EQ(back.columns().size(), 2u);
}

TEST(Parameter, TableNameOutsideCatalogueIsEmpty)
{
    bvk::Parameter p(40);
    SqliteTable table;
    // The leftover name shows that describeTable overwrites it even when the id has no table name.
    table.tableName = "old";
    p.describeTable(table);
    EXPECT_EQ(table.tableName, "");
}

// Parameter files come from other people. Every number a set reads from a file's row is finite:
// one that is not a number or infinite reads as a missing value (the key's default), and values beyond what the
// editors accept are taken at the nearer end of the editor's range (a masked-light printer set
// with resolution -1 and a platform size of NaN once loaded as it stood).
TEST(Parameter, ValuesReadFromFilesAreFiniteAndInTheEditorsRanges)
{
    // 1e39 is finite as a double but beyond the float range of about 3.4e38, so it would turn
    // infinite in a float field. The 1e9 pair fits both and tests the range limits.
    const char* const hostile[] = {"nan", "inf", "-inf", "-1e9", "1e9", "1e39", "-1e39"};
    // Texts are stored as numbers (their UTF-16 units) too.
    const QSet<QByteArray> texts{"device", "format", "image", "material", "name", "netty", "pkflat", "pknest", "price_unit",
                                 "printer_name", "process", "rebar", "scaffold", "sfix", "shoes", "stick", "timing",
                                 "treed", "truss"};
    for (int type = 0; type <= BinaryResource; ++type) {
        std::unique_ptr<bvk::Parameter> defaults(bvk::createParameter(type));
        defaults->resetDefaults();
        // The written defaults supply both the keys to try and a valid row around the one key that
        // is changed.
        KeyValueConfig base;
        defaults->writeConfig(base, std::string());
        for (const KeyValueConfig::Entry& entry : base.entries()) {
            // Numbers and number lists only.
            bool number = false;
            // Only the first item is tried as a number. An empty value fails as well, so its key
            // is skipped.
            entry.second.split(',').front().toDouble(&number);
            if (!number || entry.first == "date" || entry.first == "type" || texts.contains(entry.first))
                continue;
            // The value of the key once a row with list (no value when empty) for it is read, as
            // a row of a library, parameter or project file.
            const auto readBack = [&](const QByteArray& list) {
                // Copied afresh on each call, so just one key differs from the defaults and
                // earlier values do not pile up.
                KeyValueConfig config = base;
                config.valueOf(entry.first) = list;
                QByteArray text;
                config.format(text);
                std::unique_ptr<bvk::Parameter> read(bvk::createParameter(type));
                std::vector<std::string> row{"key", text.toStdString()};
                read->loadRow(row);
                KeyValueConfig back;
                read->writeConfig(back, std::string());
                return back.valueOf(entry.first).toLower();
            };
            const auto listOf = [&](const char* value) {
                QByteArray list;
                // Repeats the value once per item of the default: two commas mean three items, so
                // 1,2,3 becomes nan,nan,nan.
                for (int i = 0; i <= entry.second.count(','); ++i)
                    list += QByteArray(i ? "," : "") + value;
                return list;
            };
            for (const char* value : hostile) {
                SCOPED_TRACE(std::string(gf_paramTableName(type)) + " " + entry.first.toStdString() + "=" + value);
                const QByteArray written = readBack(listOf(value));
                EXPECT_FALSE(written.contains("nan") || written.contains("inf")) << written.toStdString();
                for (const QByteArray& piece : written.split(',')) {
                    if (!piece.isEmpty()) {
                        // The limit lies above 1e9, so it catches a 1e39 that passes through but
                        // does not check each key's own range. Exact ends are checked on
                        // DlpGooParam below.
                        EXPECT_LT(std::fabs(piece.toDouble()), 1e10) << written.toStdString();
                    }
                }
                if (QByteArray(value) == "nan") {
                    // A real reads as if the file had no value for the key, a list slot with a
                    // default of its own (the bench size) as that default; an integer reader
                    // takes the text as 0.
                    const QByteArray absent = readBack(QByteArray());
                    if (written != absent && written != entry.second.toLower()) {
                        // Zero goes through the same reader, so any limit that applies to it shows
                        // on both sides.
                        EXPECT_EQ(written, readBack(listOf("0")));
                    }
                }
            }
        }
    }
    bvk::DlpGooParam goo;
    std::vector<std::string> row{"key", "hx_resolution=-1\nvy_resolution=99999\nhx_platform=nan\n"
                                        "bottom_exposure_time=-1e9\ncommon_lift_speed=inf"};
    goo.loadRow(row);
    bvk::DlpGooParam fresh;
    // Finite numbers move to the nearer end of the range: -1 to 0, 99999 to 32767 and -1e9 to 0.
    // The nan and inf entries count as missing and match a fresh set, so inf does not become the
    // upper end.
    EXPECT_EQ(goo.hx_resolution, 0);
    EXPECT_EQ(goo.vy_resolution, 32767);
    EXPECT_EQ(goo.hx_platform, fresh.hx_platform);
    EXPECT_EQ(goo.bottom.exposure_time, 0.0f);
    EXPECT_EQ(goo.common.lift.speed, fresh.common.lift.speed);
}
