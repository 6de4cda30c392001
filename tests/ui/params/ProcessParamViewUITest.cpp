// The slice-plan view in a host form: show and save round trips, the cross-field checks of a
// save, copy and paste of scan plans, defaults, the page buttons and the scenario switches.

#include "SliceItemHarness.h"

#include "foundation/TextHelpers.h"
#include "params/ProcessParam.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/params/AISliceItemUI.h"
#include "ui/params/PlanSliceItemUI.h"
#include "ui/params/ProcessParamViewUI.h"
#include "ui/params/ScrapSliceItemUI.h"
#include "ui/params/SkinSliceItemUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/params/StackWidgetUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <functional>

using namespace slice_test;

namespace {

// Every field off its default, passing every check of a save without a question.
void fillFixture(bvk::ProcessParam& p)
{
    p.slic = fixtureSection();
    static_cast<ScanPlan&>(p.init) = fixturePlan();
    p.init.fill.split = 0; // the initial layers have no dynamic split
    static_cast<ScanPlan&>(p.nrml) = fixturePlan();
    static_cast<ScanPlan&>(p.sprt) = fixturePlan();
    p.upsk = fixtureSkin();
    p.dwsk = fixtureSkin();
    p.dwsk.refer = 6;
    p.dwsk.hatch.power = 190.f;
    p.init_layer = 7;
    p.nrml.shell.thick = 1500;
    p.nrml.shell.ovlap = 120;
    p.nrml.shell.freq = 1;
    p.nrml.shell.laser = {160.f, 800.f, 0.f, 2, false};
    p.nrml.fast_area = 2.5f;
    p.nrml.fast_rect = true;
    p.nrml.skin_mask = 2; // the part plan's transition starts with fill as well
    p.nrml.whole_cntr = true;
    p.sprt.freq = 1;
    p.sprt.solid = true;
    p.sprt.scrap = true;
    p.sprt.link = true;
    p.sprt.noskn = true;
    p.scrp.size[0] = 20000;
    p.scrp.size[1] = 25000;
    p.scrp.varb = 0.45f;
    p.scrp.coeff = 4.5f;
    p.scrp.ovlap = 750;
    p.scrp.pylap = 1500;
    p.scrp.mode = 0;
    p.scrp.wave = 2;
    p.scrp.verty = true;
    p.scrp.randm = true;
    p.scrp.sixsm = true;
}

// What the items make of a new set's empty fields: an empty angle list shows the fill angle, and
// the vertex precision box starts at 1.
void formDefaults(bvk::ProcessParam& p)
{
    for (ScanPlan* plan : {static_cast<ScanPlan*>(&p.init), static_cast<ScanPlan*>(&p.nrml), static_cast<ScanPlan*>(&p.sprt),
                           static_cast<ScanPlan*>(&p.upsk), static_cast<ScanPlan*>(&p.dwsk)})
        if (plan->fill.aglist.empty())
            plan->fill.aglist = {plan->fill.angle};
    p.slic.vert_precs = std::max<uint8_t>(p.slic.vert_precs, 1);
}

class PlanViewTest : public SliceItemTest {
protected:
    void TearDown() override
    {
        UiSettings::instance().easy_param = false;
        SliceItemTest::TearDown();
    }
    ProcessParamViewUI* makeView()
    {
        m_view = add<ProcessParamViewUI>();
        return m_view;
    }
    template <class T>
    T* get(const char* name) const
    {
        return child<T>(m_view, name);
    }
    // The laser rows have copy and paste buttons of their own: the view's are found in their row.
    QPushButton* button(const char* name) const
    {
        const char* const actions[] = {"btn_default", "btn_copy", "btn_paste", "btn_apply", "btn_toall"};
        for (const char* a : actions)
            if (qstrcmp(a, name) == 0)
                return child<QPushButton>(get<QWidget>("wgt_btns"), name);
        return get<QPushButton>(name);
    }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    const bvk::ProcessParam* working() const { return static_cast<const bvk::ProcessParam*>(m_view->workingParam()); }
    // Loads the set into a shown view, saves it with the replies given; the requests made.
    QStringList saveAfterShowing(const bvk::ProcessParam& p, bool& result, std::initializer_list<bool> replies = {})
    {
        if (!m_view) {
            makeView();
            showHost();
        }
        m_view->loadParam(&p);
        ScriptedDialogAnswers answers;
        for (bool r : replies)
            answers.reply(r);
        result = m_view->saveParam();
        QStringList texts;
        for (const DialogRequest& r : answers.requests())
            texts << r.text;
        return texts;
    }

    ProcessParamViewUI* m_view = nullptr;
};

TEST(StackWidgetUITest, BindingAButtonAgainReplacesItsPageInPlace)
{
    StackWidgetUI stack;
    QPushButton a, b;
    QWidget* pages[] = {new QWidget, new QWidget, new QWidget};
    for (QWidget* p : pages)
        stack.addWidget(p);
    StackWidgetUI::bindPage(&stack, &a, pages[0]);
    StackWidgetUI::bindPage(&stack, &b, pages[1]);
    StackWidgetUI::bindPage(&stack, &a, pages[2]);
    ASSERT_EQ(stack.bindings().size(), 2u);
    EXPECT_EQ(stack.bindings()[0], StackWidgetUI::Binding(&a, pages[2]));
    EXPECT_EQ(stack.bindings()[1], StackWidgetUI::Binding(&b, pages[1]));
    EXPECT_EQ(stack.currentWidget(), pages[0]); // binding switches nothing
    EXPECT_EQ(stack.checkedPage(), nullptr);

    a.setCheckable(true);
    b.setCheckable(true);
    gf_markFoldButton(&a, &b);
    gf_markFoldButton(&b, &b);
    EXPECT_FALSE(a.isChecked());
    EXPECT_TRUE(b.isChecked());
    EXPECT_FALSE(b.icon().isNull());
    EXPECT_EQ(stack.checkedPage(), pages[1]);
}

// Show then save gives the shown text back, but for what the scenario or the simplified mode
// stores on its own.
TEST_F(PlanViewTest, ShowThenSaveKeepsEveryFieldButTheDocumentedOverrides)
{
    const struct {
        const char* name;
        bool fixture;
        bool easy;
        int scenario;
        std::function<void(bvk::ProcessParam&)> overrides;
    } cases[] = {
        {"defaults", false, false, 0, formDefaults},
        {"every field off its default", true, false, 0, [](bvk::ProcessParam& p) { p.scrp.sixsm = false; }},
        {"shoe moulds keep the six-laser switch", true, false, 3, [](bvk::ProcessParam&) {}},
        {"dental", true, false, 1,
         [](bvk::ProcessParam& p) {
             // The dental plan form always starts contours at random and has no dynamic split.
             p.scrp.sixsm = false;
             for (ScanPlan* plan : {static_cast<ScanPlan*>(&p.init), static_cast<ScanPlan*>(&p.nrml),
                                    static_cast<ScanPlan*>(&p.sprt), static_cast<ScanPlan*>(&p.upsk),
                                    static_cast<ScanPlan*>(&p.dwsk)}) {
                 plan->fill.poly = 1;
                 plan->fill.split = 0;
             }
         }},
        {"simplified", true, true, 0,
         [](bvk::ProcessParam& p) {
             p.scrp.sixsm = false;
             p.nrml.skin_mask = 0;
             p.nrml.whole_cntr = true;
             p.nrml.shell.thick = 0;
             p.nrml.fast_area = 0.f;
             p.upsk.refer = 0;
             p.dwsk.refer = 0;
         }},
        {"simplified defaults", false, true, 0,
         [](bvk::ProcessParam& p) {
             formDefaults(p);
             p.nrml.whole_cntr = true;
             p.upsk.refer = 0;
             p.dwsk.refer = 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UiSettings::instance().easy_param = c.easy;
        UiSettings::instance().dest_appl = int8_t(c.scenario);
        m_host.reset(new QWidget);
        m_host->setLayout(new QVBoxLayout);
        m_view = nullptr;
        bvk::ProcessParam shown;
        if (c.fixture)
            fillFixture(shown);
        shown.name = QStringLiteral("P@316L&30");
        bool saved = false;
        const QStringList asked = saveAfterShowing(shown, saved);
        EXPECT_TRUE(saved);
        // The skin items remind of contour extraction when it is off; nothing else is said.
        for (const QString& text : asked)
            EXPECT_TRUE(text.contains(utf8("轮廓提取"))) << text.toStdString();
        bvk::ProcessParam expected;
        expected.copyFrom(&shown);
        c.overrides(expected);
        EXPECT_EQ(configText(*working(), ""), configText(expected, ""));
        EXPECT_EQ(LaserScanItemUI::currentThickness(), 30);
    }
}

TEST_F(PlanViewTest, StitchingCheckRefusesTheFirstRegionAboveTheWidthInAutomaticDesignOnly)
{
    makeView();
    showHost();
    const QString width = get<ScrapSliceItemUI>("tab_scrap")->widthLabel();
    const QString initSize = get<PlanSliceItemUI>("wgt_init_plan")->fillSizeLabel();
    const QString nrmlSize = get<PlanSliceItemUI>("wgt_nrml_plan")->fillSizeLabel();
    EXPECT_TRUE(width.startsWith(utf8("整体拼接宽度"))) << width.toStdString();
    const QString refusal = utf8(" [ 自动 ] 拼接设计模式下%1不能大于") + width;

    const struct {
        const char* name;
        int mode;
        int initSize;
        int nrmlSize;
        QStringList expected;
    } cases[] = {
        {"automatic, initial too large", 0, 10000, 4000, {refusal.arg(utf8("初始") + initSize)}},
        {"automatic, two regions too large: the first named", 0, 9000, 9000, {refusal.arg(utf8("初始") + initSize)}},
        {"automatic, part too large", 0, 8000, 9000, {refusal.arg(utf8("零件") + nrmlSize)}},
        {"curve", 1, 10000, 10000, {}},
        {"native", 2, 10000, 10000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bvk::ProcessParam p;
        p.scrp.mode = int8_t(c.mode);
        p.scrp.size[0] = 5000;
        p.scrp.size[1] = 8000;
        p.init.fill.size = c.initSize;
        p.nrml.fill.size = c.nrmlSize;
        for (ScanPlan* plan : {static_cast<ScanPlan*>(&p.sprt), static_cast<ScanPlan*>(&p.upsk),
                               static_cast<ScanPlan*>(&p.dwsk)})
            plan->fill.size = 4000;
        bool saved = true;
        const QStringList asked = saveAfterShowing(p, saved);
        EXPECT_EQ(asked, c.expected);
        EXPECT_EQ(saved, c.expected.isEmpty());
        // The working copy holds the new values all the same.
        EXPECT_EQ(working()->init.fill.size, c.initSize);
    }
}

TEST_F(PlanViewTest, AtMostOneQuestionIsAskedAndItsAnswerDecides)
{
    makeView();
    showHost();
    const QString suffix = utf8("，确定要继续吗？");
    const QString shell = utf8("检测到%1未开启，在壳体加速模式下可能会影响零件表面质量") + suffix;
    const QString down = gf_bracketed(get<SkinSliceItemUI>("tab_dwskn")->regionName());
    const QString up = gf_bracketed(get<SkinSliceItemUI>("tab_upskn")->regionName());
    EXPECT_EQ(down, utf8(" [ 识别下表面 ] "));
    const QString fast = utf8("检测到 [ 直连填充 ] 未开启， [ ") + get<QLabel>("lbl_nrml_fast")->text()
                         + utf8(" ] 无法形成实质性加速") + suffix;
    const QString types = utf8("请注意： [ ") + get<PlanSliceItemUI>("wgt_nrml_plan")->maskFirstLabel() + utf8(" ] 和 [ ")
                          + get<QLabel>("lbl_nrml_skin_mask")->text() + utf8(" ] 类型不一致") + suffix;

    const struct {
        const char* name;
        std::function<void(bvk::ProcessParam&)> setup;
        QStringList expected;
    } cases[] = {
        {"shell, both skins off: the down-skin named", [](bvk::ProcessParam& p) { p.nrml.shell.thick = 1000; },
         {shell.arg(down)}},
        {"shell, down-skin on: the up-skin named",
         [](bvk::ProcessParam& p) {
             p.nrml.shell.thick = 1000;
             p.dwsk.refer = 2;
             p.dwsk.expoly = true;
         },
         {shell.arg(up)}},
        {"shell, both on: no shell question",
         [](bvk::ProcessParam& p) {
             p.nrml.shell.thick = 1000;
             p.dwsk.refer = 2;
             p.upsk.refer = 2;
             p.upsk.expoly = p.dwsk.expoly = true;
         },
         {}},
        {"shell and fast fill: only the shell question",
         [](bvk::ProcessParam& p) {
             p.nrml.shell.thick = 1000;
             p.nrml.fast_area = 0.1f;
         },
         {shell.arg(down)}},
        {"fast fill without linked support fill", [](bvk::ProcessParam& p) { p.nrml.fast_area = 0.1f; }, {fast}},
        {"fast fill with linked support fill",
         [](bvk::ProcessParam& p) {
             p.nrml.fast_area = 0.1f;
             p.sprt.link = true;
         },
         {}},
        {"transition types differ",
         [](bvk::ProcessParam& p) {
             p.nrml.mask.mode = 1;
             p.nrml.mask.offn = 2;
             p.nrml.mask.first_cntr = 1;
             p.nrml.skin_mask = 2;
         },
         {types}},
        {"transition starting with inner fill",
         [](bvk::ProcessParam& p) {
             p.nrml.mask.mode = 1;
             p.nrml.mask.offn = 2;
             p.nrml.mask.first_cntr = 3;
             p.nrml.skin_mask = 2;
         },
         {}},
        {"skin mask off",
         [](bvk::ProcessParam& p) {
             p.nrml.mask.mode = 1;
             p.nrml.mask.offn = 2;
             p.nrml.skin_mask = 0;
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bvk::ProcessParam p;
        c.setup(p);
        for (bool answer : {true, false}) {
            bool saved = !answer;
            const QStringList asked = saveAfterShowing(p, saved, {answer});
            EXPECT_EQ(asked, c.expected);
            EXPECT_EQ(saved, c.expected.isEmpty() || answer);
        }
    }
}

TEST_F(PlanViewTest, SimplifiedModeStoresTheForcedFieldsAndNeverAsksAboutTheShell)
{
    UiSettings::instance().easy_param = true;
    makeView();
    showHost();
    bvk::ProcessParam p;
    p.nrml.shell.thick = 1000;
    p.nrml.skin_mask = 1;
    p.nrml.fast_area = 3.f;
    p.upsk.refer = 3;
    p.dwsk.refer = 3;
    p.upsk.expoly = p.dwsk.expoly = true;
    bool saved = false;
    EXPECT_EQ(saveAfterShowing(p, saved), QStringList());
    EXPECT_TRUE(saved);
    const bvk::ProcessParam* w = working();
    EXPECT_EQ(w->nrml.skin_mask, 0);
    EXPECT_TRUE(w->nrml.whole_cntr);
    EXPECT_EQ(w->nrml.shell.thick, 0);
    EXPECT_EQ(w->nrml.fast_area, 0.f);
    EXPECT_EQ(w->upsk.refer, 0);
    EXPECT_EQ(w->dwsk.refer, 0);
    // The view opens on the section page, without the skin pages and the part extras.
    EXPECT_EQ(get<StackWidgetUI>("stkw_pages")->currentWidget(), get<QWidget>("tab_sect"));
    for (const char* hidden : {"btn_upskn", "btn_dwskn", "gpb_nrml_skin", "ckb_nrml_shell", "gpb_shell", "spb_nrml_fast_area"})
        EXPECT_TRUE(get<QWidget>(hidden)->isHidden()) << hidden;
    EXPECT_EQ(m_view->sizeHint().width(), 1000);
}

TEST_F(PlanViewTest, PageButtonsSwitchPagesAndOfferCopyOnlyOnPlanPages)
{
    makeView();
    showHost();
    auto* stack = get<StackWidgetUI>("stkw_pages");
    EXPECT_EQ(stack->currentWidget(), get<QWidget>("tab_sect"));
    EXPECT_EQ(stack->count(), 7);
    EXPECT_TRUE(get<QWidget>("tab_rand_ai")->isHidden());
    const struct {
        const char* button;
        const char* page;
        bool plans;
    } pages[] = {
        {"btn_nrml", "tab_nrml", true},    {"btn_init", "tab_init", true},     {"btn_suprt", "tab_suprt", true},
        {"btn_upskn", "tab_upskn", true},  {"btn_dwskn", "tab_dwskn", true},   {"btn_scrap", "page_scrap", false},
        {"btn_sect", "tab_sect", false},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.button);
        click(p.button);
        EXPECT_EQ(stack->currentWidget(), get<QWidget>(p.page));
        for (const auto& other : pages)
            EXPECT_EQ(get<QPushButton>(other.button)->isChecked(), &other == &p) << other.button;
        for (const char* action : {"btn_copy", "btn_paste", "btn_toall"})
            EXPECT_EQ(button(action)->isVisible(), p.plans) << action;
        EXPECT_TRUE(get<QWidget>("tab_rand_ai")->isHidden());
    }
}

TEST_F(PlanViewTest, PasteToAllCopiesThePartPlanIntoEveryPlanAtTheNextSave)
{
    makeView();
    showHost();
    bvk::ProcessParam p;
    static_cast<ScanPlan&>(p.nrml) = fixturePlan();
    p.nrml.fill.split = 0;
    p.nrml.hatch.skyw = false; // no widget shows it, so no copy carries it
    p.upsk.refer = p.dwsk.refer = 2;
    p.upsk.expoly = p.dwsk.expoly = true;
    m_view->loadParam(&p);
    EXPECT_FALSE(button("btn_paste")->isEnabled());
    click("btn_nrml");
    click("btn_copy");
    EXPECT_TRUE(button("btn_paste")->isEnabled());
    EXPECT_TRUE(button("btn_toall")->isEnabled());
    EXPECT_EQ(working()->init.fill.size, 10000); // the widgets only, until a save
    click("btn_toall");
    ScriptedDialogAnswers answers;
    ASSERT_TRUE(m_view->saveParam());
    const std::string part = configText(static_cast<const ScanPlan&>(working()->nrml), "x_");
    for (const ScanPlan* plan : {static_cast<const ScanPlan*>(&working()->init), static_cast<const ScanPlan*>(&working()->sprt),
                                 static_cast<const ScanPlan*>(&working()->upsk), static_cast<const ScanPlan*>(&working()->dwsk)})
        EXPECT_EQ(configText(*plan, "x_"), part);
    EXPECT_EQ(working()->upsk.refer, 2); // the skin recognition stays

    // A copy where no plan is shown leaves the clipboard empty; the fill-size box starts at
    // 0.1 mm, so a stored size of 0 is copied as 100 micrometres and can be pasted.
    bvk::ProcessParam empty;
    empty.sprt.fill.size = 0;
    m_view->loadParam(&empty);
    EXPECT_FALSE(button("btn_toall")->isEnabled());
    click("btn_sect");
    m_view->execClickCopy_();
    EXPECT_FALSE(button("btn_paste")->isEnabled());
    EXPECT_FALSE(button("btn_toall")->isEnabled());
    click("btn_suprt");
    click("btn_copy");
    EXPECT_TRUE(button("btn_paste")->isEnabled());
    click("btn_init");
    click("btn_paste");
    ASSERT_TRUE(m_view->saveParam());
    EXPECT_EQ(working()->init.fill.size, 100);
}

TEST_F(PlanViewTest, DefaultAsksThenResetsAndTheShellBoxSetsTheWallThickness)
{
    makeView();
    showHost();
    bvk::ProcessParam fixture;
    fillFixture(fixture);
    fixture.name = QStringLiteral("F@316L&30");
    m_view->loadParam(&fixture);
    // The hidden multi-value inputs are bound to nothing: no show, save or reset touches them.
    auto* aiPower = get<QLineEdit>("txt_power");
    aiPower->setText(QStringLiteral("150,200"));
    // The set keeps its name, so that it can still be stored under its row.
    bvk::ProcessParam defaults;
    formDefaults(defaults);
    defaults.name = fixture.name;
    {
        ScriptedDialogAnswers answers;
        answers.reply(false);
        click("btn_default");
        ASSERT_EQ(answers.requests().size(), 1u);
        EXPECT_EQ(answers.requests()[0].text, utf8("确定要恢复所有参数为默认值吗？"));
        EXPECT_EQ(working()->init_layer, 7);
    }
    {
        ScriptedDialogAnswers answers;
        answers.reply(true);
        click("btn_default");
    }
    EXPECT_EQ(get<QSpinBox>("spb_init_layer")->value(), defaults.init_layer);
    ScriptedDialogAnswers quiet;
    ASSERT_TRUE(m_view->saveParam());
    EXPECT_EQ(configText(*working(), ""), configText(defaults, ""));
    EXPECT_EQ(aiPower->text(), QStringLiteral("150,200"));
    EXPECT_TRUE(get<QWidget>("tab_rand_ai")->isHidden());

    click("btn_nrml");
    auto* shell = get<QCheckBox>("ckb_nrml_shell");
    EXPECT_FALSE(shell->isChecked());
    EXPECT_FALSE(get<QWidget>("gpb_shell")->isEnabled());
    QTest::mouseClick(shell, Qt::LeftButton, {}, QPoint(8, shell->height() / 2));
    EXPECT_DOUBLE_EQ(get<QDoubleSpinBox>("spb_shell_thick")->value(), 1.0);
    EXPECT_TRUE(get<QWidget>("gpb_shell")->isEnabled());
    QTest::mouseClick(shell, Qt::LeftButton, {}, QPoint(8, shell->height() / 2));
    EXPECT_DOUBLE_EQ(get<QDoubleSpinBox>("spb_shell_thick")->value(), 0.0);
    ScriptedDialogAnswers answers;
    ASSERT_TRUE(m_view->saveParam());
    EXPECT_EQ(working()->nrml.shell.thick, 0);
    m_view->showParam();
    EXPECT_FALSE(shell->isChecked());
}

TEST_F(PlanViewTest, EveryOtherLayerHalvesTheShownEnergy)
{
    makeView();
    showHost();
    click("btn_nrml");
    auto* shellRow = get<LaserScanItemUI>("wgt_nrml_shell");
    get<QDoubleSpinBox>("spb_shell_thick")->setValue(1.0);
    get<QComboBox>("cmb_shell_freq")->setCurrentIndex(0);
    const double full = shellRow->energy();
    ASSERT_GT(full, 0.);
    get<QComboBox>("cmb_shell_freq")->setCurrentIndex(2);
    EXPECT_NEAR(shellRow->energy(), full / 2, 1e-3);
    auto* support = get<PlanSliceItemUI>("wgt_suprt_plan");
    get<QComboBox>("cmb_suprt_freq")->setCurrentIndex(0);
    const double supportFull = support->hatchRow()->energy();
    get<QComboBox>("cmb_suprt_freq")->setCurrentIndex(1);
    EXPECT_NEAR(support->hatchRow()->energy(), supportFull / 2, 1e-3);
}

TEST_F(PlanViewTest, DentalScenarioHidesTheActionsAndKeepsTheValues)
{
    UiSettings::instance().dest_appl = 1;
    makeView();
    showHost();
    for (const char* hidden : {"btn_init", "btn_scrap", "wgt_btns", "ckb_suprt_link"})
        EXPECT_TRUE(get<QWidget>(hidden)->isHidden()) << hidden;
    EXPECT_EQ(m_view->sizeHint().width(), 700);
    bvk::ProcessParam p;
    p.sprt.link = true;
    p.init_layer = 3;
    bool saved = false;
    saveAfterShowing(p, saved);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(working()->sprt.link);
    EXPECT_EQ(working()->init_layer, 3);
}

TEST_F(PlanViewTest, ReadOnlyLeavesThePageButtonsUsable)
{
    makeView();
    showHost();
    m_view->setReadOnly(true);
    EXPECT_FALSE(get<QWidget>("gpb_sets")->isEnabled());
    click("btn_suprt");
    EXPECT_EQ(get<StackWidgetUI>("stkw_pages")->currentWidget(), get<QWidget>("tab_suprt"));
    m_view->setReadOnly(false);
    EXPECT_TRUE(get<QWidget>("gpb_sets")->isEnabled());
}

} // namespace
