/*
 * Checks the time DlpLayerProfile computes for a layer, and how DlpGooParam names, stores and
 * reads its keys. The bottom and common profiles hold the same motions, so key names and defaults
 * are checked for both. Rows and texts are built in memory, with no database involved.
 */
#include "params/DlpGooParam.h"

#include "ParamTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using bvk::DlpGooParam;
using bvk::DlpLayerProfile;

TEST(DlpGooParam, LayerSeconds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float exposure, waits;
        float lift[2], retract[2], secondLift[2], secondRetract[2];
        float seconds;
    };
    // The time is the exposure, three waits and, for each motion, distance / speed * 60. The reset
    // row gives 0.5 + 3 * 0.1 + 4 * 0.1 = 1.2; the second gives 8 + 2.5 + 2 = 12.5. A speed of
    // zero, below zero or NaN adds nothing, which keeps the sum finite.
    const Case cases[] = {
        {"reset", 0.5f, 0.1f, {0.1f, 60}, {0.1f, 60}, {0.1f, 60}, {0.1f, 60}, 1.2f},
        {"12.5 s", 8, 0, {5, 120}, {5, 150}, {0, 60}, {0, 60}, 12.5f},
        // A motion that cannot move takes no time instead of forever.
        {"speed 0", 8, 0, {5, 0}, {5, 150}, {0, 60}, {0, 60}, 10},
        {"negative speed", 8, 0, {5, 120}, {5, -150}, {0, 60}, {0, 60}, 10.5f},
        {"NaN speed", 8, 0, {5, 120}, {5, 150}, {1, nan}, {0, 60}, 12.5f},
        {"all speeds 0", 1, 0.5f, {5, 0}, {5, 0}, {5, 0}, {5, 0}, 2.5f},
    };
    for (const Case& c : cases) {
        DlpLayerProfile p;
        p.exposure_time = c.exposure;
        p.before_lift_time = p.after_lift_time = p.after_retract_time = c.waits;
        p.lift = {c.lift[0], c.lift[1]};
        p.retract = {c.retract[0], c.retract[1]};
        p.second_lift = {c.secondLift[0], c.secondLift[1]};
        p.second_retract = {c.secondRetract[0], c.secondRetract[1]};
        const float s = p.seconds();
        EXPECT_TRUE(std::isfinite(s)) << c.what;
        EXPECT_FLOAT_EQ(s, c.seconds) << c.what;
    }

    DlpGooParam reset;
    reset.resetDefaults();
    EXPECT_FLOAT_EQ(reset.bottom.seconds(), 1.2f);
    EXPECT_FLOAT_EQ(reset.common.seconds(), 1.2f);
}

TEST(DlpGooParam, KeysOfProfilesAndMotions)
{
    DlpGooParam g;
    g.resetDefaults();
    // Pins the whole key set: a key added or dropped changes this count.
    EXPECT_EQ(keyCount(g), 51);
    g.bottom.lift.distance = 2.5f;
    g.common.second_retract.speed = 45.f;
    const QByteArray text = textOf(g, "p_");
    // The line breaks inside the searched text also fix the order of neighbouring keys, and the
    // prefix goes before the profile's name.
    EXPECT_TRUE(text.contains("\np_bottom_lift_distance=2.5\np_bottom_lift_speed=60\n"));
    EXPECT_TRUE(text.contains("\np_common_second_retract_distance=0.1\np_common_second_retract_speed=45\n"
                              "p_common_light_PWM=255\np_total_volume=0\n"));
}

TEST(DlpGooParam, TextsKeepEveryCharacter)
{
    // Line breaks, semicolons, equals signs and commas also structure the config text, so a raw
    // copy of these strings could be split on reading.
    const QString texts[] = {
        QString::fromUtf8("¥"),
        QString::fromUtf8("元/克"),
        QString::fromUtf8("€ 价格; a=b,"),
        QString::fromUtf8("打印机\n第二行"),
        QString::fromUtf8("\xF0\x9F\x96\xA8 printer"), // outside the BMP: two code units
    };
    for (const QString& t : texts) {
        DlpGooParam g;
        g.printer_name = t;
        // The extra letter makes the two fields differ, so a swap between them would show.
        g.price_unit = t + QStringLiteral("x");
        std::vector<std::string> row(2);
        g.saveRow(row);
        DlpGooParam back;
        back.loadRow(row);
        EXPECT_EQ(back.printer_name, t) << t.toStdString();
        EXPECT_EQ(back.price_unit, t + QStringLiteral("x")) << t.toStdString();
    }
}

TEST(DlpGooParam, MissingBottomPwmIsFull)
{
    DlpGooParam g;
    // Neither 10 may survive: the missing bottom key gives 255, not the old value and not the 180
    // read for common.
    g.bottom.light_PWM = 10;
    g.common.light_PWM = 10;
    readText(g, "common_light_PWM=180");
    EXPECT_EQ(g.bottom.light_PWM, 255);
    EXPECT_EQ(g.common.light_PWM, 180);
}
