// The stick, rebar, net, tree and truss views: the shape rule, the derived boxes, the warnings
// and corrections, and what each saves back.

#include "../kit/KitTestApp.h"

#include "params/NettyParam.h"
#include "params/RebarParam.h"
#include "params/TreedParam.h"
#include "params/TrussParam.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/params/NettyParamViewUI.h"
#include "ui/params/RebarParamViewUI.h"
#include "ui/params/StickParamViewUI.h"
#include "ui/params/TreedParamViewUI.h"
#include "ui/params/TrussParamViewUI.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QComboBox>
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

// Finds a child at any depth by type and object name, and reports the name when the lookup fails.
// The tree view nests whole stick and rod views with equal object names, so a lookup there has to
// start from the nested view.
template <class T>
T* childOf(QWidget* view, const char* name)
{
    T* found = view->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QDoubleSpinBox* dbox(QWidget* view, const char* name)
{
    return childOf<QDoubleSpinBox>(view, name);
}

// Shows the set, saves it back and returns the saved copy.
template <class Set>
std::unique_ptr<Set> roundTrip(ParamViewUI_Interface& view, const Set& stored)
{
    view.loadParam(&stored);
    EXPECT_TRUE(view.saveParam());
    auto out = std::make_unique<Set>();
    // The result is copied out of the view's working set, so it keeps the values of this save when
    // the view is loaded or edited again.
    out->copyFrom(view.workingParam());
    return out;
}

// Saves what the view shows now.
template <class Set>
std::unique_ptr<Set> saved(ParamViewUI_Interface& view)
{
    // Unlike roundTrip this loads nothing first, so edits made in the boxes since the last load
    // are what gets saved.
    EXPECT_TRUE(view.saveParam());
    auto out = std::make_unique<Set>();
    out->copyFrom(view.workingParam());
    return out;
}

QStringList textsOf(const ScriptedDialogAnswers& answers)
{
    QStringList out;
    for (const DialogRequest& r : answers.requests())
        out << r.text;
    return out;
}

const char* const kTiltText = "检测到支撑连接倾斜角度太大，建议修改 [ 锥部系数 ] 和 [ 锥部高度|mm ] ";

// Index 0 is the cylinder, 1 the block and 2 the line. Block and line fix the edge count at 4 and
// 2 and lock the box; the cylinder leaves it free from 6 upwards. The cylinder comes last in the
// table because a new view already shows it, and choosing the current index again would signal no
// change.
TEST(StickParamView, ShapeRuleSetsDivisionsAndTheTwoBoxes)
{
    const struct {
        int index;
        bool edgesEnabled;
        int edgesMin;
        int edges;
        bool solid, solidEnabled, adjoin, adjoinEnabled;
    } cases[] = {
        {1, false, 2, 4, true, false, false, false},
        {2, false, 2, 2, false, false, true, true},
        {0, true, 6, 8, false, true, false, false},
    };
    StickParamViewUI view;
    auto* shape = childOf<QComboBox>(&view, "cmb_shape");
    ASSERT_EQ(shape->count(), 3);
    EXPECT_EQ(shape->itemText(2), utf8("线条"));
    auto* edges = childOf<QSpinBox>(&view, "spb_edges");
    auto* solid = childOf<QCheckBox>(&view, "ckb_solid");
    auto* adjoin = childOf<QCheckBox>(&view, "ckb_adjoin");
    // A new view starts as a cylinder.
    EXPECT_EQ(edges->value(), 8);
    EXPECT_EQ(edges->minimum(), 6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        shape->setCurrentIndex(c.index);
        EXPECT_EQ(edges->isEnabled(), c.edgesEnabled);
        // The minimum has to drop to 2 along with the shape, because with the cylinder's minimum
        // of 6 the box would clamp 4 or 2 up to 6.
        EXPECT_EQ(edges->minimum(), c.edgesMin);
        EXPECT_EQ(edges->value(), c.edges);
        EXPECT_EQ(solid->isChecked(), c.solid);
        EXPECT_EQ(solid->isEnabled(), c.solidEnabled);
        EXPECT_EQ(adjoin->isChecked(), c.adjoin);
        EXPECT_EQ(adjoin->isEnabled(), c.adjoinEnabled);
        const auto out = saved<bvk::StickParam>(view);
        EXPECT_EQ(out->rebar.edges, c.edges);
        EXPECT_EQ(out->solid, c.solid);
        EXPECT_EQ(out->adjoin, c.adjoin);
    }
}

// On loading, 4 edges select the block, 2 the line and other counts the cylinder. A count of 5 is
// below the cylinder's minimum, so it is shown and saved as 6, while 12 passes unchanged.
TEST(StickParamView, EdgesChooseTheShapeAndTheSetsBoxesWin)
{
    const struct {
        int edges;
        int index;
        int shown;
    } cases[] = {{4, 1, 4}, {2, 2, 2}, {5, 0, 6}, {12, 0, 12}};
    StickParamViewUI view;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edges);
        bvk::StickParam stored;
        stored.rebar.edges = int16_t(c.edges);
        // Shown after the shape rule ran: the set's own check boxes stand.
        stored.solid = c.edges != 4;
        // The solid value above is the opposite of what the shape rule sets for each shape: false
        // for the block, true for the others. Adjoin differs from the rule for block and cylinder.
        // A rule that ran after the stored values were shown would therefore be noticed.
        stored.adjoin = true;
        view.loadParam(&stored);
        EXPECT_EQ(childOf<QComboBox>(&view, "cmb_shape")->currentIndex(), c.index);
        EXPECT_EQ(childOf<QSpinBox>(&view, "spb_edges")->value(), c.shown);
        EXPECT_EQ(childOf<QCheckBox>(&view, "ckb_solid")->isChecked(), stored.solid);
        EXPECT_TRUE(childOf<QCheckBox>(&view, "ckb_adjoin")->isChecked());
        EXPECT_EQ(saved<bvk::StickParam>(view)->rebar.edges, c.shown);
    }
}

// Changing the spacing makes it the maximum of size and minimum spacing. A value above the new
// maximum drops to half the spacing instead of being clamped to it, and a value within the range
// stays.
TEST(StickParamView, LowerSpacingPullsSizeAndMinimumSpacingDown)
{
    StickParamViewUI view;
    bvk::StickParam stored;
    stored.space = 3.f;
    stored.rebar.size = 1.5f;
    stored.mdist = 0.8f;
    view.loadParam(&stored);
    // Showing does not run the spacing rule.
    EXPECT_DOUBLE_EQ(dbox(&view, "spb_size")->maximum(), 99.99);
    dbox(&view, "spb_space")->setValue(1.0);
    // The size 1.5 exceeds the new spacing 1.0 and becomes 0.5, while the minimum spacing 0.8
    // still fits and is kept.
    EXPECT_DOUBLE_EQ(dbox(&view, "spb_size")->value(), 0.5);
    EXPECT_DOUBLE_EQ(dbox(&view, "spb_size")->maximum(), 1.0);
    EXPECT_DOUBLE_EQ(dbox(&view, "spb_mdist")->value(), 0.8);
    EXPECT_DOUBLE_EQ(dbox(&view, "spb_mdist")->maximum(), 1.0);
    dbox(&view, "spb_space")->setValue(0.6);
    // Now 0.8 exceeds the spacing 0.6, so the minimum spacing becomes half of it, 0.3.
    EXPECT_DOUBLE_EQ(dbox(&view, "spb_mdist")->value(), 0.3);
    // The maxima outlive a later show.
    view.loadParam(&stored);
    // The stored size is 1.5, but the maximum of 0.6 left by the last spacing edit clamps it. The
    // loaded spacing of 3 does not widen the range, since loading does not run the rule.
    EXPECT_DOUBLE_EQ(dbox(&view, "spb_size")->value(), 0.6);
    EXPECT_DOUBLE_EQ(dbox(&view, "spb_size")->maximum(), 0.6);
}

TEST(StickParamView, SteepConeIsWarnedAboutAndStoredAsEntered)
{
    const struct {
        float height;
        bool warns;
    } cases[] = {{0.2f, true}, {0.25f, true}, {0.3f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        StickParamViewUI view;
        bvk::StickParam stored;
        stored.rebar.size = 1.f;
        stored.rebar.cone = 0.5f;
        stored.rebar.height = c.height;
        ScriptedDialogAnswers answers;
        const auto out = roundTrip(view, stored);
        ASSERT_EQ(answers.requests().size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_EQ(answers.requests()[0].ask, DialogAsk::Message);
            EXPECT_EQ(answers.requests()[0].text, utf8(kTiltText));
            EXPECT_EQ(answers.requests()[0].type, 1);
            EXPECT_EQ(answers.requests()[0].seconds, 0);
        }
        // The warning is only a message: size, cone and height must be saved exactly as they were
        // loaded.
        EXPECT_FLOAT_EQ(out->rebar.size, 1.f);
        EXPECT_FLOAT_EQ(out->rebar.cone, 0.5f);
        EXPECT_FLOAT_EQ(out->rebar.height, c.height);
    }
}

// The offset is in thousandths of a millimetre, the two spacings in millimetres. With 100, that is
// 0.1 mm, a minimum spacing of 0.2 triggers the question and 0.1 does not, because equal is
// enough. The correction goes to the pivot spacing, 1.5 mm or 1500, not to the minimum spacing it
// was compared with. Offsets of 0 and 50 are kept without a question.
TEST(StickParamView, SmallOffsetReinforcementIsRaisedToTheSpacingWhateverTheAnswer)
{
    const struct {
        int egoffs;
        float mdist;
        bool asks;
        int stored;
    } cases[] = {
        {50, 0.2f, false, 50},
        {100, 0.2f, true, 1500},
        {100, 0.1f, false, 100},
        {0, 0.6f, false, 0},
    };
    for (const auto& c : cases) {
        // Each case runs with both answers against one expected value, which pins down that the
        // reply has no influence on the correction.
        for (bool yes : {false, true}) {
            SCOPED_TRACE(std::to_string(c.egoffs) + (yes ? " yes" : " no"));
            StickParamViewUI view;
            bvk::StickParam stored;
            stored.egoffs = c.egoffs;
            stored.mdist = c.mdist;
            stored.space = 1.5f;
            ScriptedDialogAnswers answers;
            answers.reply(yes);
            const auto out = roundTrip(view, stored);
            ASSERT_EQ(answers.requests().size(), c.asks ? 1u : 0u);
            if (c.asks) {
                const DialogRequest& r = answers.requests()[0];
                EXPECT_EQ(r.ask, DialogAsk::Confirm);
                EXPECT_EQ(r.text, utf8(" [ 偏移强化|mm ] 不能小于 [ 最小间距|mm ] , 已自动设置为推荐值"));
                EXPECT_EQ(r.type, 1);
                EXPECT_EQ(r.buttons, 0);
                EXPECT_EQ(r.seconds, 0);
            }
            EXPECT_EQ(out->egoffs, c.stored);
            // Shown again in millimetres.
            view.loadParam(out.get());
            // The box shows millimetres, so a stored 1500 has to appear as 1.5.
            EXPECT_DOUBLE_EQ(dbox(&view, "spb_egoffs")->value(), c.stored / 1000.0);
        }
    }
}

TEST(StickParamView, CaptionsUnitsAndTheCrossShape)
{
    StickParamViewUI view;
    EXPECT_EQ(childOf<QLabel>(&view, "lbl_angle")->text(), utf8("角度|°"));
    EXPECT_EQ(childOf<QLabel>(&view, "lbl_area")->text(), utf8("最小面积|mm²"));
    EXPECT_EQ(childOf<QLabel>(&view, "lbl_mm")->text(), utf8("渗透深度|mm"));
    EXPECT_EQ(view.spaceLabelText(), utf8("支点间距|mm"));
    EXPECT_EQ(dbox(&view, "spb_angle")->maximum(), 89.9);

    // The cross reuses the third entry of the shape list, the one that otherwise reads as the
    // line, and takes the rows for solid, adjoin and offset reinforcement out of the view.
    view.useCrossShape();
    auto* shape = childOf<QComboBox>(&view, "cmb_shape");
    EXPECT_EQ(shape->itemText(2), utf8("十字"));
    // These checks use isHidden because the view itself is never shown: isVisible would be false
    // for every child and prove nothing.
    for (const char* name : {"ckb_solid", "ckb_adjoin", "lbl_egoffs", "spb_egoffs"})
        EXPECT_TRUE(childOf<QWidget>(&view, name)->isHidden()) << name;
    EXPECT_FALSE(shape->isHidden());
}

TEST(SupportViews, LanguageChangeRetranslatesAndKeepsTheShapeLists)
{
    StickParamViewUI stick;
    QEvent change(QEvent::LanguageChange);
    // Sending the event directly makes the view retranslate without installing a translator. The
    // angle caption then differs from the one a new view carries, which shows that the
    // retranslation really ran.
    QCoreApplication::sendEvent(&stick, &change);
    EXPECT_EQ(childOf<QLabel>(&stick, "lbl_angle")->text(), utf8("临界角度|°"));
    EXPECT_EQ(childOf<QLabel>(&stick, "lbl_size")->text(), utf8("主体尺寸|mm"));
    // Still three entries: refilling the texts must not append to the list or drop items from it.
    EXPECT_EQ(childOf<QComboBox>(&stick, "cmb_shape")->count(), 3);

    RebarParamViewUI rebar;
    // A rod with two edges adds a third shape entry on loading. Both this entry and its selection
    // have to survive the retranslation.
    bvk::RebarParam line;
    line.rebar.edges = 2;
    rebar.loadParam(&line);
    QCoreApplication::sendEvent(&rebar, &change);
    auto* shape = childOf<QComboBox>(&rebar, "cmb_shape");
    EXPECT_EQ(shape->count(), 3);
    EXPECT_EQ(shape->currentIndex(), 2);

    TrussParamViewUI truss;
    QCoreApplication::sendEvent(&truss, &change);
    EXPECT_EQ(childOf<QLabel>(&truss, "lbl_min_length")->text(), utf8("支撑最小长度|mm"));
    EXPECT_EQ(childOf<QLabel>(&truss, "label_4")->text(), utf8("桁架连接"));
}

// A rod offers only cylinder and block and keeps just the rows for shape, edges, size, cone,
// height and extension. A rod with 4 edges loads as the block and raises the tilt warning once,
// with its values saved unchanged.
TEST(RebarParamView, TwoShapesAndOnlyTheRodRows)
{
    RebarParamViewUI view;
    auto* shape = childOf<QComboBox>(&view, "cmb_shape");
    EXPECT_EQ(shape->count(), 2);
    for (const char* name : {"lbl_angle", "spb_angle", "spb_space", "spb_area", "spb_mdist", "spb_hitz", "ckb_solid",
                             "ckb_adjoin", "spb_egoffs", "lbl_outin", "spb_outin"})
        EXPECT_TRUE(childOf<QWidget>(&view, name)->isHidden()) << name;
    for (const char* name : {"cmb_shape", "spb_edges", "spb_size", "spb_cone", "spb_height", "spb_extend"})
        EXPECT_FALSE(childOf<QWidget>(&view, name)->isHidden()) << name;

    bvk::RebarParam stored;
    stored.rebar.edges = 4;
    stored.rebar.size = 2.f;
    stored.rebar.cone = 0.8f;
    stored.rebar.height = 0.1f;
    stored.rebar.extend = 0.125f;
    ScriptedDialogAnswers answers;
    const auto out = roundTrip(view, stored);
    EXPECT_EQ(shape->currentIndex(), 1);
    EXPECT_EQ(out->rebar.edges, 4);
    EXPECT_FLOAT_EQ(out->rebar.size, 2.f);
    EXPECT_FLOAT_EQ(out->rebar.cone, 0.8f);
    EXPECT_FLOAT_EQ(out->rebar.extend, 0.125f);
    // (1 - 0.8) x 2 x 0.5 + 0.001 > 0.1
    EXPECT_EQ(textsOf(answers), QStringList{utf8(kTiltText)});
}

// The list normally has two entries. Loading a rod with 2 edges adds the line as a third, so that
// the stored shape can be shown and saved without being turned into another one.
TEST(RebarParamView, LineRodKeepsItsShapeUntilAnotherIsChosen)
{
    RebarParamViewUI view;
    auto* shape = childOf<QComboBox>(&view, "cmb_shape");
    bvk::RebarParam line;
    line.rebar.edges = 2;
    auto out = roundTrip(view, line);
    EXPECT_EQ(shape->count(), 3);
    EXPECT_EQ(shape->currentIndex(), 2);
    EXPECT_EQ(shape->itemText(2), utf8("线条"));
    EXPECT_EQ(out->rebar.edges, 2);

    shape->setCurrentIndex(0);
    // Choosing the cylinder replaces the line's 2 edges with the cylinder's starting count of 8.
    EXPECT_EQ(saved<bvk::RebarParam>(view)->rebar.edges, 8);

    // Another family's line rod after a cylinder, then a block rod: the third item comes and goes.
    out = roundTrip(view, line);
    EXPECT_EQ(out->rebar.edges, 2);
    bvk::RebarParam block;
    block.rebar.edges = 4;
    view.loadParam(&block);
    EXPECT_EQ(shape->count(), 2);
    EXPECT_EQ(shape->currentIndex(), 1);
    bvk::RebarParam cylinder;
    cylinder.rebar.edges = 10;
    // Going straight from the line to a cylinder checks that nothing of the line is left: the
    // third entry disappears, the edges box is unlocked again, and the stored 10 wins over the 8
    // that the shape rule would set.
    view.loadParam(&line);
    out = roundTrip(view, cylinder);
    EXPECT_EQ(shape->count(), 2);
    EXPECT_EQ(out->rebar.edges, 10);
    EXPECT_TRUE(childOf<QSpinBox>(&view, "spb_edges")->isEnabled());
}

// With a spacing of 2 mm the limit is 3 x 2 = 6 mm. A block of 5 mm is raised to 4.5 x 2 = 9 mm,
// stored as 9000, whatever the answer; exactly 6 mm passes. A size of 0 is accepted without a
// question, and 0.04 mm is saved as 0.
TEST(NettyParamView, SmallBlocksAreRaisedToFourAndAHalfSpacings)
{
    const struct {
        double block;
        bool asks;
        int stored;
    } cases[] = {{5.0, true, 9000}, {6.0, false, 6000}, {0.0, false, 0}, {0.04, false, 0}, {12.3, false, 12300}};
    for (const auto& c : cases) {
        for (bool yes : {false, true}) {
            SCOPED_TRACE(std::to_string(c.block) + (yes ? " yes" : " no"));
            NettyParamViewUI view;
            bvk::NettyParam stored;
            stored.resetDefaults();
            stored.space = 2.f;
            // With the default size of 0.4 the tilt formula gives at most 0.4 x 0.5 + 0.001 =
            // 0.201, so a height of 1 mm cannot add a warning to the counted requests.
            stored.rebar.height = 1.f;
            // Adding 0.5 before the truncating cast rounds to the nearest whole number, so a
            // product that falls just short of 12300 in floating point does not become 12299.
            stored.grid.blok_size = int(c.block * 1000 + 0.5);
            stored.grid.blok_gap = 100;
            ScriptedDialogAnswers answers;
            answers.reply(yes);
            const auto out = roundTrip(view, stored);
            ASSERT_EQ(answers.requests().size(), c.asks ? 1u : 0u);
            if (c.asks) {
                EXPECT_EQ(answers.requests()[0].ask, DialogAsk::Confirm);
                EXPECT_EQ(answers.requests()[0].text,
                          utf8(" [ 分块尺寸|mm ] 必须是 [ 支点间距|mm ] 的 3 倍以上, 已自动设置为推荐值"));
            }
            EXPECT_EQ(out->grid.blok_size, c.stored);
            // The gap must come through unchanged even when the block size next to it is
            // corrected.
            EXPECT_EQ(out->grid.blok_gap, 100);
        }
    }
}

// The net has no visible shape choice, so the stored edge count has to pass through the hidden
// boxes untouched. The counts 2, 4 and 16 cover all three shapes that the hidden list can select.
TEST(NettyParamView, ShapeRowsHiddenAndEdgesKeptAsShown)
{
    NettyParamViewUI view;
    for (const char* name : {"lbl_shape", "cmb_shape", "lbl_edges", "spb_edges", "ckb_solid", "ckb_adjoin",
                             "spb_egoffs"})
        EXPECT_TRUE(childOf<QWidget>(&view, name)->isHidden()) << name;
    for (const char* name : {"spb_size", "spb_angle", "spb_space", "spb_hitz", "spb_outin"})
        EXPECT_FALSE(childOf<QWidget>(&view, name)->isHidden()) << name;
    EXPECT_EQ(childOf<QLabel>(&view, "lbl_pivot")->text(), utf8("零件支点"));
    EXPECT_EQ(childOf<QLabel>(&view, "lbl_thick")->text(), utf8("支撑厚度|mm"));
    EXPECT_EQ(childOf<QLabel>(&view, "lbl_deg")->text(), utf8("旋转角度|°"));
    EXPECT_EQ(view.sizeHint().width(), 500);

    for (int edges : {2, 4, 16}) {
        SCOPED_TRACE(edges);
        bvk::NettyParam stored;
        stored.resetDefaults();
        stored.rebar.edges = int16_t(edges);
        stored.rot_angle = 30.f;
        stored.grid.offset = 0.015f;
        stored.grid.link_eg = true;
        ScriptedDialogAnswers answers;
        const auto out = roundTrip(view, stored);
        EXPECT_EQ(out->rebar.edges, edges);
        EXPECT_FLOAT_EQ(out->rot_angle, 30.f);
        EXPECT_FLOAT_EQ(out->grid.offset, 0.015f);
        EXPECT_TRUE(out->grid.link_eg);
        // Spacing and size were not set above; they are the values from resetDefaults and must
        // come back as they were.
        EXPECT_FLOAT_EQ(out->space, 2.f);
        EXPECT_FLOAT_EQ(out->rebar.size, 0.4f);
    }
}

// Editing the node spacing resets both lengths and their ranges. A spacing of 2 gives a length of
// 4 within 2 to 10, and a maximum length of 14 that is also its lower bound, so the maximum stays
// above the largest allowed length.
TEST(TreedParamView, NodeSpacingSetsTheLengthRanges)
{
    TreedParamViewUI view;
    dbox(&view, "spb_node_space")->setValue(2.0);
    auto* length = dbox(&view, "spb_node_length");
    auto* limit = dbox(&view, "spb_node_limit");
    EXPECT_DOUBLE_EQ(length->value(), 4.0);
    EXPECT_DOUBLE_EQ(length->minimum(), 2.0);
    EXPECT_DOUBLE_EQ(length->maximum(), 10.0);
    EXPECT_DOUBLE_EQ(limit->value(), 14.0);
    EXPECT_DOUBLE_EQ(limit->minimum(), 14.0);
    EXPECT_DOUBLE_EQ(limit->maximum(), 100.0);

    // A set whose spacing differs shows its length clamped to five spacings, and saves that.
    bvk::TreedParam stored;
    // Five spacings are 5 x 3 = 15, so the stored length of 20 is cut to 15 both in the box and in
    // the saved set. The maximum length of 60 lies within its range and is kept.
    stored.ramus.space = 3.f;
    stored.ramus.length = 20.f;
    stored.ramus.limit = 60.f;
    ScriptedDialogAnswers answers;
    const auto out = roundTrip(view, stored);
    EXPECT_DOUBLE_EQ(length->value(), 15.0);
    EXPECT_FLOAT_EQ(out->ramus.length, 15.f);
    EXPECT_FLOAT_EQ(out->ramus.limit, 60.f);
    EXPECT_FLOAT_EQ(out->ramus.space, 3.f);
}

TEST(TreedParamView, StumpOnThePlateAndTheCrossTrunk)
{
    TreedParamViewUI view;
    EXPECT_EQ(childOf<QLabel>(&view, "lbl_thick")->text(), utf8("切片层厚|mm"));
    EXPECT_EQ(childOf<QLabel>(&view, "lbl_basic")->text(), utf8("基本设置"));
    EXPECT_EQ(view.sizeHint().width(), 980);
    // The tree view is built from a complete stick view for the trunk and a rod view for the
    // stump, each with rows hidden that do not apply there.
    auto* stick = childOf<StickParamViewUI>(&view, "wgt_stick");
    auto* rebar = childOf<RebarParamViewUI>(&view, "wgt_rebar");
    for (const char* name : {"lbl_height", "spb_height", "lbl_mm", "spb_extend", "spb_outin", "spb_space"})
        EXPECT_TRUE(childOf<QWidget>(rebar, name)->isHidden()) << name;
    for (const char* name : {"ckb_solid", "ckb_adjoin", "spb_egoffs"})
        EXPECT_TRUE(childOf<QWidget>(stick, name)->isHidden()) << name;

    bvk::TreedParam stored;
    stored.stump.znum = 0;
    stored.stump.rod.edges = 4;
    stored.stump.rod.size = 3.f;
    stored.stump.rod.height = 5.f;
    stored.rebar.edges = 8;
    ScriptedDialogAnswers answers;
    view.loadParam(&stored);
    auto* zero = childOf<QCheckBox>(&view, "ckb_stump_zero");
    auto* znum = childOf<QSpinBox>(&view, "spb_stump_znum");
    EXPECT_TRUE(zero->isChecked());
    EXPECT_FALSE(znum->isEnabled());
    // The number box cannot show the stored 0 and stands at 1 while locked. The checked box
    // decides what is saved, so the count still comes back as 0.
    EXPECT_EQ(znum->value(), 1);
    EXPECT_EQ(saved<bvk::TreedParam>(view)->stump.znum, 0);

    zero->setChecked(false);
    EXPECT_TRUE(znum->isEnabled());
    znum->setValue(4);
    // The lookup starts from the trunk's view because the stump's view has a cmb_shape of its own.
    auto* trunk = childOf<QComboBox>(stick, "cmb_shape");
    EXPECT_EQ(trunk->itemText(2), utf8("十字"));
    trunk->setCurrentIndex(2);
    const auto out = saved<bvk::TreedParam>(view);
    EXPECT_EQ(out->stump.znum, 4);
    // The cross is saved as 2 edges with adjoin set, the same values the line has in a plain stick
    // set.
    EXPECT_EQ(out->rebar.edges, 2);
    EXPECT_TRUE(out->adjoin);
    // The trunk's shape change must not reach the stump's rod, which keeps its own 4 edges and
    // sizes.
    EXPECT_EQ(out->stump.rod.edges, 4);
    EXPECT_FLOAT_EQ(out->stump.rod.size, 3.f);
    EXPECT_FLOAT_EQ(out->stump.rod.height, 5.f);
    // No tilt warning is due for the stump: with size 3 the formula gives at most 1.501, well
    // below the height of 5.
    EXPECT_TRUE(answers.requests().empty());
}

// Trunk and stump rod are checked separately. Both get size 1, cone 0.5 and height 0.2, and since
// 0.251 is greater than 0.2 each raises its own message, so the same text is expected twice.
TEST(TreedParamView, TrunkThenStumpTiltWarnings)
{
    TreedParamViewUI view;
    bvk::TreedParam stored;
    stored.rebar.size = 1.f;
    stored.rebar.cone = 0.5f;
    stored.rebar.height = 0.2f;
    stored.stump.rod = stored.rebar;
    ScriptedDialogAnswers answers;
    const auto out = roundTrip(view, stored);
    EXPECT_EQ(textsOf(answers), (QStringList{utf8(kTiltText), utf8(kTiltText)}));
    EXPECT_FLOAT_EQ(out->stump.rod.height, 0.2f);
}

// Expected value and enabled state of the three connection boxes. They are compared together
// because one change of thickness switches all of them.
struct TrussState {
    double link;
    bool linkEnabled;
    int limit;
    bool limitEnabled;
    bool disper, disperEnabled;
};

// Failures are reported at the lines of this helper, so callers put a SCOPED_TRACE around the call
// to tell the steps apart.
void expectTruss(QWidget* view, const TrussState& s)
{
    auto* link = dbox(view, "spb_link_thick");
    auto* limit = childOf<QSpinBox>(view, "spb_link_limit");
    auto* disper = childOf<QCheckBox>(view, "ckb_link_disper");
    EXPECT_DOUBLE_EQ(link->value(), s.link);
    EXPECT_EQ(link->isEnabled(), s.linkEnabled);
    EXPECT_EQ(limit->value(), s.limit);
    EXPECT_EQ(limit->isEnabled(), s.limitEnabled);
    EXPECT_EQ(disper->isChecked(), s.disper);
    EXPECT_EQ(disper->isEnabled(), s.disperEnabled);
}

// Without rib thickness the connection thickness is 0 and locked, while the limit stands at 9 and
// the disper box is checked, both open for editing. With ribs the connection takes their
// thickness, the limit becomes 100, the disper box is cleared, and those two are locked.
TEST(TrussParamView, ConnectionThicknessFollowsTheRibs)
{
    TrussParamViewUI view;
    {
        SCOPED_TRACE("new");
        expectTruss(&view, {0.0, false, 9, true, true, true});
    }
    auto* rib = dbox(&view, "spb_leaf_thick");
    auto* link = dbox(&view, "spb_link_thick");
    rib->setValue(0.8);
    {
        SCOPED_TRACE("rib 0.8");
        expectTruss(&view, {0.8, true, 100, false, false, false});
        EXPECT_DOUBLE_EQ(link->maximum(), 0.8);
    }
    rib->setValue(0.0);
    {
        SCOPED_TRACE("rib 0");
        expectTruss(&view, {0.0, false, 9, true, true, true});
    }
    rib->setValue(0.8);
    // Setting 0 first makes the next step a change from no connection to the thinnest one. Even
    // 0.01 must switch the limit to 100 and lock it.
    link->setValue(0.0);
    link->setValue(0.01);
    {
        SCOPED_TRACE("link 0.01");
        expectTruss(&view, {0.01, true, 100, false, false, false});
    }
    link->setValue(0.8);
    rib->setValue(2.0);
    {
        SCOPED_TRACE("rib 2.0");
        // A connection that already has a thickness is not pulled up to thicker ribs. Only its
        // maximum grows, from 0.8 to 2.0.
        EXPECT_DOUBLE_EQ(link->value(), 0.8);
        EXPECT_DOUBLE_EQ(link->maximum(), 2.0);
    }
}

// Stored values win over the rule that runs on edits. With a connection thickness of 0.5 that rule
// would set the limit to 100 and clear the disper box, but the stored 20 and true are shown and
// saved; only the locking follows the rule.
TEST(TrussParamView, StoredValuesShownAsStoredAndSavedBack)
{
    TrussParamViewUI view;
    EXPECT_EQ(childOf<QLabel>(&view, "lbl_link_thick")->text(), utf8("支撑厚度|mm"));
    EXPECT_EQ(childOf<QLabel>(&view, "lbl_rib_angle")->text(), utf8("肋片角度|°"));
    EXPECT_TRUE(childOf<QWidget>(&view, "cmb_shape")->isHidden());

    bvk::TrussParam stored;
    stored.truss.thick = 1.f;
    stored.link.thick = 0.5f;
    stored.link.limit = 20;
    stored.link.disper = true;
    stored.link.leafs = 0;
    stored.link.range = 7;
    stored.truss.reduce = 3;
    stored.truss.holes = true;
    stored.rot_angle = 12.5f;
    stored.rebar.edges = 2;
    ScriptedDialogAnswers answers;
    view.loadParam(&stored);
    expectTruss(&view, {0.5, true, 20, false, true, false});
    // The rib thickness of the loaded set, 1.0, becomes the upper bound of the connection
    // thickness.
    EXPECT_DOUBLE_EQ(dbox(&view, "spb_link_thick")->maximum(), 1.0);
    // The box for leafs runs from 1 to 4. A stored 0 is therefore shown and saved as 1, and the 9
    // loaded at the end is shown as 4.
    EXPECT_EQ(childOf<QSpinBox>(&view, "spb_link_leafs")->value(), 1);
    const auto out = saved<bvk::TrussParam>(view);
    EXPECT_FLOAT_EQ(out->link.thick, 0.5f);
    EXPECT_EQ(out->link.limit, 20);
    EXPECT_TRUE(out->link.disper);
    EXPECT_EQ(out->link.leafs, 1);
    EXPECT_EQ(out->link.range, 7);
    EXPECT_EQ(out->truss.reduce, 3);
    EXPECT_TRUE(out->truss.holes);
    EXPECT_FLOAT_EQ(out->rot_angle, 12.5f);
    // The shape list is hidden here, so the stored 2 edges must pass through unchanged.
    EXPECT_EQ(out->rebar.edges, 2);

    stored.link.leafs = 9;
    view.loadParam(&stored);
    EXPECT_EQ(childOf<QSpinBox>(&view, "spb_link_leafs")->value(), 4);
}

} // namespace
