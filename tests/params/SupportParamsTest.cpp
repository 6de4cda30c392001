// Rod, stick, net, truss and tree support sets: what goes beyond the shared key-table checks.

#include "params/NettyParam.h"
#include "params/RebarParam.h"
#include "params/TreedParam.h"
#include "params/TrussParam.h"

#include "ParamTexts.h"

#include <gtest/gtest.h>

#include <climits>

using namespace bvk;

// The rod, angle and flag fields are first set away from their defaults, so the checks show that
// reading overwrites old values and does not merely leave fresh ones alone. Reading also changes
// the config: a key that was asked for and not found stays in it as an entry.
TEST(StickParam, EmptyConfigGivesDefaultsAndKeepsEveryKeyAsked)
{
    StickParam s;
    s.angle = 10.f;
    s.rebar.edges = 9;
    s.solid = true;
    s.name = QStringLiteral("old");
    KeyValueConfig config;
    s.readConfig(config, std::string());

    EXPECT_EQ(s.rebar.size, 1.f);
    EXPECT_EQ(s.rebar.cone, 0.5f);
    EXPECT_EQ(s.rebar.height, 1.f);
    EXPECT_EQ(s.rebar.extend, 0.05f);
    EXPECT_EQ(s.rebar.edges, 4);
    EXPECT_EQ(s.angle, 55.f);
    EXPECT_EQ(s.space, 1.5f);
    EXPECT_EQ(s.area, 0.1f);
    EXPECT_EQ(s.mdist, 0.6f);
    EXPECT_EQ(s.hitz, 2.f);
    EXPECT_EQ(s.egoffs, 0);
    EXPECT_EQ(s.outin, 0);
    EXPECT_FALSE(s.solid);
    EXPECT_FALSE(s.adjoin);
    EXPECT_TRUE(s.name.isEmpty());

    // The order matters as well as the set: these are the keys in the order the reader asks for
    // them, with the base keys first, then the rod, then the stick. Reordering the reads breaks
    // this list and the texts compared elsewhere.
    const char* keys[] = {"name", "date", "type", "size", "cone", "height", "extend", "edges", "angle",
                          "space", "area", "mdist", "hitz", "egoffs", "outin", "solid", "adjoin"};
    ASSERT_EQ(config.count(), 17);
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(config.entries()[size_t(i)].first.toStdString(), keys[i]);
        // The kept entry is empty and does not hold the default that the field received, so the
        // default is applied again at the next read.
        EXPECT_TRUE(config.entries()[size_t(i)].second.isEmpty()) << keys[i];
    }
}

// A key held twice is read from its first line, and writing replaces only that line.
TEST(StickParam, RepeatedKeyUsesTheFirstLine)
{
    StickParam s;
    KeyValueConfig config;
    // The two angle lines hold different values, which makes it visible which one the read takes.
    QByteArray text = "angle=30\nspace=1\nangle=40\n";
    config.parse(text);
    s.readConfig(config, std::string());
    EXPECT_EQ(s.angle, 30.f);

    s.angle = 50.f;
    s.writeConfig(config, std::string());
    QByteArray out;
    config.format(out);
    // The first angle line changes in place, the later 40 stays, and keys the text lacked are
    // appended after the existing lines, starting with name.
    EXPECT_TRUE(out.startsWith("angle=50\nspace=1\nangle=40\nname=\n")) << out.toStdString();
    EXPECT_EQ(out.count("angle="), 2);
}

TEST(RebarParam, ExtendMode)
{
    struct Case {
        int edges;
        bool solid;
        int mode;
    };
    // The rows fit this order of choice: 2 edges give mode 2 whether solid or not, then 4 edges or
    // a solid rod give 0, and the rest give 1. The sign counts, since -4 hollow gives 1 and -2
    // solid gives 0, so taking the absolute value first would break both rows.
    const Case cases[] = {
        {2, true, 2}, {2, false, 2}, {4, false, 0}, {4, true, 0}, {8, false, 1},
        {8, true, 0}, {3, false, 1}, {0, false, 1}, {-4, false, 1}, {-2, true, 0},
    };
    for (const Case& c : cases) {
        RebarSettings rod;
        rod.edges = int16_t(c.edges);
        EXPECT_EQ(RebarParam::extendMode(rod, c.solid), c.mode) << c.edges << " " << c.solid;
    }
}

TEST(StickParam, TiltTooSteep)
{
    struct Case {
        float size, cone, height;
        bool steep;
    };
    // The rows fit size * (1 - cone) / 2 + 0.001 > height, where the left side is how far the
    // rod's radius shrinks towards the cone end. For size 1 and cone 0.5 that is 0.25 + 0.001 =
    // 0.251, so height 0.251 passes and 0.25 is too steep. The rows at equality depend on
    // single-precision rounding, so reordering the arithmetic may flip them.
    const Case cases[] = {
        {2.f, 0.f, 1.f, true},       // 1.001 > 1
        {2.f, 0.f, 1.001f, false},   // equal is not steeper
        {1.f, 0.5f, 1.f, false},     // the defaults: 0.251 against 1
        {1.f, 0.5f, 0.251f, false},
        {1.f, 0.5f, 0.25f, true},
        {4.f, 1.f, 0.f, true},       // a needle still has its 0.001
        {4.f, 1.f, 0.001f, false},
        {4.f, -1.f, 4.f, true},      // a cone wider than the rod
    };
    for (const Case& c : cases) {
        RebarSettings rod;
        rod.size = c.size;
        rod.cone = c.cone;
        rod.height = c.height;
        EXPECT_EQ(StickParam::tiltTooSteep(rod), c.steep) << c.size << " " << c.cone << " " << c.height;
    }
}

TEST(StickParam, NegSinAngle)
{
    StickParam s;
    // The angle is in degrees and the sign is turned: 55 gives -0.819152 and -30 gives +0.5. The
    // comparison needs a tolerance because the sine of 180 degrees does not come out as exactly
    // zero in floating point.
    const std::pair<float, float> cases[] = {{55.f, -0.819152f}, {90.f, -1.f}, {0.f, 0.f}, {-30.f, 0.5f}, {180.f, 0.f}};
    for (const auto& c : cases) {
        s.angle = c.first;
        EXPECT_NEAR(s.negSinAngle(), c.second, 1e-6f) << c.first;
    }
}

TEST(SupportParams, Labels)
{
    const char* labels[] = {"支撑最小长度", "节点间距", "零件避让", "外围延申", "基本设置", "切片层厚",
                            "零件支点",     "肋片角度", "肋片宽度", "支撑厚度", "旋转角度"};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(gf_supportParamLabel(i), QString::fromUtf8(labels[i])) << i;
    // An index just past either end and the two extreme integers must give an empty string, so the
    // lookup has to test both bounds before it indexes.
    for (int i : {11, -1, INT_MIN, INT_MAX})
        EXPECT_TRUE(gf_supportParamLabel(i).isEmpty()) << i;
}

// A new net set differs from one read from an empty text in exactly two values.
TEST(NettyParam, ResetDiffersFromReadDefaultsInSpaceAndRodSize)
{
    NettyParam reset;
    reset.resetDefaults();
    EXPECT_EQ(reset.space, 2.f);
    EXPECT_EQ(reset.rebar.size, 0.4f);

    NettyParam read;
    // Resetting before the read gives both objects the same starting point, so a difference found
    // below comes from the read alone.
    read.resetDefaults();
    readText(read, QByteArray());
    EXPECT_EQ(read.space, 1.5f);
    EXPECT_EQ(read.rebar.size, 1.f);

    // The date is made equal so that it cannot show up as a third difference.
    read.date = reset.date;
    const QList<QByteArray> a = textOf(reset).split('\n');
    const QList<QByteArray> b = textOf(read).split('\n');
    // The line counts must match first, because the loop indexes both lists with the same i.
    ASSERT_EQ(a.size(), b.size());
    QList<QByteArray> differing;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            differing.append(b[i]);
    }
    // The list holds the lines of the read object, so these are the read defaults and not the
    // reset values 0.4 and 2. The rod's size comes before space because the rod is written first.
    EXPECT_EQ(differing, (QList<QByteArray>{"size=1", "space=1.5"}));
}

TEST(TreedParam, TwoRodsShareDefaultsButNotKeys)
{
    TreedParam t;
    // A different field is spoiled in each rod, so a read that filled only one of the two would
    // fail in the loop below.
    t.stump.rod.size = 9.f;
    t.rebar.cone = 9.f;
    readText(t, QByteArray());
    for (const RebarSettings* rod : {&t.rebar, &t.stump.rod}) {
        EXPECT_EQ(rod->size, 1.f);
        EXPECT_EQ(rod->cone, 0.5f);
        EXPECT_EQ(rod->height, 1.f);
        EXPECT_EQ(rod->extend, 0.05f);
        EXPECT_EQ(rod->edges, 4);
    }
    EXPECT_EQ(t.stump.znum, 0);
    EXPECT_EQ(t.stump.scale, 10.f);
    EXPECT_EQ(t.ramus.scale, 1.1f);
    EXPECT_EQ(t.ramus.extend, 5.f);

    // A record written on its own carries its record word only through the caller's prefix.
    KeyValueConfig config;
    t.stump.writeConfig(config, "s_");
    QByteArray text;
    config.format(text);
    // The stump's rod keys carry the same prefix as its own znum and scale, and no name, date or
    // type is written. The caller must therefore pick a prefix that keeps these rod keys apart
    // from those of the main rod.
    EXPECT_EQ(text, QByteArray("s_size=1\ns_cone=0.5\ns_height=1\ns_extend=0.05\ns_edges=4\ns_znum=0\ns_scale=10\n"));
}

// The stick part moves between families without the target's identity.
TEST(StickParam, AssignStickKeepsTheTargetsBaseAndOwnFields)
{
    StickParam source;
    source.name = QStringLiteral("source");
    source.date = 20250101;
    source.projectFlag = 1;
    source.rebar.size = 0.3f;
    source.rebar.edges = 6;
    source.angle = 40.f;
    source.outin = -50;
    source.adjoin = true;

    // The target gets its own name, date, grid gap and rotation, so an assignment that copied too
    // much would be noticed.
    NettyParam net;
    net.resetDefaults();
    net.name = QStringLiteral("net");
    net.date = 20240202;
    net.grid.blok_gap = 77;
    net.rot_angle = 12.f;
    net.assignStick(source);

    EXPECT_EQ(net.type, GridSuprt);
    EXPECT_EQ(net.name, QStringLiteral("net"));
    EXPECT_EQ(net.date, 20240202);
    EXPECT_EQ(net.projectFlag, 0);
    EXPECT_EQ(net.grid.blok_gap, 77);
    EXPECT_EQ(net.rot_angle, 12.f);
    // Every rod and stick line now reads as the source's.
    const QList<QByteArray> from = textOf(source).split('\n').mid(3, 14);
    // The first three lines are name, date and type, which are meant to differ. The next 14 are
    // the rod and stick keys from size to adjoin, 17 - 3 = 14, so a new key in that group needs a
    // larger count here.
    const QList<QByteArray> to = textOf(net).split('\n').mid(3, 14);
    EXPECT_EQ(from, to);

    RebarParam rebar;
    rebar.name = QStringLiteral("rod");
    // The same source can also feed a plain rod set, which takes over the rod values and keeps its
    // own name.
    rebar.assignRebar(source);
    EXPECT_EQ(rebar.rebar.size, 0.3f);
    EXPECT_EQ(rebar.rebar.edges, 6);
    EXPECT_EQ(rebar.name, QStringLiteral("rod"));
}

// Fresh records of a support set read as the key tables say, before any reset or read.
TEST(SupportParams, ConstructionGivesTheReadDefaults)
{
    RebarSettings rod;
    rod.size = 3.f;
    rod.resetDefaults();
    RebarSettings fresh;
    EXPECT_EQ(textOf(rod), textOf(fresh));

    TrussParam made;
    TrussParam read;
    // Values unlike the defaults are put into nested records, so equal texts also prove that the
    // read reaches those records.
    read.truss.joint = 99;
    read.link.limit = 1;
    readText(read, QByteArray());
    EXPECT_EQ(textOf(made), textOf(read));
    EXPECT_EQ(read.link.limit, 9);
    EXPECT_EQ(read.rot_angle, 0.f);
}
