// The slice-plan view inside the parameter dialog on a temporary library, driven as a user
// would, with the stored rows read back by the sqlite3 program.

#include "ParamDialogHarness.h"

#include "ui/params/LaserScanItemUI.h"
#include "ui/params/PlanSliceItemUI.h"
#include "ui/params/ProcessParamViewUI.h"
#include "ui/params/ScrapSliceItemUI.h"

#include <QComboBox>

#include <map>
#include <set>

using namespace params_test;

namespace {

const char* const kRegions[] = {"init_", "nrml_", "sprt_", "upsk_", "dwsk_"};

class PlanDialogTest : public ParamDialogTest {
protected:
    void SetUp() override
    {
        UiSettings::instance().easy_param = false;
        ParamDialogTest::SetUp();
    }
    void TearDown() override
    {
        ParamDialogTest::TearDown();
        UiSettings::instance().easy_param = false;
        UiSettings::instance().dest_appl = 0;
    }
    // Plan name under 316L at 0.030 mm, added through the dialog and left in editing.
    void addPlan(const QString& name)
    {
        showType(Material);
        add(QStringLiteral("316L"));
        showType(SlicePlan);
        chooseQualifier(QStringLiteral("316L"), QStringLiteral("0.030"));
        add(name);
        ASSERT_TRUE(editing());
    }
    template <class T>
    T* view(const char* name) const
    {
        T* found = m_plan->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The view's own buttons; the laser rows have copy and paste buttons as well.
    QPushButton* viewButton(const char* name) const
    {
        for (const char* a : {"btn_default", "btn_copy", "btn_paste", "btn_apply", "btn_toall"})
            if (qstrcmp(a, name) == 0)
                return view<QWidget>("wgt_btns")->findChild<QPushButton*>(QLatin1String(name));
        return view<QPushButton>(name);
    }
    void clickView(const char* name) { QTest::mouseClick(viewButton(name), Qt::LeftButton); }
    QDoubleSpinBox* planBox(const char* plan, const char* box) const
    {
        return view<PlanSliceItemUI>(plan)->findChild<QDoubleSpinBox*>(QLatin1String(box));
    }
    QDoubleSpinBox* hatchPower(const char* plan) const
    {
        return view<PlanSliceItemUI>(plan)->hatchRow()->findChild<QDoubleSpinBox*>(QStringLiteral("spb_power"));
    }
    // Saves with the replies given; the texts said and asked.
    QStringList save(std::initializer_list<bool> replies = {})
    {
        ScriptedDialogAnswers answers;
        for (bool r : replies)
            answers.reply(r);
        click("btn_save");
        return textsOf(answers);
    }
    static void pickMode(ScrapSliceItemUI* item, int index)
    {
        auto* combo = item->findChild<QComboBox*>(QStringLiteral("cmb_scrp_mode"));
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
};

// A new plan prints supports on every other layer (odd layers): the support page says so, also
// after the texts are taken again for a language change.
TEST_F(PlanDialogTest, SupportPageShowsTheLayersThePlanPrintsSupportsOn)
{
    addPlan(QStringLiteral("P"));
    EXPECT_EQ(keyValues(config("SlicePlan", "p@316l&30")).at("sprt_freq"), "2");
    clickView("btn_suprt");
    auto* freq = view<QComboBox>("cmb_suprt_freq");
    ASSERT_TRUE(freq->isVisible());
    EXPECT_EQ(freq->currentIndex(), 2);
    EXPECT_EQ(freq->currentText(), utf8("奇数层"));
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(m_plan, &change);
    EXPECT_EQ(freq->currentIndex(), 2);
    EXPECT_EQ(freq->count(), 3);
}

TEST_F(PlanDialogTest, OneFieldPerPageTypedAndSavedIsStoredAndShownAgain)
{
    addPlan(QStringLiteral("P"));
    EXPECT_EQ(ids("SlicePlan"), "p@316l&30\n");
    EXPECT_TRUE(button("btn_template")->isVisible());
    const std::string added = config("SlicePlan", "p@316l&30");

    clickView("btn_nrml");
    EXPECT_TRUE(view<QWidget>("tab_nrml")->isVisible());
    typeInto(hatchPower("wgt_nrml_plan"), QStringLiteral("250"));

    clickView("btn_suprt");
    auto* freq = view<QComboBox>("cmb_suprt_freq");
    freq->setFocus();
    QTest::keyClick(freq, Qt::Key_Up);
    EXPECT_EQ(freq->currentIndex(), 1);

    clickView("btn_upskn");
    auto* upskin = view<QWidget>("tab_upskn");
    auto* recognise = upskin->findChild<QCheckBox*>(QStringLiteral("ckb_skin"));
    QTest::mouseClick(recognise, Qt::LeftButton, {}, QPoint(8, recognise->height() / 2));
    typeInto(upskin->findChild<QDoubleSpinBox*>(QStringLiteral("spb_offdis")), QStringLiteral("-0.1"));

    clickView("btn_sect");
    typeInto(view<QSpinBox>("spb_stit_err"), QStringLiteral("40"));

    clickView("btn_scrap");
    typeInto(view<QDoubleSpinBox>("spb_scrp_sizeX"), QStringLiteral("6"));
    typeInto(view<QDoubleSpinBox>("spb_scrp_sizeY"), QStringLiteral("7"));

    const QStringList said = save();
    EXPECT_EQ(said.last(), utf8("参数 [ P ] 保存成功"));
    EXPECT_FALSE(editing());
    const std::string stored = config("SlicePlan", "p@316l&30");
    const auto now = keyValues(stored);
    EXPECT_EQ(now.at("nrml_hatch_power"), "250");
    EXPECT_EQ(now.at("sprt_freq"), "1");
    EXPECT_EQ(now.at("upsk_offdis"), "-100");
    EXPECT_EQ(now.at("slic_stit_err"), "40");
    EXPECT_EQ(now.at("scrp_size"), "6000,7000");
    // Beside the typed fields only what the rules derive: switching the up-skin on takes the
    // reference layers of its box, the stitching error sets the iterations, a new set's empty
    // angle lists show the fill angle and its vertex precision the box's minimum, and the save
    // dates the set.
    const std::set<std::string> expected = {
        "nrml_hatch_power", "sprt_freq",        "upsk_offdis",      "slic_stit_err",    "scrp_size",
        "upsk_refer",       "slic_stit_step",   "init_fill_aglist", "nrml_fill_aglist", "sprt_fill_aglist",
        "upsk_fill_aglist", "dwsk_fill_aglist", "slic_vert_precs",  "date",
    };
    EXPECT_EQ(changedKeys(added, stored), expected) << stored;

    reopen();
    showType(SlicePlan, "p@316l&30");
    EXPECT_EQ(list()->currentText(), QStringLiteral("P"));
    EXPECT_DOUBLE_EQ(hatchPower("wgt_nrml_plan")->value(), 250.);
    EXPECT_EQ(view<QComboBox>("cmb_suprt_freq")->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(view<QDoubleSpinBox>("spb_scrp_sizeY")->value(), 7.);
    EXPECT_EQ(LaserScanItemUI::currentThickness(), 30);
}

TEST_F(PlanDialogTest, AutomaticStitchingRefusesAFillSizeAboveTheWidthAndStoresNothing)
{
    addPlan(QStringLiteral("P"));
    const std::string added = config("SlicePlan", "p@316l&30");
    auto* scrap = view<ScrapSliceItemUI>("tab_scrap");
    const struct {
        int mode;
        bool refused;
    } cases[] = {{0, true}, {1, false}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        if (!editing())
            click("btn_edit");
        ASSERT_TRUE(editing());
        clickView("btn_scrap");
        pickMode(scrap, c.mode);
        typeInto(view<QDoubleSpinBox>("spb_scrp_sizeX"), QStringLiteral("5"));
        typeInto(view<QDoubleSpinBox>("spb_scrp_sizeY"), QStringLiteral("8"));
        clickView("btn_init");
        typeInto(planBox("wgt_init_plan", "spb_fill_size"), QStringLiteral("10"));
        // The part's grid is above the width too: only the initial layers are named.
        clickView("btn_nrml");
        typeInto(planBox("wgt_nrml_plan", "spb_fill_size"), QStringLiteral("12"));
        const QStringList said = save();
        if (c.refused) {
            const QString text = utf8(" [ 自动 ] 拼接设计模式下初始")
                                 + view<PlanSliceItemUI>("wgt_init_plan")->fillSizeLabel() + utf8("不能大于")
                                 + scrap->widthLabel();
            EXPECT_EQ(said, QStringList{text});
            EXPECT_TRUE(text.contains(utf8("整体拼接宽度")));
            EXPECT_EQ(config("SlicePlan", "p@316l&30"), added);
            EXPECT_TRUE(editing());
        } else {
            EXPECT_EQ(said, QStringList{utf8("参数 [ P ] 保存成功")});
            const auto now = keyValues(config("SlicePlan", "p@316l&30"));
            EXPECT_EQ(now.at("scrp_mode"), std::to_string(c.mode));
            EXPECT_EQ(now.at("init_fill_size"), "10000");
        }
    }
}

TEST_F(PlanDialogTest, PasteToAllThenSaveStoresThePartPlanInEveryRegion)
{
    addPlan(QStringLiteral("P"));
    const std::string added = config("SlicePlan", "p@316l&30");
    clickView("btn_nrml");
    typeInto(hatchPower("wgt_nrml_plan"), QStringLiteral("275"));
    typeInto(planBox("wgt_nrml_plan", "spb_fill_dist"), QStringLiteral("0.085"));
    EXPECT_FALSE(viewButton("btn_toall")->isEnabled());
    clickView("btn_copy");
    EXPECT_TRUE(viewButton("btn_toall")->isEnabled());
    clickView("btn_toall");
    EXPECT_EQ(save().last(), utf8("参数 [ P ] 保存成功"));

    const auto now = keyValues(config("SlicePlan", "p@316l&30"));
    size_t compared = 0;
    for (const auto& kv : now) {
        if (kv.first.compare(0, 5, "nrml_") != 0)
            continue;
        const std::string field = kv.first.substr(5);
        const bool planKey = field.compare(0, 5, "fill_") == 0 || field.compare(0, 5, "mask_") == 0
                             || field.compare(0, 6, "hatch_") == 0 || field.compare(0, 6, "outer_") == 0
                             || field.compare(0, 6, "inner_") == 0;
        if (!planKey)
            continue;
        for (const char* region : kRegions) {
            EXPECT_EQ(now.at(region + field), kv.second) << region << field;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 5u * 38u);
    EXPECT_EQ(now.at("sprt_hatch_power"), "275");
    EXPECT_EQ(now.at("dwsk_fill_dist"), "85");

    // Defaults: asked, then every field back; a save stores the add-time text again but for
    // the fields a new set's form derives.
    click("btn_edit");
    {
        ScriptedDialogAnswers answers;
        answers.reply(true);
        clickView("btn_default");
        EXPECT_EQ(textsOf(answers), QStringList{utf8("确定要恢复所有参数为默认值吗？")});
    }
    EXPECT_DOUBLE_EQ(hatchPower("wgt_nrml_plan")->value(), 100.);
    save();
    const std::set<std::string> derived = {"init_fill_aglist", "nrml_fill_aglist", "sprt_fill_aglist",
                                           "upsk_fill_aglist", "dwsk_fill_aglist", "slic_vert_precs", "date"};
    EXPECT_EQ(changedKeys(added, config("SlicePlan", "p@316l&30")), derived);
}

TEST_F(PlanDialogTest, ScreenshotsOfEveryPageInEachMode)
{
    addPlan(QStringLiteral("P"));
    click("btn_cancel");
    const struct {
        const char* name;
        bool easy;
        int scenario;
    } modes[] = {{"normal", false, 0}, {"easy", true, 0}, {"dental", false, 1}};
    const char* const pages[] = {"btn_sect", "btn_nrml", "btn_init", "btn_suprt", "btn_upskn", "btn_dwskn", "btn_scrap"};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        UiSettings::instance().easy_param = m.easy;
        UiSettings::instance().dest_appl = int8_t(m.scenario);
        reopen();
        showType(SlicePlan, "p@316l&30");
        ASSERT_EQ(page(), m_plan);
        int shots = 0;
        for (const char* b : pages) {
            if (viewButton(b)->isHidden())
                continue;
            clickView(b);
            shot(QStringLiteral("slice_plan_%1_%2").arg(QLatin1String(m.name), QLatin1String(b + 4)));
            ++shots;
        }
        EXPECT_EQ(shots, m.easy ? 5 : m.scenario == 1 ? 5 : 7);
        EXPECT_TRUE(view<QWidget>("tab_rand_ai")->isHidden());
    }
}

} // namespace
