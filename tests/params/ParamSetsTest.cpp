// Behaviour every parameter class shares, over one table of the classes: the reset text,
// write-read-write identity, each key bound to a field of its own, copies and the factory.

#include "ParamClasses.h"
#include "ParamTexts.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <typeinfo>

using namespace bvk;
using namespace paramtest;

namespace {

// A failed open is reported with the file name but does not stop the caller: the result is then
// empty, and the comparison against it fails as well. The file is opened without text translation,
// so its line ends reach the comparison as stored.
QByteArray goldenText(const char* file)
{
    QFile f(QStringLiteral(LAM_TEST_DATA "/params/") + QString::fromLatin1(file));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
    return f.readAll();
}

// Takes the date from the clock in the digits the date line is written in, since a reset stamps
// the current day and no stored file could hold it.
QByteArray today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
}

} // namespace

// The golden file holds only the lines after the three shared ones, because the date among those
// changes daily. The shared lines are checked against a text built here, then cut off before the
// comparison.
TEST(ParamSets, ResetTextMatchesGolden)
{
    for (const ParamClass& c : paramClasses()) {
        // An empty golden name marks a class without a golden file; it is passed over.
        if (!*c.golden)
            continue;
        // Failures below don't say by themselves which class the loop has reached, so the trace
        // adds its table name.
        SCOPED_TRACE(gf_paramTableName(c.type));
        ParamPtr p = made(c);
        // The shared fields are dirtied first, so that the empty name in the text comes from the
        // reset and not from construction.
        p->name = QStringLiteral("old");
        p->projectFlag = 1;
        p->resetDefaults();
        const QByteArray base = "name=\ndate=" + today() + "\ntype=0\n";
        const QByteArray text = textOf(*p);
        // Fatal, because the cut by the length of base below only makes sense if the text really
        // starts with it. A failure here ends the whole test, later classes included.
        ASSERT_TRUE(text.startsWith(base)) << text.toStdString();
        expectSameLines(goldenText(c.golden), text.mid(base.size()));
    }
}

TEST(ParamSets, WriteReadWriteIsIdentical)
{
    for (const ParamClass& c : paramClasses()) {
        SCOPED_TRACE(gf_paramTableName(c.type));
        ParamPtr source = populated(c);
        const QByteArray first = textOf(*source);

        // Into a reset set, whose values differ from the populated ones.
        ParamPtr other = made(c);
        other->resetDefaults();
        readText(*other, first);
        const QByteArray second = textOf(*other);
        expectSameLines(first, second);
        // The shared fields are also checked directly on the object, so this part does not rest on
        // the text alone. The date is a plain number in year, month, day order.
        EXPECT_EQ(other->name, source->name);
        EXPECT_EQ(other->date, 20260315);
        EXPECT_EQ(other->projectFlag, 1);
        // Guards the round trip itself: if the populated set wrote the same text as a fresh one, a
        // reader that ignored its input could pass the comparisons above.
        EXPECT_NE(first, textOf(*made(c))) << "populate leaves the defaults";

        // The same under a prefix.
        KeyValueConfig prefixed;
        // Here the configuration object is handed straight from writer to reader, with no text in
        // between. Both calls must use the same prefix, and the result is compared with the text
        // written without one.
        source->writeConfig(prefixed, "w_");
        ParamPtr fromPrefixed = made(c);
        fromPrefixed->readConfig(prefixed, "w_");
        expectSameLines(first, textOf(*fromPrefixed));
    }
}

// Changing one value of the reset text changes that key alone: no key is left unread or
// unwritten, and no two keys share a field.
TEST(ParamSets, EveryKeyOwnsItsField)
{
    for (const ParamClass& c : paramClasses()) {
        SCOPED_TRACE(gf_paramTableName(c.type));
        ParamPtr reset = made(c);
        reset->resetDefaults();
        // A text ending in a newline leaves an empty last element; it is skipped as a candidate
        // below but still counts in the size comparison.
        const QList<QByteArray> lines = textOf(*reset).split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            const int eq = lines[i].indexOf('=');
            const QByteArray key = lines[i].left(eq);
            // Keys listed as overruled are not changed themselves, yet their lines are still
            // compared whenever another key is changed.
            if (lines[i].isEmpty() || std::count(c.overruled.begin(), c.overruled.end(), key))
                continue;
            // Not parsed as 1 again, and a pair for the list keys.
            const QByteArray value = lines[i].mid(eq + 1).startsWith('1') ? "0,2" : "7,8";
            // Works on a copy, so lines keeps the reset text to compare with. A flag written as 1
            // gets 0,2 and turns off, while a flag written as 0 gets 7,8 and turns on, since a
            // nonzero number reads as true.
            QList<QByteArray> changed = lines;
            changed[i] = key + '=' + value;

            ParamPtr p = made(c);
            p->resetDefaults();
            readText(*p, changed.join('\n'));
            const QList<QByteArray> after = textOf(*p).split('\n');
            // Fatal, because the loop below indexes both lists by the same position and would run
            // past the end of a shorter one.
            ASSERT_EQ(after.size(), lines.size()) << key.toStdString();
            for (int j = 0; j < lines.size(); ++j) {
                if (j == i)
                    EXPECT_NE(after[j].toStdString(), lines[j].toStdString()) << key.toStdString() << " was not read";
                else
                    EXPECT_EQ(after[j].toStdString(), lines[j].toStdString()) << "after reading " << key.toStdString();
            }
        }
    }
}

TEST(ParamSets, CopyFromTakesTheWholeSetOfItsClassOnly)
{
    for (const ParamClass& c : paramClasses()) {
        SCOPED_TRACE(gf_paramTableName(c.type));
        ParamPtr source = populated(c);
        ParamPtr target = made(c);
        ASSERT_TRUE(target->copyFrom(source.get()));
        expectSameLines(textOf(*source), textOf(*target));
        // The row is the second way a set is written out, so the copy has to agree there as well
        // as in the text. It is created with three columns before saveRow gets it.
        std::vector<std::string> sourceRow(3), targetRow(3);
        source->saveRow(sourceRow);
        target->saveRow(targetRow);
        EXPECT_EQ(sourceRow, targetRow);

        // Taken before the refused copies and compared after the last of them: a refusal must
        // return false and also leave the target as it was.
        const QByteArray before = textOf(*target);
        EXPECT_FALSE(target->copyFrom(nullptr));
        // A plain set carrying the same type id has none of the class's members.
        Parameter plain(c.type);
        EXPECT_FALSE(target->copyFrom(&plain));
        for (const ParamClass& d : paramClasses()) {
            // A set of the same type is a permitted source, so only differing types are tried, in
            // both directions.
            if (d.type == c.type)
                continue;
            ParamPtr foreign = populated(d);
            EXPECT_FALSE(target->copyFrom(foreign.get())) << gf_paramTableName(d.type);
            EXPECT_FALSE(foreign->copyFrom(target.get())) << gf_paramTableName(d.type);
        }
        EXPECT_EQ(before, textOf(*target));
        target->saveRow(targetRow);
        // sourceRow still dates from before the refusals, so this compares the target with the
        // accepted copy.
        EXPECT_EQ(sourceRow, targetRow);
    }
}

TEST(ParamSets, FactoryMakesEachClass)
{
    for (const ParamClass& c : paramClasses()) {
        SCOPED_TRACE(gf_paramTableName(c.type));
        ParamPtr p(createParameter(c.type));
        // Fatal, since the lines below dereference the pointer.
        ASSERT_TRUE(p);
        const ParamPtr expected = made(c);
        // Compares the classes of the objects themselves, so a plain base object carrying the
        // right type id would not pass.
        EXPECT_EQ(typeid(*p), typeid(*expected));
        EXPECT_EQ(p->type, c.type);
        // No reset has run at this point, so these values come from the factory and the
        // constructor alone.
        EXPECT_TRUE(p->name.isEmpty());
        EXPECT_EQ(p->projectFlag, 0);
    }
}

// Pins how value texts turn into fields. A case is read over a freshly reset set, so a value that
// can't be parsed shows up as the reset value left in place: heat_temp=x95 leaves 80, and money=
// leaves 2 where money=0 stores 0.
TEST(ParamSets, ValueReads)
{
    struct Case {
        int type;
        const char* text;
        std::function<bool(Parameter&)> holds;
        // A line the set then writes, when the value's text form matters.
        const char* writes = nullptr;
    };
    // A number is taken from the start of the text and the rest ignored, so 95.7 gives 95 in an
    // integer field. Integers too large for their field wrap: 70000 - 65536 = 4464 in 16 bits, 300
    // - 256 = 44 and 200 - 256 = -56 in signed 8 bits, while -1 becomes 255 or 65535 in unsigned
    // fields. Flags follow the low 32 bits, so 4294967296 is off and 4294967297 is on. Floats are
    // written with six significant digits, which turns 1234567 into 1.23457e+06.
    const Case cases[] = {
        {PrintDevice, "heat_temp=95.7", [](Parameter& p) { return as<DeviceParam>(p).heat_temp == 95; }},
        {PrintDevice, "heat_temp=x95", [](Parameter& p) { return as<DeviceParam>(p).heat_temp == 80; }},
        {PrintDevice, "heat_temp= -12", [](Parameter& p) { return as<DeviceParam>(p).heat_temp == -12; }},
        {PrintDevice, "pump_speed=0", [](Parameter& p) { return as<DeviceParam>(p).pump_speed == 0; }},
        {PrintDevice, "hatch_width=70000", [](Parameter& p) { return as<DeviceParam>(p).hatch_width == 4464; }},
        {PrintDevice, "alarm_O2=0.5%", [](Parameter& p) { return as<DeviceParam>(p).alarm_O2 == 0.5f; }},
        {PrintDevice, "alarm_o2=0.5", [](Parameter& p) { return as<DeviceParam>(p).alarm_O2 == 0.8f; }},
        {PrintDevice, "avg_length=yes", [](Parameter& p) { return !as<DeviceParam>(p).avg_length; }},
        {PrintDevice, "avg_length=-1", [](Parameter& p) { return as<DeviceParam>(p).avg_length; }},
        {Material, "density=4.43 g/cm3", [](Parameter& p) { return as<MaterialParam>(p).density == 4.43f; }},
        {Material, "density=g4.43", [](Parameter& p) { return as<MaterialParam>(p).density == 7.8f; }},
        {Material, "money=0", [](Parameter& p) { return as<MaterialParam>(p).money == 0; }},
        {Material, "money=", [](Parameter& p) { return as<MaterialParam>(p).money == 2; }},
        {Material, "ban_N2=1", [](Parameter& p) { return as<MaterialParam>(p).ban_N2; }},
        {DlpGooProj, "grey_level=256", [](Parameter& p) { return as<DlpGooParam>(p).grey_level == 256; }},
        {DlpGooProj, "cost_price=abc", [](Parameter& p) { return as<DlpGooParam>(p).cost_price == 10.f; }},
        {DlpGooProj, "common_light_PWM=128",
         [](Parameter& p) {
             // The common_ prefix reaches only the common group; the bottom group keeps its 255.
             auto& g = as<DlpGooParam>(p);
             return g.bottom.light_PWM == 255 && g.common.light_PWM == 128;
         }},
        {DlpGooProj, "bottom_lift_speed=90;lift_speed=1",
         [](Parameter& p) {
             // The prefixed key sets one speed out of the bottom group, and the bare lift_speed
             // matches neither group, so the common lift stays at 60.
             auto& g = as<DlpGooParam>(p);
             return g.bottom.lift.speed == 90.f && g.bottom.retract.speed == 60.f && g.common.lift.speed == 60.f;
         }},
        {PackFlat, "angle=7.5", [](Parameter& p) { return as<PkflatParam>(p).angle == 7; }},
        {PackFlat, "tiny=", [](Parameter& p) { return as<PkflatParam>(p).tiny == 10.f; }},
        {PackNest, "angle2_step=30;angle1_nega=abc",
         [](Parameter& p) {
             // The digit in the key picks the axis: 2 is axisY and 1 is axisX. The unparsable
             // angle1_nega leaves -90, and the other two axes keep their step of 45.
             auto& n = as<PknestParam>(p);
             return n.axisY.step == 30 && n.axisX.step == 45 && n.axisX.nega == -90 && n.axisZ.step == 45;
         }},
        {PackNest, "lazyXY=3", [](Parameter& p) { return as<PknestParam>(p).lazyXY; }},
        {StickSuprt, "edges=70000", [](Parameter& p) { return as<StickParam>(p).rebar.edges == 4464; }, "edges=4464"},
        {StickSuprt, "solid=2", [](Parameter& p) { return as<StickParam>(p).solid; }, "solid=1"},
        {StickSuprt, "solid=abc", [](Parameter& p) { return !as<StickParam>(p).solid; }},
        {StickSuprt, "solid=4294967296", [](Parameter& p) { return !as<StickParam>(p).solid; }, "solid=0"},
        {StickSuprt, "solid=4294967297", [](Parameter& p) { return as<StickParam>(p).solid; }},
        {StickSuprt, "angle=abc", [](Parameter& p) { return as<StickParam>(p).angle == 55.f; }},
        {StickSuprt, "size=2.5mm", [](Parameter& p) { return as<StickParam>(p).rebar.size == 2.5f; }},
        {StickSuprt, "egoffs=-12.9", [](Parameter& p) { return as<StickParam>(p).egoffs == -12; }},
        {ExtraRebar, "extend=", [](Parameter& p) { return as<RebarParam>(p).rebar.extend == 0.05f; }},
        {ExtraRebar, "cone=1234567", [](Parameter& p) { return as<RebarParam>(p).rebar.cone == 1234567.f; },
         "cone=1.23457e+06"},
        {GridSuprt, "grid_rot_angle=10", [](Parameter& p) { return as<NettyParam>(p).rot_angle == 45.f; }},
        {GridSuprt, "rot_angle=10", [](Parameter& p) { return as<NettyParam>(p).rot_angle == 10.f; }},
        {GridSuprt, "grid_blok_size=1.5", [](Parameter& p) { return as<NettyParam>(p).grid.blok_size == 1; }},
        {GridSuprt, "grid_angle=30",
         [](Parameter& p) {
             // The grid has an angle of its own, so the set's plain angle stays at 55.
             auto& n = as<NettyParam>(p);
             return n.grid.angle == 30.f && n.angle == 55.f;
         }},
        {TrussSuprt, "link_leafs=300", [](Parameter& p) { return as<TrussParam>(p).link.leafs == 44; }, "link_leafs=44"},
        {TrussSuprt, "link_leafs=-3", [](Parameter& p) { return as<TrussParam>(p).link.leafs == -3; }, "link_leafs=-3"},
        {TrussSuprt, "truss_adjoin=1",
         [](Parameter& p) {
             // Three flags share the name adjoin, at the top level and in two groups; only the one
             // named by the prefix may change.
             auto& t = as<TrussParam>(p);
             return t.truss.adjoin && !t.link.adjoin && !t.adjoin;
         }},
        {TrussSuprt, "link_adjoin=1",
         [](Parameter& p) {
             auto& t = as<TrussParam>(p);
             return !t.truss.adjoin && t.link.adjoin && !t.adjoin;
         }},
        {TreeSuprt, "stump_znum=3.7", [](Parameter& p) { return as<TreedParam>(p).stump.znum == 3; }},
        {TreeSuprt, "extend=1;ramus_extend=2;stump_extend=3",
         [](Parameter& p) {
             // The bare key belongs to rebar, while the prefixed ones go to ramus and to the rod
             // inside stump.
             auto& t = as<TreedParam>(p);
             return t.rebar.extend == 1.f && t.ramus.extend == 2.f && t.stump.rod.extend == 3.f;
         }},
        {TreeSuprt, "stump_size=0.6;stump_edges=8",
         [](Parameter& p) {
             auto& t = as<TreedParam>(p);
             return t.stump.rod.size == 0.6f && t.stump.rod.edges == 8 && t.rebar.size == 1.f && t.rebar.edges == 4;
         }},
        {DentalScaff, "step=7.5", [](Parameter& p) { return as<ScaffoldParam>(p).step == 7; }},
        {DentalScaff, "step=x", [](Parameter& p) { return as<ScaffoldParam>(p).step == 5; }},
        {HollowShoes, "shape=257", [](Parameter& p) { return as<ShoesParam>(p).shape == 1; }, "shape=1"},
        {HollowShoes, "shape=-1", [](Parameter& p) { return as<ShoesParam>(p).shape == 255; }, "shape=255"},
        {HollowShoes, "min_area=12.56", [](Parameter& p) { return as<ShoesParam>(p).min_area == 12.56f; },
         "min_area=12.56"},
        {HollowShoes, "altern=-2", [](Parameter& p) { return as<ShoesParam>(p).altern; }},
        {TimeEstimate, "jump_speed=70000", [](Parameter& p) { return as<TimingParam>(p).jump_speed == 4464; },
         "jump_speed=4464"},
        {TimeEstimate, "pave_mode=200", [](Parameter& p) { return as<TimingParam>(p).pave_mode == -56; },
         "pave_mode=-56"},
        {TimeEstimate, "second_pave=-1", [](Parameter& p) { return as<TimingParam>(p).second_pave == 65535; },
         "second_pave=65535"},
        {TimeEstimate, "scan_delay=-4294967295", [](Parameter& p) { return as<TimingParam>(p).scan_delay == 1; }},
        {HollowMesh, "size=4,5", [](Parameter& p) {
             // A list shorter than three gives 0 for the missing size, and that 0 is written back
             // as a third item.
             auto& h = as<HollowParam>(p);
             return h.sizeX == 4.f && h.sizeY == 5.f && h.sizeZ == 0.f;
         }, "size=4,5,0"},
        {HollowMesh, "size=1,2,3,4;leaf=;faces=x", [](Parameter& p) {
             // The fourth item is dropped, and the empty leaf and the unparsable faces keep 1 and
             // 100.
             auto& h = as<HollowParam>(p);
             return h.sizeZ == 3.f && h.leaf == 1.f && h.faces == 100;
         }, "size=1,2,3"},
    };
    for (const Case& c : cases) {
        ParamPtr p(createParameter(c.type));
        p->resetDefaults();
        readText(*p, c.text);
        EXPECT_TRUE(c.holds(*p)) << gf_paramTableName(c.type) << ": " << c.text;
        if (c.writes) {
            // The newlines on both sides make this match a whole line, so edges=4464 isn't found
            // inside a longer key such as stump_edges, nor size=1,2,3 inside a longer list.
            EXPECT_TRUE(textOf(*p).contains("\n" + QByteArray(c.writes) + "\n")) << c.writes;
        }
    }
}

// Keys are compared byte for byte; the read adds the key it looked for.
TEST(ParamSets, KeysAreCaseSensitive)
{
    DeviceParam d;
    KeyValueConfig config;
    QByteArray text = "chamb_ap=9.5";
    config.parse(text);
    d.readConfig(config, std::string());
    // The differently cased key is not taken, so the value from construction stays.
    EXPECT_EQ(d.chamb_AP, 2.f);
    // One pair comes from the parsed text; the other 14 are keys the read added. The parsed pair
    // stays in front with its value untouched, and the added chamb_AP has an empty one.
    EXPECT_EQ(config.count(), 15);
    EXPECT_EQ(config.entries().front().second.toStdString(), "9.5");
    EXPECT_TRUE(config.valueOf("chamb_AP").isEmpty());
}

// Platform images, bundle sections and resource suffixes are stored raw: the configuration's
// separators cut them short and a final comma is lost. Kept so, for the files that hold them.
TEST(ParamSets, RawTextsSurviveOnlyWithoutSeparators)
{
    struct Field {
        int type;
        // Returns a reference so that one accessor serves both to set the text before saving and
        // to read it after loading. The lambdas below spell out the return type, as they would
        // otherwise return a copy.
        std::function<std::string&(Parameter&)> of;
    };
    const Field fields[] = {
        {WorkBench, [](Parameter& p) -> std::string& { return as<BenchParam>(p).image; }},
        {PackWrapper, [](Parameter& p) -> std::string& { return as<WrapperParam>(p).pkflat; }},
        {PackWrapper, [](Parameter& p) -> std::string& { return as<WrapperParam>(p).scaffold; }},
        {BinaryResource, [](Parameter& p) -> std::string& { return as<BinaryParam>(p).suffix; }},
    };
    struct Case {
        std::string text;
        std::string back;
    };
    // Commas and spaces inside a text survive. A leading = vanishes and what follows it is kept,
    // whereas a later = ends the text, so =b gives b but a=b gives a.
    const Case cases[] = {
        {"C:/plates/round 100.png", "C:/plates/round 100.png"},
        {"dist 1, height 2", "dist 1, height 2"},
        {"a;b", "a"},
        {"a=b", "a"},
        {"=b", "b"},
        {"a\nb", "a"},
        {"1,2,", "1,2"},
    };
    for (const Field& f : fields) {
        for (const Case& c : cases) {
            ParamPtr p(createParameter(f.type));
            p->resetDefaults();
            f.of(*p) = c.text;
            std::vector<std::string> row(3);
            p->saveRow(row);
            // A second object does the loading, so the text found in it can only have come through
            // the row.
            ParamPtr back(createParameter(f.type));
            back->loadRow(row);
            EXPECT_EQ(f.of(*back), c.back) << gf_paramTableName(f.type) << ": " << c.text;
        }
    }
}
