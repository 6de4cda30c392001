/*
 * Checks the two packing parameter classes: how an axis range turns into rotation angles, what
 * init changes, and which keys flat packing and nesting share. The angle table fixes the rules
 * that the init test then relies on to show that no rotation is tried. The key test lets one class
 * write a config and the other read it.
 */
#include "params/PackParams.h"

#include "ParamTexts.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using bvk::PknestAxis;
using bvk::PknestParam;

TEST(PackParams, RotationSteps)
{
    struct Case {
        PknestAxis axis;
        std::vector<float> radians;
    };
    // 0 comes first, then the multiples of step from nega to posi, in radians. For -100 the first
    // multiple is -100 / 45 = -2, so -90 degrees. A step of 0 or below, or a reversed range,
    // leaves just 0.
    const Case cases[] = {
        {{-90, 90, 45}, {0.f, -1.5707964f, -0.7853982f, 0.7853982f, 1.5707964f}},
        {{-100, 100, 45}, {0.f, -1.5707964f, -0.7853982f, 0.7853982f, 1.5707964f}},
        {{30, 120, 45}, {0.f, 0.7853982f, 1.5707964f}},
        {{-1, 1, 0}, {0.f}},
        {{60, -60, 30}, {0.f}},
        {{-90, 90, -45}, {0.f}},
        {{0, 0, 10}, {0.f}},
        {{INT_MIN, INT_MAX, INT_MAX}, {0.f, -37480660.f, 37480660.f}},
    };
    for (const Case& c : cases) {
        std::vector<float> out = {42.f};
        PknestParam::rotationSteps(c.axis, out);
        EXPECT_EQ(out, c.radians) << c.axis.nega << " " << c.axis.posi << " " << c.axis.step;
    }
}

TEST(PackParams, InitTriesNoRotation)
{
    PknestParam n;
    n.resetDefaults();
    n.name = QStringLiteral("scaffold");
    n.date = 20260101;
    n.orient = true;
    n.hole = true;
    n.precs = 2.f;
    n.moveZ = true;
    n.lazyXY = true;
    // The fields above were moved off their defaults so that a flag init forgets would show.
    n.init(12.5f, 3.f, 1.5f);
    EXPECT_EQ(n.height, 12.5f);
    EXPECT_EQ(n.dist, 3.f);
    EXPECT_EQ(n.margin, 1.5f);
    EXPECT_FALSE(n.orient || n.hole || n.moveZ || n.lazyXY);
    EXPECT_EQ(n.precs, 0.1f);
    for (const PknestAxis* axis : {&n.axisX, &n.axisY, &n.axisZ}) {
        EXPECT_EQ(axis->nega, -1);
        EXPECT_EQ(axis->posi, 1);
        // Step 0 is what stops the rotation, as in the {-1, 1, 0} case of the table above.
        EXPECT_EQ(axis->step, 0);
        std::vector<float> steps;
        PknestParam::rotationSteps(*axis, steps);
        EXPECT_EQ(steps, std::vector<float>{0.f});
    }
    EXPECT_EQ(n.name, QStringLiteral("scaffold"));
    EXPECT_EQ(n.date, 20260101);
}

TEST(PackParams, SharedKeysUnderPrefix)
{
    bvk::PkflatParam f;
    f.resetDefaults();
    f.margin = 2.5f;
    KeyValueConfig config;
    f.writePackKeys(config, "k_");
    QByteArray text;
    config.format(text);
    EXPECT_EQ(text, QByteArray("k_dist=1\nk_height=0\nk_margin=2.5\nk_orient=0\nk_hole=0\n"));

    // A nesting set reads what a flat packing set wrote, so key names must stay equal in both
    // classes.
    PknestParam n;
    n.readPackKeys(config, "k_");
    EXPECT_EQ(n.margin, 2.5f);
}

TEST(PackParams, Labels)
{
    const char* labels[] = {"排样间距", "零件高度", "贴边余量", "最优取向", "旋转步距", "保留内孔"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(gf_packParamLabel(i), QString::fromUtf8(labels[i])) << i;
    // Indexes outside 0 to 5 give an empty text, also at both ends of int.
    for (int i : {6, -1, INT_MIN, INT_MAX})
        EXPECT_TRUE(gf_packParamLabel(i).isEmpty()) << i;
}
