// The build-platform, masked-light and packing pages of the parameter dialog on a temporary
// library: a set added, edited as the user would, saved, and shown again after reopening; the
// stored row differs from the added one in exactly the edited (and derived) keys.

#include "ParamDialogHarness.h"

#include <QComboBox>
#include <QGroupBox>
#include <QSet>

#include <map>
#include <set>
#include <sstream>

using namespace params_test;

namespace {

// Fixture for the platform, masked-light and packing pages. The row text returned by addSet is the
// baseline that the row read after save is compared with; addSet also leaves the page open for
// typing.
class MachineViewsDialog : public ParamDialogTest {
protected:
    // Adds a set of the type under name; the page is then editable.
    std::string addSet(int type, const char* table, const QString& name)
    {
        // The page is chosen before the add, since the new set belongs to the type being shown.
        showType(type);
        add(name);
        EXPECT_EQ(list()->currentText(), name);
        EXPECT_TRUE(button("btn_save")->isEnabled());
        // Rows are keyed by the lower-case name: M1 is read back as m1. The temporary behind
        // qPrintable lives until the end of this statement, long enough for the call.
        const std::string row = config(table, qPrintable(name.toLower()));
        EXPECT_FALSE(row.empty());
        return row;
    }
    // Expects exactly one text, the success message with the name of the set. Any other message or
    // question during the save makes the list differ and fails the test.
    void save(const QString& name)
    {
        ScriptedDialogAnswers answers;
        click("btn_save");
        EXPECT_EQ(textsOf(answers), QStringList{utf8("参数 [ %1 ] 保存成功").arg(name)});
    }
    // Finds a child by class and object name. A miss is reported with the name and null is
    // returned, because fatal assertions can't be used in a function that returns a value.
    template <class T>
    T* in(QWidget* view, const char* name) const
    {
        T* found = view->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

TEST_F(MachineViewsDialog, PlatformScrewsAndPowderAreSavedAndShownAgain)
{
    const std::string added = addSet(WorkBench, "WorkBench", QStringLiteral("M1"));
    typeInto(in<QDoubleSpinBox>(m_bench, "spb_radius"), QStringLiteral("3"));
    typeInto(in<QDoubleSpinBox>(m_bench, "spb_powder"), QStringLiteral("0.25"));
    typeInto(in<QDoubleSpinBox>(m_bench, "spb_sizeX"), QStringLiteral("250"));
    typeInto(in<QDoubleSpinBox>(m_bench, "spb_sizeY"), QStringLiteral("200"));
    {
        ScriptedDialogAnswers answers;
        // Accepts the prompt of btn_auto and hands it 5 as the number entered.
        answers.reply(true, 5.0);
        QTest::mouseClick(in<QPushButton>(m_bench, "btn_auto"), Qt::LeftButton);
    }
    save(QStringLiteral("M1"));
    const std::string row = config("WorkBench", "m1");
    std::printf("M1 config:\n%s", row.c_str());
    // The adjustment range's box starts at 0.1, so the stored 0 is saved as 0.1.
    EXPECT_EQ(changedKeys(added, row), (std::set<std::string>{"bolts", "powder", "radius", "scrap", "size"}));
    const auto values = keyValues(row);
    // Four x,y pairs, one for each corner. They fit half the platform less the 5 entered and the
    // radius 3: 250/2 - 5 - 3 = 117 and 200/2 - 5 - 3 = 92.
    EXPECT_EQ(values.at("bolts"), "-117,-92,117,-92,117,92,-117,92");
    EXPECT_EQ(values.at("powder"), "0.25");

    reopen();
    showType(WorkBench);
    EXPECT_EQ(list()->currentText(), QStringLiteral("M1"));
    QComboBox* bolts = in<QComboBox>(m_bench, "cmb_bolts");
    // Eight stored numbers make four entries. The count is asserted first because the next line
    // reads the third one, whose text ends in a space.
    ASSERT_EQ(bolts->count(), 4);
    EXPECT_EQ(bolts->itemText(2), QStringLiteral("117 92 "));
    EXPECT_DOUBLE_EQ(in<QDoubleSpinBox>(m_bench, "spb_powder")->value(), 0.25);
    EXPECT_DOUBLE_EQ(in<QDoubleSpinBox>(m_bench, "spb_dimX")->value(), 250.0);
    shot(QStringLiteral("bench_square"));

    // The round platform of 2 x 1.
    click("btn_edit");
    // Index 1 of the shape box is what the row holds as shape "1".
    in<QComboBox>(m_bench, "cmb_shape")->setCurrentIndex(1);
    typeInto(in<QSpinBox>(m_bench, "spb_numX"), QStringLiteral("2"));
    typeInto(in<QDoubleSpinBox>(m_bench, "spb_sizeX"), QStringLiteral("100"));
    // The two sizes are independent here: after 100 is typed for X, Y still shows the 200 saved
    // before.
    EXPECT_DOUBLE_EQ(in<QDoubleSpinBox>(m_bench, "spb_sizeY")->value(), 200.0);
    shot(QStringLiteral("bench_round"));
    save(QStringLiteral("M1"));
    const auto round = keyValues(config("WorkBench", "m1"));
    EXPECT_EQ(round.at("shape"), "1");
    // Only the X count was typed; the 1 for Y was there already.
    EXPECT_EQ(round.at("num"), "2,1");
}

// Two profiles share one exposure box, and the buttons choose which of them it shows. Switching
// must keep the value just typed for the profile being left and load that of the other.
TEST_F(MachineViewsDialog, MaskedLightProfilesAreSavedBothAndShownAgain)
{
    const std::string added = addSet(DlpGooProj, "DlpGooProj", QStringLiteral("D1"));
    ASSERT_TRUE(in<QGroupBox>(m_dlpgoo, "gpb_tech")->isEnabled());
    QDoubleSpinBox* exposure = in<QDoubleSpinBox>(m_dlpgoo, "spb_exposure_time");
    QPushButton* bottom = in<QPushButton>(m_dlpgoo, "btn_bottom");
    QPushButton* common = in<QPushButton>(m_dlpgoo, "btn_common");
    // The page starts on the bottom profile, so the first value typed belongs to it. The rest of
    // the test relies on this.
    ASSERT_TRUE(bottom->isChecked());
    typeInto(exposure, QStringLiteral("1.5"));
    QTest::mouseClick(common, Qt::LeftButton);
    typeInto(exposure, QStringLiteral("2.25"));
    QTest::mouseClick(bottom, Qt::LeftButton);
    // Going back shows 1.5 again, so the 2.25 typed in between did not overwrite it. The save then
    // happens with the bottom profile on show, and 2.25 must come from what the page kept.
    EXPECT_DOUBLE_EQ(exposure->value(), 1.5);
    QComboBox* grey = in<QComboBox>(m_dlpgoo, "cmb_gray_scale");
    grey->setFocus();
    // A key press changes the choice as a user would and emits activated, which setCurrentIndex
    // does not.
    QTest::keyClick(grey, Qt::Key_Down);
    EXPECT_EQ(grey->currentText(), QStringLiteral("256"));
    save(QStringLiteral("D1"));
    const std::string row = config("DlpGooProj", "d1");
    std::printf("D1 config:\n%s", row.c_str());
    // One choice in the grey box changes two keys, grey_level and grey_scale.
    EXPECT_EQ(changedKeys(added, row), (std::set<std::string>{"bottom_exposure_time", "common_exposure_time",
                                                              "grey_level", "grey_scale"}));
    const auto values = keyValues(row);
    EXPECT_EQ(values.at("bottom_exposure_time"), "1.5");
    EXPECT_EQ(values.at("common_exposure_time"), "2.25");
    EXPECT_EQ(values.at("grey_level"), "256");

    reopen();
    showType(DlpGooProj);
    EXPECT_EQ(list()->currentText(), QStringLiteral("D1"));
    // Looked up again after the reopening, so that no pointer from before it is used.
    exposure = in<QDoubleSpinBox>(m_dlpgoo, "spb_exposure_time");
    EXPECT_DOUBLE_EQ(exposure->value(), 1.5);
    EXPECT_EQ(in<QComboBox>(m_dlpgoo, "cmb_gray_scale")->currentText(), QStringLiteral("256"));
    shot(QStringLiteral("dlpgoo_bottom"));
    // Browsing the read-only set: the normal page, and nothing stored on the way.
    EXPECT_FALSE(in<QGroupBox>(m_dlpgoo, "gpb_tech")->isEnabled());
    QTest::mouseClick(in<QPushButton>(m_dlpgoo, "btn_common"), Qt::LeftButton);
    // The settings group is disabled, but the profile button still has to respond: the box moves
    // from 1.5 to 2.25.
    EXPECT_DOUBLE_EQ(exposure->value(), 2.25);
    shot(QStringLiteral("dlpgoo_common"));
    // The whole row text is compared, so a change to any key would be noticed.
    EXPECT_EQ(config("DlpGooProj", "d1"), row);
}

TEST_F(MachineViewsDialog, FlatPackingOrientationSavesTheStep90)
{
    const std::string added = addSet(PackFlat, "PackFlat", QStringLiteral("F1"));
    QTest::mouseClick(in<QCheckBox>(m_pkflat, "ckb_orient"), Qt::LeftButton);
    typeInto(in<QDoubleSpinBox>(m_pkflat, "spb_dist"), QStringLiteral("1.25"));
    save(QStringLiteral("F1"));
    const std::string row = config("PackFlat", "f1");
    std::printf("F1 config:\n%s", row.c_str());
    // The angle was not typed; ticking the orientation box set it to 90.
    EXPECT_EQ(changedKeys(added, row), (std::set<std::string>{"angle", "dist", "orient"}));
    EXPECT_EQ(keyValues(row).at("angle"), "90");

    reopen();
    showType(PackFlat);
    EXPECT_EQ(list()->currentText(), QStringLiteral("F1"));
    EXPECT_TRUE(in<QCheckBox>(m_pkflat, "ckb_orient")->isChecked());
    EXPECT_EQ(in<QSpinBox>(m_pkflat, "spb_angle")->value(), 90);
    EXPECT_TRUE(in<QSpinBox>(m_pkflat, "spb_angle")->isReadOnly());
    EXPECT_DOUBLE_EQ(in<QDoubleSpinBox>(m_pkflat, "spb_dist")->value(), 1.25);
    shot(QStringLiteral("pkflat_page"));
}

TEST_F(MachineViewsDialog, NestingRefusalStoresNothingThenTheNextSaveStores)
{
    const std::string added = addSet(PackNest, "PackNest", QStringLiteral("N1"));
    typeInto(in<QDoubleSpinBox>(m_pknest, "spb_dist"), QStringLiteral("0.6"));
    // The spacing is typed before the precision on purpose: 0.6 is accepted first, and the
    // precision of 0.8 then has to lift it.
    typeInto(in<QDoubleSpinBox>(m_pknest, "spb_precs"), QStringLiteral("0.8"));
    EXPECT_DOUBLE_EQ(in<QDoubleSpinBox>(m_pknest, "spb_dist")->value(), 0.8);
    QTest::mouseClick(in<QCheckBox>(m_pknest, "ckb_orient"), Qt::LeftButton);
    // Must follow the click on the orientation box, which puts 90 into the steps and would replace
    // the 45.
    typeInto(in<QSpinBox>(m_pknest, "spb_step_Y"), QStringLiteral("45"));
    {
        ScriptedDialogAnswers answers;
        click("btn_save");
        // One text and no success message: the save stopped at the refusal.
        EXPECT_EQ(textsOf(answers), QStringList{utf8(" [ 最优取向 ] 模式下 [ 旋转步距|° ] 只能为 0 或 90")});
    }
    // The row is still the one from the add, without the spacing and precision typed before the
    // refused save.
    EXPECT_EQ(config("PackNest", "n1"), added);
    // The refusal also corrected the step in its box, which is why the same save goes through on
    // the next line.
    EXPECT_EQ(in<QSpinBox>(m_pknest, "spb_step_Y")->value(), 90);
    save(QStringLiteral("N1"));
    const std::string row = config("PackNest", "n1");
    std::printf("N1 config:\n%s", row.c_str());
    // The presets of every axis (the default minimum is -90 already), the precision and the
    // spacing it raised.
    EXPECT_EQ(changedKeys(added, row),
              (std::set<std::string>{"angle1_posi", "angle1_step", "angle2_posi", "angle2_step", "angle3_posi",
                                     "angle3_step", "dist", "orient", "precs"}));
    const auto values = keyValues(row);
    EXPECT_EQ(values.at("dist"), "0.8");

    reopen();
    showType(PackNest);
    EXPECT_EQ(list()->currentText(), QStringLiteral("N1"));
    EXPECT_DOUBLE_EQ(in<QDoubleSpinBox>(m_pknest, "spb_precs")->value(), 0.8);
    EXPECT_EQ(in<QSpinBox>(m_pknest, "spb_step_Y")->value(), 90);
    // The preset of an axis that was never touched by hand was stored as well.
    EXPECT_EQ(in<QSpinBox>(m_pknest, "spb_posi_Z")->value(), 180);
    shot(QStringLiteral("pknest_page"));
}

} // namespace
