/*
 * Checks that the section, plan and skin items, placed together in one host form, write back what
 * they were shown plus what was typed, and nothing else. A fixture record is shown, one box per
 * item is edited by keystrokes, and the items save into a copy whose key=value text is compared
 * with an expectation edited by hand. Showing and saving that result once more must give the same
 * text.
 */
#include "SliceItemHarness.h"

#include "foundation/SettingsSnapshot.h"
#include "foundation/WorkSettings.h"
#include "params/ProcessParam.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/params/PlanSliceItemUI.h"
#include "ui/params/SectSliceItemUI.h"
#include "ui/params/SkinSliceItemUI.h"

#include <QDoubleSpinBox>
#include <QSpinBox>

#include <functional>

using namespace slice_test;

namespace {

// Comparing whole records as config text makes a stray change in any written key fail the test; a
// field that writeConfig leaves out would go unnoticed.
std::string processText(const bvk::ProcessParam& p)
{
    KeyValueConfig config;
    p.writeConfig(config, std::string());
    QByteArray out;
    config.format(out);
    return out.toStdString();
}

} // namespace

// The items in one host form over a slice plan, one field of each typed as the user would: the
// saved plan's text differs from the shown one in the typed fields only.
TEST_F(SliceItemTest, TypedFieldsAreTheOnlyChangesOfTheSavedSlicePlan)
{
    SliceSettings::instance().thickness = 30;
    gf_publishSettings();
    bvk::ProcessParam shown;
    shown.slic = fixtureSection();
    // Assigning through the base reference replaces only the ScanPlan part of nrml.
    static_cast<ScanPlan&>(shown.nrml) = fixturePlan();
    shown.upsk = fixtureSkin();

    auto* section = add<SectSliceItemUI>();
    auto* plan = add<PlanSliceItemUI>();
    auto* skin = add<SkinSliceItemUI>();
    showHost();
    section->showSection(shown.slic);
    plan->showPlan(shown.nrml);
    skin->showSkin(shown.upsk, true);

    const struct {
        QWidget* item;
        const char* box;
        const char* typed;
        std::function<void(bvk::ProcessParam&)> expect;
    } edits[] = {
        {section, "spb_outin", "45", [](bvk::ProcessParam& p) { p.slic.outin = 45; }},
        {plan, "spb_fill_angle", "12.5", [](bvk::ProcessParam& p) { p.nrml.fill.angle = 12.5f; }},
        {skin, "spb_length", "1.75", [](bvk::ProcessParam& p) { p.upsk.length = 1.75f; }},
    };
    bvk::ProcessParam expected;
    expected.copyFrom(&shown);
    for (const auto& e : edits) {
        typeInto(child<QAbstractSpinBox>(e.item, e.box), QString::fromLatin1(e.typed));
        e.expect(expected);
    }

    bvk::ProcessParam saved;
    // The saves go into a copy of the shown record, so keys that no item writes keep their shown
    // values and cannot cause a difference.
    saved.copyFrom(&shown);
    ScriptedDialogAnswers answers;
    section->saveSection(saved.slic);
    plan->savePlan(saved.nrml);
    skin->saveSkin(saved.upsk, true);
    EXPECT_TRUE(answers.requests().empty());
    EXPECT_EQ(processText(saved), processText(expected));

    // Shown again, the form saves the same.
    section->showSection(saved.slic);
    plan->showPlan(saved.nrml);
    skin->showSkin(saved.upsk, true);
    bvk::ProcessParam again;
    again.copyFrom(&saved);
    section->saveSection(again.slic);
    plan->savePlan(again.nrml);
    skin->saveSkin(again.upsk, true);
    EXPECT_EQ(processText(again), processText(saved));
    shot(QStringLiteral("slice_items_together"));

    // The fixture's TearDown does not touch this global thickness, so the test resets and
    // republishes it itself.
    SliceSettings::instance().thickness = 0;
    gf_publishSettings();
}
