// The five support views in the parameter dialog on a temporary library: a set is added, edited
// by keystrokes, saved and shown again after reopening; the stored row read with sqlite3 differs
// from the added one exactly in the edited and the derived keys.

#include "ParamDialogHarness.h"

#include <QComboBox>

#include <map>
#include <set>
#include <sstream>

using namespace params_test;

namespace {

// Steps shared by the support page tests. A test calls addSet, edits boxes through enter, saves,
// compares the stored rows, then calls reopenOn and reads the boxes again. The row returned by
// addSet is the baseline for changedKeys, so it has to be taken before the first edit.
class SupportDialogTest : public ParamDialogTest {
protected:
    // Adds "S1" on the type's page and returns the added row.
    std::string addSet(int type)
    {
        showType(type);
        add(QStringLiteral("S1"));
        EXPECT_TRUE(editing());
        return row(type);
    }
    // The lookup key is the lower-case "s1", although the set is entered as "S1".
    std::string row(int type) const { return config(gf_paramTableName(type), "s1"); }
    // Saves; the messages and questions of the save, the result message last.
    QStringList save(ScriptedDialogAnswers& answers)
    {
        click("btn_save");
        // The success message is checked and taken off here, so callers compare only the warnings
        // and questions raised before it. An empty result therefore means the save went through
        // without remark. Replies must be queued in answers before this call, since the click runs
        // the whole save.
        QStringList texts = textsOf(answers);
        EXPECT_FALSE(texts.isEmpty());
        if (!texts.isEmpty())
            EXPECT_EQ(texts.takeLast(), utf8("参数 [ S1 ] 保存成功"));
        return texts;
    }
    // Types into the box and finishes the entry with Enter.
    static void enter(QAbstractSpinBox* box, const char* text)
    {
        typeInto(box, QString::fromUtf8(text));
        QTest::keyClick(box, Qt::Key_Return);
    }
    // Reopening drops the edited widgets' state, so the values read afterwards come from the
    // library. The page must come up with the set selected but not in editing mode.
    void reopenOn(int type)
    {
        reopen();
        showType(type);
        EXPECT_EQ(list()->currentText(), QStringLiteral("S1"));
        EXPECT_FALSE(editing());
    }
    template <class T>
    T* in(QWidget* view, const char* name) const
    {
        // The search goes through nested children as well. Where two nested views use the same
        // object name, pass the nested view instead of the page, as the tree test does for
        // cmb_shape.
        T* found = view->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QDoubleSpinBox* dbox(QWidget* view, const char* name) const { return in<QDoubleSpinBox>(view, name); }
};

using Keys = std::set<std::string>;

TEST_F(SupportDialogTest, StickSetEditedSavedAndShownAgain)
{
    const std::string added = addSet(StickSuprt);
    // Block to cylinder, pivot spacing 0.8 pulls the body size to 0.4, a too small offset
    // reinforcement is raised to the spacing after the question.
    QTest::keyClick(in<QComboBox>(m_stick, "cmb_shape"), Qt::Key_Up);
    enter(dbox(m_stick, "spb_space"), "0.8");
    enter(dbox(m_stick, "spb_egoffs"), "0.1");
    enter(dbox(m_stick, "spb_hitz"), "3.5");
    ScriptedDialogAnswers answers;
    // The question is answered with no, yet the offset is expected to be corrected all the same.
    answers.reply(false);
    EXPECT_EQ(save(answers),
              QStringList{utf8(" [ 偏移强化|mm ] 不能小于 [ 最小间距|mm ] , 已自动设置为推荐值")});
    const std::string stored = row(StickSuprt);
    std::printf("stick added:\n%s\nstick saved:\n%s", added.c_str(), stored.c_str());
    // Two of these keys were never typed: edges follows from the shape choice and size from the
    // spacing.
    EXPECT_EQ(changedKeys(added, stored), (Keys{"edges", "size", "space", "egoffs", "hitz"}));
    const auto kv = keyValues(stored);
    EXPECT_EQ(kv.at("edges"), "8");
    // The offset is stored in thousandths of a millimetre: the corrected 0.8 mm becomes 800.
    EXPECT_EQ(kv.at("egoffs"), "800");

    reopenOn(StickSuprt);
    EXPECT_EQ(in<QComboBox>(m_stick, "cmb_shape")->currentIndex(), 0);
    EXPECT_EQ(in<QSpinBox>(m_stick, "spb_edges")->value(), 8);
    EXPECT_DOUBLE_EQ(dbox(m_stick, "spb_size")->value(), 0.4);
    EXPECT_DOUBLE_EQ(dbox(m_stick, "spb_space")->value(), 0.8);
    EXPECT_DOUBLE_EQ(dbox(m_stick, "spb_egoffs")->value(), 0.8);
    EXPECT_DOUBLE_EQ(dbox(m_stick, "spb_hitz")->value(), 3.5);
    shot(QStringLiteral("stick_page"));
}

TEST_F(SupportDialogTest, RebarSetEditedSavedAndShownAgain)
{
    const std::string added = addSet(ExtraRebar);
    EXPECT_EQ(in<QComboBox>(m_rebar, "cmb_shape")->count(), 2);
    // A new rod starts as a block, the second entry, so one step up reaches the cylinder and
    // changes edges to 8.
    QTest::keyClick(in<QComboBox>(m_rebar, "cmb_shape"), Qt::Key_Up);
    enter(dbox(m_rebar, "spb_size"), "2");
    enter(dbox(m_rebar, "spb_extend"), "0.125");
    ScriptedDialogAnswers answers;
    EXPECT_TRUE(save(answers).isEmpty());
    const std::string stored = row(ExtraRebar);
    // The row is printed on failure because the set of changed keys alone does not show the
    // values.
    EXPECT_EQ(changedKeys(added, stored), (Keys{"edges", "size", "extend"})) << stored;

    reopenOn(ExtraRebar);
    EXPECT_EQ(in<QComboBox>(m_rebar, "cmb_shape")->currentIndex(), 0);
    EXPECT_EQ(in<QSpinBox>(m_rebar, "spb_edges")->value(), 8);
    EXPECT_DOUBLE_EQ(dbox(m_rebar, "spb_size")->value(), 2.0);
    EXPECT_DOUBLE_EQ(dbox(m_rebar, "spb_extend")->value(), 0.125);
    EXPECT_FALSE(in<QWidget>(m_rebar, "spb_outin")->isVisible());
    shot(QStringLiteral("rebar_page"));
}

TEST_F(SupportDialogTest, NetSetEditedSavedAndShownAgain)
{
    const std::string added = addSet(GridSuprt);
    EXPECT_FALSE(in<QWidget>(m_net, "cmb_shape")->isVisible());
    // Pivot spacing 2.0 by default: a 5 mm block is raised to 9 mm after the question.
    enter(dbox(m_net, "spb_blok_size"), "5");
    enter(dbox(m_net, "spb_blok_gap"), "0.1");
    enter(dbox(m_net, "spb_rot_angle"), "30");
    enter(dbox(m_net, "spb_cone"), "0.8");
    ScriptedDialogAnswers answers;
    answers.reply(true);
    EXPECT_EQ(save(answers),
              QStringList{utf8(" [ 分块尺寸|mm ] 必须是 [ 支点间距|mm ] 的 3 倍以上, 已自动设置为推荐值")});
    const std::string stored = row(GridSuprt);
    EXPECT_EQ(changedKeys(added, stored), (Keys{"grid_blok_size", "grid_blok_gap", "rot_angle", "cone"})) << stored;
    const auto kv = keyValues(stored);
    // Block size and gap are stored in thousandths of a millimetre: 9 mm gives 9000 and 0.1 mm
    // gives 100.
    EXPECT_EQ(kv.at("grid_blok_size"), "9000");
    EXPECT_EQ(kv.at("grid_blok_gap"), "100");

    reopenOn(GridSuprt);
    EXPECT_DOUBLE_EQ(dbox(m_net, "spb_blok_size")->value(), 9.0);
    EXPECT_DOUBLE_EQ(dbox(m_net, "spb_blok_gap")->value(), 0.1);
    EXPECT_DOUBLE_EQ(dbox(m_net, "spb_rot_angle")->value(), 30.0);
    EXPECT_DOUBLE_EQ(dbox(m_net, "spb_cone")->value(), 0.8);
    shot(QStringLiteral("net_page"));
}

TEST_F(SupportDialogTest, TreeSetEditedSavedAndShownAgain)
{
    const std::string added = addSet(TreeSuprt);
    auto* zero = in<QCheckBox>(m_tree, "ckb_stump_zero");
    auto* znum = in<QSpinBox>(m_tree, "spb_stump_znum");
    EXPECT_TRUE(zero->isChecked());
    EXPECT_FALSE(znum->isEnabled());
    // The click is aimed near the left edge at half height, where the indicator sits. The default
    // position is the middle of the widget, which can lie right of the box and its text when the
    // widget is wide, and would then toggle nothing.
    QTest::mouseClick(zero, Qt::LeftButton, {}, QPoint(8, zero->height() / 2));
    EXPECT_TRUE(znum->isEnabled());
    enter(znum, "3");
    // Node spacing 2: initial length 4 and maximum length 14 follow.
    enter(dbox(m_tree, "spb_node_space"), "2");
    // The page holds more than one cmb_shape, so the trunk's is looked up inside wgt_stick.
    auto* trunk = in<QComboBox>(in<QWidget>(m_tree, "wgt_stick"), "cmb_shape");
    // One step down from the block reaches the third entry, the cross. It is stored as two edges
    // with adjoin set, which is why both keys appear among the changes below.
    QTest::keyClick(trunk, Qt::Key_Down);
    EXPECT_EQ(trunk->currentText(), utf8("十字"));
    ScriptedDialogAnswers answers;
    EXPECT_TRUE(save(answers).isEmpty());
    const std::string stored = row(TreeSuprt);
    EXPECT_EQ(changedKeys(added, stored),
              (Keys{"stump_znum", "ramus_space", "ramus_length", "ramus_limit", "edges", "adjoin"}))
        << stored;
    const auto kv = keyValues(stored);
    EXPECT_EQ(kv.at("stump_znum"), "3");
    EXPECT_EQ(kv.at("ramus_length"), "4");
    EXPECT_EQ(kv.at("ramus_limit"), "14");
    EXPECT_EQ(kv.at("edges"), "2");

    reopenOn(TreeSuprt);
    // A stored count of 3 must bring the check box back unchecked; the box stands for a count of
    // 0.
    EXPECT_FALSE(in<QCheckBox>(m_tree, "ckb_stump_zero")->isChecked());
    EXPECT_EQ(in<QSpinBox>(m_tree, "spb_stump_znum")->value(), 3);
    EXPECT_DOUBLE_EQ(dbox(m_tree, "spb_node_length")->value(), 4.0);
    EXPECT_DOUBLE_EQ(dbox(m_tree, "spb_node_limit")->value(), 14.0);
    EXPECT_EQ(in<QComboBox>(in<QWidget>(m_tree, "wgt_stick"), "cmb_shape")->currentIndex(), 2);
    shot(QStringLiteral("tree_page"));
}

TEST_F(SupportDialogTest, TrussSetEditedSavedAndShownAgain)
{
    const std::string added = addSet(TrussSuprt);
    auto* link = dbox(m_truss, "spb_link_thick");
    // The connection thickness stays locked while the rib thickness is 0, so the ribs must be
    // entered first.
    EXPECT_FALSE(link->isEnabled());
    enter(dbox(m_truss, "spb_leaf_thick"), "0.8");
    EXPECT_TRUE(link->isEnabled());
    // With a connection thickness above 0 the limit is fixed by the view and locked. That is how
    // link_limit becomes 100 without being typed.
    EXPECT_FALSE(in<QSpinBox>(m_truss, "spb_link_limit")->isEnabled());
    enter(in<QSpinBox>(m_truss, "spb_link_leafs"), "3");
    enter(dbox(m_truss, "spb_rot_angle"), "10");
    ScriptedDialogAnswers answers;
    EXPECT_TRUE(save(answers).isEmpty());
    const std::string stored = row(TrussSuprt);
    EXPECT_EQ(changedKeys(added, stored),
              (Keys{"truss_thick", "link_thick", "link_limit", "link_leafs", "rot_angle"}))
        << stored;
    const auto kv = keyValues(stored);
    EXPECT_EQ(kv.at("link_limit"), "100");
    // Thicknesses are stored in millimetres here, unlike the offset and block sizes of the other
    // sets, which are stored in thousandths.
    EXPECT_EQ(kv.at("link_thick"), "0.8");

    reopenOn(TrussSuprt);
    EXPECT_DOUBLE_EQ(dbox(m_truss, "spb_leaf_thick")->value(), 0.8);
    EXPECT_DOUBLE_EQ(dbox(m_truss, "spb_link_thick")->value(), 0.8);
    EXPECT_EQ(in<QSpinBox>(m_truss, "spb_link_limit")->value(), 100);
    EXPECT_EQ(in<QSpinBox>(m_truss, "spb_link_leafs")->value(), 3);
    EXPECT_DOUBLE_EQ(dbox(m_truss, "spb_rot_angle")->value(), 10.0);
    shot(QStringLiteral("truss_page"));
}

} // namespace
