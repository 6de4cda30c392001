// The device and material views: what they show of a set and what they save back.

#include "../kit/KitTestApp.h"

#include "params/DeviceParam.h"
#include "params/MaterialParam.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/params/DeviceParamViewUI.h"
#include "ui/params/MaterialParamViewUI.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

template <class T>
T* childOf(QWidget* view, const char* name)
{
    // Looks the widget up by its Qt object name, so renaming one in the form fails here with the
    // missing name printed.
    T* found = view->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Shows the set in the view and saves it back into a copy of the set.
template <class Set>
std::unique_ptr<Set> roundTrip(ParamViewUI_Interface& view, const Set& stored)
{
    // The values pass through the widgets: loading fills the boxes and saving reads them back, so
    // the result carries each box's range and rounding.
    view.loadParam(&stored);
    EXPECT_TRUE(view.saveParam());
    auto out = std::make_unique<Set>();
    // Copied out, so the result no longer depends on the view or on what it loads next.
    out->copyFrom(view.workingParam());
    return out;
}

TEST(DeviceParamView, ValuesAreClampedToTheBoxesAndKeepOneDecimal)
{
    DeviceParamViewUI view;
    // The label text holds the caption and the unit, separated by a bar.
    EXPECT_EQ(childOf<QLabel>(&view, "lbl_C")->text(), utf8("基板温度|°C"));
    EXPECT_EQ(childOf<QLabel>(&view, "lbl_um")->text(), utf8("熔融宽度|\u03bcm"));
    EXPECT_EQ(childOf<QLabel>(&view, "lbl_m_s")->text(), utf8("额定风速|m/s"));
    EXPECT_EQ(childOf<QLabel>(&view, "label_3")->text(), utf8("铺粉系数"));

    bvk::DeviceParam stored;
    stored.name = QStringLiteral("M1@316L&30");
    // The values are chosen around the box limits: 5, 0 and 1234 lie outside their ranges, 101.325
    // and 2.26 have too many decimals, and 50 fits as it is.
    stored.heat_temp = 5;
    stored.chamb_AP = 101.325f;
    stored.alarm_O2 = 0.f;
    stored.error_O2 = 1234.f;
    stored.pump_speed = 50;
    stored.wind_flow = 2.26f;
    stored.hatch_width = 2000;
    stored.avg_length = true;
    ScriptedDialogAnswers answers;
    const auto saved = roundTrip(view, stored);
    // Out-of-range values are adjusted without a message, so merely loading and saving a set can
    // change it.
    EXPECT_TRUE(answers.requests().empty());
    EXPECT_EQ(saved->heat_temp, 10);
    // Rounded to one decimal: 101.325 becomes 101.3, and 2.26 further down becomes 2.3.
    EXPECT_FLOAT_EQ(saved->chamb_AP, 101.3f);
    EXPECT_FLOAT_EQ(saved->alarm_O2, 0.1f);
    // 1234 is cut to the box's upper limit, as 2000 is cut to 999 for hatch_width.
    EXPECT_FLOAT_EQ(saved->error_O2, 999.9f);
    EXPECT_EQ(saved->pump_speed, 50);
    EXPECT_FLOAT_EQ(saved->wind_flow, 2.3f);
    EXPECT_EQ(saved->hatch_width, 999);
    EXPECT_TRUE(saved->avg_length);
    EXPECT_EQ(saved->name, stored.name);

    // Read-only disables the whole view.
    view.setReadOnly(true);
    // Qt reports a child as disabled when its parent is, so one box is enough to show it.
    EXPECT_FALSE(childOf<QSpinBox>(&view, "spb_heat_temp")->isEnabled());
}

TEST(MaterialParamView, TitaniumNamesAskToBanNitrogen)
{
    // Case matters: "Ti6Al4V" asks while "ti64" does not. The Chinese name is recognised as well.
    const struct {
        const char* name;
        bool asks;
    } cases[] = {
        {"TC4", true}, {"Ti6Al4V", true}, {"TA15", true}, {"钛合金", true}, {"ti64", false}, {"316L", false},
    };
    for (const auto& c : cases) {
        for (bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (yes ? " yes" : " no"));
            // A new view for each run, so a box ticked in one run cannot carry over to the next.
            MaterialParamViewUI view;
            bvk::MaterialParam stored;
            stored.name = utf8(c.name);
            stored.price = 42.5f;
            stored.money = 7;
            stored.density = 0.001f;
            ScriptedDialogAnswers answers;
            // Queued for the names that do not ask too; the request count below shows whether it
            // was used.
            answers.reply(yes);
            const auto saved = roundTrip(view, stored);
            ASSERT_EQ(answers.requests().size(), c.asks ? 1u : 0u);
            if (c.asks) {
                EXPECT_EQ(answers.requests()[0].text, utf8("检测到此材料可能为【钛】，是否勾选 [ 禁用氮气 ] "));
            }
            // The ban is set only when the question came up and was answered yes.
            EXPECT_EQ(saved->ban_N2, c.asks && yes);
            EXPECT_FLOAT_EQ(saved->price, 42.5f);
            EXPECT_EQ(saved->money, 7);
            // The stored 0.001 is below what the box accepts and comes back as 0.01.
            EXPECT_FLOAT_EQ(saved->density, 0.01f);
        }
    }
}

TEST(MaterialParamView, UnitsAndAnAlreadyBannedGasStayBanned)
{
    MaterialParamViewUI view;
    EXPECT_EQ(childOf<QLabel>(&view, "lbl_g_cm3")->text(), utf8("材料密度|g/cm^3"));
    EXPECT_EQ(childOf<QLabel>(&view, "lbl_g_cm3_2")->text(), utf8("松装密度|g/cm^3"));
    bvk::MaterialParam stored;
    stored.name = QStringLiteral("TC4");
    stored.ban_N2 = true;
    ScriptedDialogAnswers answers;
    // Answering no means leaving the box alone, not clearing it, so the ban already stored must
    // survive.
    answers.reply(false);
    EXPECT_TRUE(roundTrip(view, stored)->ban_N2);
    // Asked although the box was already ticked.
    EXPECT_EQ(answers.requests().size(), 1u);
}

} // namespace
