// Behaviour every parameter class shares, over one table of the classes: the reset text,
// write-read-write identity, each key bound to a field of its own, copies and the factory.

#include "params/BenchParam.h"
#include "params/BinaryParam.h"
#include "params/DeviceParam.h"
#include "params/DlpGooParam.h"
#include "params/MaterialParam.h"
#include "params/PackParams.h"
#include "params/ProcessParam.h"
#include "params/WrapperParam.h"

#include "ParamTexts.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <typeinfo>

using namespace bvk;

namespace {

using ParamPtr = std::unique_ptr<Parameter>;

template <class T>
T& as(Parameter& p)
{
    return dynamic_cast<T&>(p);
}

struct ParamClass {
    int type;
    std::function<Parameter*()> make;
    // Reset text after the base lines; empty when the class checks its golden text elsewhere.
    const char* golden;
    // Sets fields away from their defaults, with values that test the text forms.
    std::function<void(Parameter&)> populate;
    // Keys whose value a rule after the read replaces whatever the text held.
    std::vector<QByteArray> overruled = {};
};

const std::vector<ParamClass>& paramClasses()
{
    static const std::vector<ParamClass> classes = {
        {WorkBench, [] { return new BenchParam; }, "bench_reset.cfg",
         [](Parameter& p) {
             auto& b = as<BenchParam>(p);
             b.sizeX = 250.5f;
             b.sizeY = 125.f;
             b.sizeZ = 0.001234567f;
             b.gapX = -2.f;
             b.gapY = 3.25f;
             b.numX = -2;
             b.numY = 3;
             b.radius = 4.5f;
             b.extrem = 1e-7f;
             b.powder = 0.15f;
             b.fillet = 12.f;
             b.scrap = 1234567.f;
             b.scope = 131.f;
             b.single = false;
             b.pvxy = true;
             b.exsprt = true;
             b.boundary = true;
             b.exclip = true;
             b.shape = 1;
             b.galva = -4;
             b.order = 2;
             b.dynam = 3;
             b.image = "plate images/a.png";
             b.bolts = {{-60.f, -60.f, 4.5f}, {60.25f, 0.f, 4.5f}};
         }},
        {PackFlat, [] { return new PkflatParam; }, "pack_flat_reset.cfg",
         [](Parameter& p) {
             auto& f = as<PkflatParam>(p);
             f.dist = 0.5f;
             f.height = 30.f;
             f.margin = -1.5f;
             f.orient = true;
             f.hole = true;
             f.tiny = 2.5f;
             f.cover = 1.25f;
             f.angle = -15;
         }},
        {PackNest, [] { return new PknestParam; }, "pack_nest_reset.cfg",
         [](Parameter& p) {
             auto& n = as<PknestParam>(p);
             n.dist = 2.f;
             n.hole = true;
             n.axisX = {-180, 180, 30};
             n.axisY = {0, 0, 0};
             n.axisZ = {-45, 270, 15};
             n.precs = 0.05f;
             n.moveZ = true;
             n.lazyXY = true;
         }},
        {Material, [] { return new MaterialParam; }, "material_reset.cfg",
         [](Parameter& p) {
             auto& m = as<MaterialParam>(p);
             m.density = 4.43f;
             m.loose = 2.7f;
             m.price = 0.f;
             m.money = -7;
             m.ban_N2 = true;
         }},
        {SlicePlan, [] { return new ProcessParam; }, "",
         [](Parameter& p) {
             auto& s = as<ProcessParam>(p);
             s.slic.scale[1] = 0.998f;
             s.init.fill.aglist = {0.f, 67.5f};
             s.nrml.shell.laser.power = 275.5f;
             s.init_layer = 9;
         },
         {"nrml_whole_cntr"}},
        {PrintDevice, [] { return new DeviceParam; }, "device_reset.cfg",
         [](Parameter& p) {
             auto& d = as<DeviceParam>(p);
             d.heat_temp = -20;
             d.chamb_AP = 1.5f;
             d.alarm_O2 = 0.75f;
             d.error_O2 = 0.125f;
             d.pump_speed = 50;
             d.wind_flow = 3.3f;
             d.pwdr_ratio = 1.05f;
             d.hatch_ratio = 0.9f;
             d.full_area = 0.45f;
             d.hatch_width = -32768;
             d.avg_length = true;
         }},
        {DlpGooProj, [] { return new DlpGooParam; }, "dlp_goo_reset.cfg",
         [](Parameter& p) {
             auto& g = as<DlpGooParam>(p);
             g.printer_name = QString::fromUtf8("光固化 Mono 4K; x=1");
             g.anti_aliasing = 3;
             g.grey_level = 256;
             g.hx_resolution = 3840;
             g.vy_resolution = -2400;
             g.hx_mirror = true;
             g.lz_platform = 165.5f;
             g.exposure_dely_mode = true;
             g.turn_off_time = 0.75f;
             g.bottom_layers = 8;
             g.bottom.exposure_time = 35.f;
             g.bottom.retract.speed = 180.f;
             g.bottom.light_PWM = 200;
             g.common.second_lift.distance = 5.f;
             g.common.after_retract_time = 0.f;
             g.total_volume = 12345.6f;
             g.total_weight = 14.8f;
             g.cost_price = 0.35f;
             g.scalar_xy = 0.9995f;
             g.price_unit = QString::fromUtf8("¥/克");
             g.grey_scale = true;
             g.transition_layers = 6;
         }},
        {PackWrapper, [] { return new WrapperParam; }, "wrapper_reset.cfg",
         [](Parameter& p) {
             auto& w = as<WrapperParam>(p);
             w.pkflat = "dist:1";
             w.process = "plan, 7";
             w.scaffold = "x";
             w.timing = "t 1 2 3";
         }},
        {BinaryResource, [] { return new BinaryParam; }, "binary_reset.cfg",
         [](Parameter& p) {
             auto& b = as<BinaryParam>(p);
             b.suffix = "png";
             b.data = std::string("\x89PNG\0\0\x01", 7);
         }},
    };
    return classes;
}

ParamPtr made(const ParamClass& c)
{
    return ParamPtr(c.make());
}

ParamPtr populated(const ParamClass& c)
{
    ParamPtr p = made(c);
    p->resetDefaults();
    p->name = QString::fromUtf8("Set 中 1@PA12&50");
    p->date = 20260315;
    p->projectFlag = 1;
    c.populate(*p);
    return p;
}

QByteArray goldenText(const char* file)
{
    QFile f(QStringLiteral(LAM_TEST_DATA "/params/") + QString::fromLatin1(file));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
    return f.readAll();
}

QByteArray today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
}

} // namespace

TEST(ParamSets, ResetTextMatchesGolden)
{
    for (const ParamClass& c : paramClasses()) {
        if (!*c.golden)
            continue;
        SCOPED_TRACE(gf_paramTableName(c.type));
        ParamPtr p = made(c);
        p->name = QStringLiteral("old");
        p->projectFlag = 1;
        p->resetDefaults();
        const QByteArray base = "name=\ndate=" + today() + "\ntype=0\n";
        const QByteArray text = textOf(*p);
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
        EXPECT_EQ(other->name, source->name);
        EXPECT_EQ(other->date, 20260315);
        EXPECT_EQ(other->projectFlag, 1);
        EXPECT_NE(first, textOf(*made(c))) << "populate leaves the defaults";

        // The same under a prefix.
        KeyValueConfig prefixed;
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
        const QList<QByteArray> lines = textOf(*reset).split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            const int eq = lines[i].indexOf('=');
            const QByteArray key = lines[i].left(eq);
            if (lines[i].isEmpty() || std::count(c.overruled.begin(), c.overruled.end(), key))
                continue;
            // Not parsed as 1 again, and a pair for the list keys.
            const QByteArray value = lines[i].mid(eq + 1).startsWith('1') ? "0,2" : "7,8";
            QList<QByteArray> changed = lines;
            changed[i] = key + '=' + value;

            ParamPtr p = made(c);
            p->resetDefaults();
            readText(*p, changed.join('\n'));
            const QList<QByteArray> after = textOf(*p).split('\n');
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
        std::vector<std::string> sourceRow(3), targetRow(3);
        source->saveRow(sourceRow);
        target->saveRow(targetRow);
        EXPECT_EQ(sourceRow, targetRow);

        const QByteArray before = textOf(*target);
        EXPECT_FALSE(target->copyFrom(nullptr));
        // A plain set carrying the same type id has none of the class's members.
        Parameter plain(c.type);
        EXPECT_FALSE(target->copyFrom(&plain));
        for (const ParamClass& d : paramClasses()) {
            if (d.type == c.type)
                continue;
            ParamPtr foreign = populated(d);
            EXPECT_FALSE(target->copyFrom(foreign.get())) << gf_paramTableName(d.type);
            EXPECT_FALSE(foreign->copyFrom(target.get())) << gf_paramTableName(d.type);
        }
        EXPECT_EQ(before, textOf(*target));
        target->saveRow(targetRow);
        EXPECT_EQ(sourceRow, targetRow);
    }
}

TEST(ParamSets, FactoryMakesEachClass)
{
    for (const ParamClass& c : paramClasses()) {
        SCOPED_TRACE(gf_paramTableName(c.type));
        ParamPtr p(createParameter(c.type));
        ASSERT_TRUE(p);
        const ParamPtr expected = made(c);
        EXPECT_EQ(typeid(*p), typeid(*expected));
        EXPECT_EQ(p->type, c.type);
        EXPECT_TRUE(p->name.isEmpty());
        EXPECT_EQ(p->projectFlag, 0);
    }
}

TEST(ParamSets, ValueReads)
{
    struct Case {
        int type;
        const char* text;
        std::function<bool(Parameter&)> holds;
    };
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
             auto& g = as<DlpGooParam>(p);
             return g.bottom.light_PWM == 255 && g.common.light_PWM == 128;
         }},
        {DlpGooProj, "bottom_lift_speed=90;lift_speed=1",
         [](Parameter& p) {
             auto& g = as<DlpGooParam>(p);
             return g.bottom.lift.speed == 90.f && g.bottom.retract.speed == 60.f && g.common.lift.speed == 60.f;
         }},
        {PackFlat, "angle=7.5", [](Parameter& p) { return as<PkflatParam>(p).angle == 7; }},
        {PackFlat, "tiny=", [](Parameter& p) { return as<PkflatParam>(p).tiny == 10.f; }},
        {PackNest, "angle2_step=30;angle1_nega=abc",
         [](Parameter& p) {
             auto& n = as<PknestParam>(p);
             return n.axisY.step == 30 && n.axisX.step == 45 && n.axisX.nega == -90 && n.axisZ.step == 45;
         }},
        {PackNest, "lazyXY=3", [](Parameter& p) { return as<PknestParam>(p).lazyXY; }},
    };
    for (const Case& c : cases) {
        ParamPtr p(createParameter(c.type));
        p->resetDefaults();
        readText(*p, c.text);
        EXPECT_TRUE(c.holds(*p)) << gf_paramTableName(c.type) << ": " << c.text;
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
    EXPECT_EQ(d.chamb_AP, 2.f);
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
            ParamPtr back(createParameter(f.type));
            back->loadRow(row);
            EXPECT_EQ(f.of(*back), c.back) << gf_paramTableName(f.type) << ": " << c.text;
        }
    }
}
