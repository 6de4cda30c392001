// The packing panel over a platform built for the test and packing sets in the library: the
// automatic-size rule, the options record Okay writes in each mode, a real flat packing, the
// refused nesting, the group warning, the backup flag, the completion notice only after a job
// ran, and the dental form.

#include "foundation/TaskRunners.h"
#include "operations/PackNest3D.h"
#include "tests/operations/PackFixtures.h"
#include "tests/ui/panels/LibraryPanelBench.h"
#include "ui/panels/Packing3dFuncUI.h"
#include "ui/params/ParamComboxUI.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QThread>

#include <atomic>
#include <utility>
#include <vector>

using bvk::PackSettings;

namespace {

// Compared with the dialog request's whole text, so a change of wording in the panel has to be
// made here as well.
const QString kRefused = QStringLiteral("检测到存在内存溢出风险，请修改 [ 排样间距 ] 设置");
const QString kGroupWarning = QStringLiteral("请确保零件组数量与平台数量一致，否则会忽略此选项");

// Records which operation ran with which backup flag, then runs it.
class ProbePacking : public Packing3dFuncUI
{
public:
    using Packing3dFuncUI::Packing3dFuncUI;
    // Grows by one entry per call, in call order, and is not cleared between clicks, so a test
    // that reads entry 0 after several clicks must clear it first.
    std::vector<std::pair<bvk::Function3D*, bool>> runs;

protected:
    // The entry is added before the base class runs, so a start that ends without a job is counted
    // too. An empty list therefore means the panel stopped before it got as far as running an
    // operation.
    bool runOperation(bvk::Function3D* op, bool backup) override
    {
        runs.emplace_back(op, backup);
        return Packing3dFuncUI::runOperation(op, backup);
    }
};

} // namespace

class Packing3dFuncUITest : public LibraryPanelTest
{
protected:
    ProbePacking* panel = nullptr;

    void SetUp() override
    {
        // The base set-up has to come first: the library that takes the sets and the host that
        // takes the panel are used further down.
        LibraryPanelTest::SetUp();
        gf_setPackPlatform(PackPlatform());
        gf_packKeepOuts().clear();
        bvk::PackNest3D::instance()->dentalMode = false;
        addFlat("F1", 1.f, 90);
        addFlat("F2", 2.f, 90);
        addNest("N1", 5.f, 0.f);
        // A spacing of 0.2 is the set the panel refuses; N1 with 5 is the usable one. Neither
        // reduces the height, as both pass 0 for it.
        addNest("N2", 0.2f, 0.f);
        panel = addPanel<ProbePacking>(QStringLiteral("排样"));
    }
    void TearDown() override
    {
        // Waiting comes before any clearing, because a job still running would work on the
        // operations and parts that the next lines take away.
        waitForJobs();
        bvk::PackFlat2D::instance()->clear();
        bvk::PackNest3D::instance()->clear();
        // The test of the static nesting entry leaves this switched on, and the operation is a
        // single shared instance, so the next test would inherit it.
        bvk::PackNest3D::instance()->dentalMode = false;
        bvk::Function3D::endFunction();
        gf_packKeepOuts().clear();
        bvk::PackEngineState::instance().platform = nullptr;
        LibraryPanelTest::TearDown();
        gf_setPackPlatform(PackPlatform());
    }
    void addFlat(const char* name, float dist, int angle)
    {
        bvk::PkflatParam set;
        set.name = QString::fromUtf8(name);
        set.dist = dist;
        set.angle = angle;
        // A failed ASSERT only leaves this helper, not the calling test or SetUp, which carries on
        // without the set and fails later on the combo text.
        ASSERT_TRUE(library()->addParam(&set, true));
    }
    void addNest(const char* name, float dist, float height)
    {
        bvk::PknestParam set;
        set.name = QString::fromUtf8(name);
        // init takes the height before the spacing, the reverse of this helper's own parameters;
        // N1 arrives here as init(0, 5, 0).
        set.init(height, dist, 0.f);
        ASSERT_TRUE(library()->addParam(&set, true));
    }
    // The platform of numX x numY plates of side, with gaps and shape, as the current bench.
    static void setBench(int numX, int numY, float side, float gap, int shape)
    {
        PackPlatform p;
        p.numX = numX;
        p.numY = numY;
        p.size = side;
        // True for 1 x 1 only; 2 x 2 gives four plates and so separate ones.
        p.single = numX * numY <= 1; // separate plates keep their gaps
        p.shape = shape;
        bvk::Bench3D* bench = gf_setPackPlatform(p);
        // The gaps are not part of the platform record. They go into the bench's own parameters
        // afterwards, which is why a rebuild must follow.
        bench->param.gapX = bench->param.gapY = gap;
        bench->rebuild();
    }
    // These lookups report a missing name through a non-fatal check and then return null, so a
    // misspelled name fails the test and crashes at the first use of the result.
    QDoubleSpinBox* box(const char* name) { return child<QDoubleSpinBox>(panel, name); }
    QComboBox* combo(const char* name) { return child<QComboBox>(panel, name); }
    QCheckBox* check(const char* name) { return child<QCheckBox>(panel, name); }
    QRadioButton* radio(const char* name) { return child<QRadioButton>(panel, name); }
    // Finished-job notices on the message line (there is no tray offscreen).
    int notices() const
    {
        // Counts everything since SetUp, because the spy is made anew for each test but not
        // cleared in between. A test with several runs has to compare the count before and after.
        int n = 0;
        for (int i = 0; i < messages->count(); ++i)
            n += messages->text(i).endsWith(QStringLiteral("已经完成")) ? 1 : 0;
        return n;
    }
    std::vector<Part3D*> addSelectedBoxes(int count)
    {
        std::vector<Part3D*> parts;
        float x = 300.f;
        for (int i = 0; i < count; ++i) {
            // Sides run 8, 11, 14, 17, 20 and then repeat, so twenty boxes hold four of each size.
            const float side = 8.f + float(i % 5) * 3.f;
            Part3D* part = addMesh(boxMesh({x, 0, 0}, {x + side, side, 5}), "box.stl");
            EXPECT_NE(part, nullptr);
            // Packing works on the selection: with nothing selected no job starts, so every part
            // is selected as it is made.
            PartsManager::setSelected(part->id, true);
            parts.push_back(part);
            // Leaves 2 mm between neighbours: the first box spans 300 to 308, the second 310 to
            // 321, the third starts at 323. The boxes thus never overlap before packing.
            x += side + 2.f;
        }
        return parts;
    }
};

TEST_F(Packing3dFuncUITest, PageFlagsFormAndParameterRow)
{
    // The flags stand for okay, cancel, update and backup in that order. Only okay is set, and
    // since cancel is not, the host shows the close button.
    expectPageRows({{panel, "packing", true, false, false, false}});
    EXPECT_EQ(radio("rdb_flat")->text(), QStringLiteral("扁平排样"));
    EXPECT_EQ(radio("rdb_nest")->text(), QStringLiteral("嵌套排样"));
    EXPECT_TRUE(radio("rdb_flat")->isChecked());
    EXPECT_EQ(child<QLabel>(panel, "lbl_mm")->text(), QStringLiteral("mm"));
    EXPECT_EQ(combo("cmb_speed")->currentText(), QStringLiteral("快速"));
    EXPECT_EQ(combo("cmb_split")->itemText(1), QStringLiteral("独立"));
    EXPECT_EQ(combo("cmb_shape")->itemText(1), QStringLiteral("圆形"));
    EXPECT_EQ(box("spb_sizeX")->maximum(), 999.9);
    EXPECT_EQ(box("spb_sizeX")->decimals(), 1);
    auto* view = child<QPushButton>(panel, "btn_param_view");
    EXPECT_EQ(view->width(), 40);
    EXPECT_TRUE(view->text().isEmpty());
    EXPECT_EQ(view->property("param_tag").toInt(), int(PackFlat));
    // The parameter combo starts in the column of the size boxes.
    const int expected = child<QLabel>(panel, "lbl_shape")->width() + child<QLabel>(panel, "lbl_sizeX")->width() + 5;
    EXPECT_EQ(child<QLabel>(panel, "lbl_param")->width(), expected);
    EXPECT_EQ(child<ParamComboxUI>(panel, "cmb_param")->paramType(), int(PackFlat));
}

TEST_F(Packing3dFuncUITest, AutomaticSizeRuleOnOneAndOnFourPlates)
{
    // The size is automatic only while both boxes are zero. One entered side, as in 100 x 0 or 0 x
    // 120, is enough to lock the split choice, free the shape and check the screws box. The split
    // choice also needs more than one plate, hence the two rows with 0 x 0.
    const struct {
        int plates; // per axis
        double x, y;
        bool split, shape, boltsEnabled, boltsChecked;
    } rows[] = {
        {2, 0, 0, true, false, true, false},    {1, 0, 0, false, false, true, false},
        {2, 100, 0, false, true, false, true},  {2, 0, 120, false, true, false, true},
        {1, 100, 80, false, true, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.plates << " " << row.x << " " << row.y);
        setBench(row.plates, row.plates, 100.f, 0.f, 1);
        // The same panel serves all rows, so the size left by the previous row must go before the
        // page is activated; otherwise the split choice could still be locked and the next step
        // would be skipped.
        box("spb_sizeX")->setValue(0);
        box("spb_sizeY")->setValue(0);
        host->choose(panel);
        // Independent plates with one group per plate, where the platform allows it.
        if (combo("cmb_split")->isEnabled()) {
            // Gives the own size something to undo. On a panel still at its defaults, the later
            // checks for index 0 and an unchecked group box would pass without the rule doing
            // anything.
            combo("cmb_split")->setCurrentIndex(1);
            check("ckb_group")->setChecked(true);
        }
        box("spb_sizeX")->setValue(row.x);
        box("spb_sizeY")->setValue(row.y);
        EXPECT_EQ(combo("cmb_split")->isEnabled(), row.split);
        EXPECT_EQ(combo("cmb_shape")->isEnabled(), row.shape);
        EXPECT_EQ(check("ckb_bolts")->isEnabled(), row.boltsEnabled);
        EXPECT_EQ(check("ckb_bolts")->isChecked(), row.boltsChecked);
        if (!row.split) {
            EXPECT_EQ(combo("cmb_split")->currentIndex(), 0);
            EXPECT_FALSE(check("ckb_group")->isEnabled());
            EXPECT_FALSE(check("ckb_group")->isChecked());
        }
        if (!row.shape) {
            // The platform's own round shape.
            EXPECT_EQ(combo("cmb_shape")->currentIndex(), 1);
        }
    }
    // Back to the automatic size clears the screws box; so does every activation.
    box("spb_sizeX")->setValue(0);
    // The last row left 100 x 80. Clearing the width alone gives 0 x 80, which still counts as an
    // own size; only this second zero brings the automatic size back.
    box("spb_sizeY")->setValue(0);
    EXPECT_FALSE(check("ckb_bolts")->isChecked());
    check("ckb_bolts")->setChecked(true);
    host->choose(panel);
    EXPECT_FALSE(check("ckb_bolts")->isChecked());
}

TEST_F(Packing3dFuncUITest, ZeroWidthWithADepthTakesThePlatformWidth)
{
    setBench(2, 2, 140.f, 10.f, 0);
    host->choose(panel);
    box("spb_sizeY")->setValue(120);
    // A shape and screw setting as for an own size.
    EXPECT_TRUE(combo("cmb_shape")->isEnabled());
    EXPECT_TRUE(check("ckb_bolts")->isChecked());
    host->btn_okay->click();
    const PackSettings& s = PackSettings::instance();
    // Two plates of 140 with one gap of 10 between them: (10 + 140) * 2 - 10 = 290. The outer gap
    // is taken off again, and the depth keeps the entered 120.
    EXPECT_FLOAT_EQ(s.sizeX, (10.f + 140.f) * 2.f - 10.f);
    EXPECT_FLOAT_EQ(s.sizeY, 120.f);
    // The record holds the opposite of the box: checked here gives false, while the flat run of
    // the next test, with the box unchecked, gives true.
    EXPECT_FALSE(s.avoidBolts);
}

TEST_F(Packing3dFuncUITest, OkayWritesTheOptionsOfEachMode)
{
    setBench(2, 2, 140.f, 10.f, 1);
    PackSettings& s = PackSettings::instance();
    // A marker value: flat packing must leave the height alone, so the flat table expects -1
    // again, while nesting replaces it with 120.
    s.sizeZ = -1.f;
    host->choose(panel);
    // Flat, whole-platform size, independent plates with groups, compact, the second set.
    combo("cmb_split")->setCurrentIndex(1);
    check("ckb_group")->setChecked(true);
    // Index 1 is written as fastMode false and index 0 as true, so the value runs against the
    // index.
    combo("cmb_speed")->setCurrentIndex(1);
    combo("cmb_param")->setCurrentText(QStringLiteral("F2"));
    host->btn_okay->click();
    // The table has to be built after the click, since each QVariant copies its field at this
    // point. The record itself is shared and changes again with the nesting run below.
    const struct {
        const char* field;
        QVariant actual, expected;
    } flat[] = {
        {"areaWidth", s.sizeX, 290.f},        {"areaDepth", s.sizeY, 290.f},
        {"areaHeight", s.sizeZ, -1.f},        {"areaShape", s.shape, 1},
        {"avoidBolts", s.avoidBolts, true},   {"fastMode", s.fastMode, false},
        {"wholePlatform", s.wholePlatform, false}, {"groupPerPlate", s.byGroup, true},
        {"flatParamName", s.flatParamName, QStringLiteral("F2")}, {"nestParamName", s.nestParamName, QString()},
    };
    for (const auto& row : flat)
        EXPECT_EQ(row.actual, row.expected) << "flat " << row.field;
    EXPECT_FLOAT_EQ(bvk::gf_currentPkflatParam().dist, 2.f);

    // Nesting, own size and fast: the platform row and the group box are left as they were.
    radio("rdb_nest")->click();
    EXPECT_TRUE(combo("cmb_split")->isHidden());
    EXPECT_TRUE(check("ckb_group")->isHidden());
    EXPECT_EQ(child<ParamComboxUI>(panel, "cmb_param")->paramType(), int(PackNest));
    // Both fields get the opposite of what the flat run wrote (false and true), so the nesting
    // table can tell untouched values from leftovers of that run.
    s.wholePlatform = true;
    s.byGroup = false;
    box("spb_sizeX")->setValue(100);
    box("spb_sizeY")->setValue(80);
    combo("cmb_speed")->setCurrentIndex(0);
    combo("cmb_shape")->setCurrentIndex(0);
    combo("cmb_param")->setCurrentText(QStringLiteral("N1"));
    host->btn_okay->click();
    const struct {
        const char* field;
        QVariant actual, expected;
    } nest[] = {
        {"areaWidth", s.sizeX, 100.f},         {"areaDepth", s.sizeY, 80.f},
        {"areaHeight", s.sizeZ, 120.f},        {"areaShape", s.shape, 0},
        {"avoidBolts", s.avoidBolts, false},   {"fastMode", s.fastMode, true},
        {"wholePlatform", s.wholePlatform, true}, {"groupPerPlate", s.byGroup, false},
        {"flatParamName", s.flatParamName, QStringLiteral("F2")}, {"nestParamName", s.nestParamName, QStringLiteral("N1")},
    };
    for (const auto& row : nest)
        EXPECT_EQ(row.actual, row.expected) << "nest " << row.field;
    EXPECT_FLOAT_EQ(bvk::gf_currentPknestParam().dist, 5.f);
    EXPECT_FALSE(bvk::PackNest3D::instance()->dentalMode);

    // Each mode comes back with the set it used last.
    radio("rdb_flat")->click();
    EXPECT_EQ(combo("cmb_param")->currentText(), QStringLiteral("F2"));
    EXPECT_FALSE(combo("cmb_split")->isHidden());
    radio("rdb_nest")->click();
    EXPECT_EQ(combo("cmb_param")->currentText(), QStringLiteral("N1"));
    // Nothing was selected: no job, no notice.
    EXPECT_EQ(notices(), 0);
}

TEST_F(Packing3dFuncUITest, TwentyBoxesPackFlatInsideThePlatformWithoutOverlaps)
{
    const std::vector<Part3D*> parts = addSelectedBoxes(20);
    host->choose(panel);
    combo("cmb_param")->setCurrentText(QStringLiteral("F1"));
    // The counter runs on across tests, so only the difference to this reading says whether a job
    // started.
    const uint64_t jobs = gf_backgroundJobsStarted();
    host->btn_okay->click();
    waitForJobs();
    EXPECT_EQ(gf_backgroundJobsStarted(), jobs + 1);
    const bvk::Primitive<3, 2, float> plate = bvk::currentBenchParam->box();
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto& a = parts[i]->box;
        EXPECT_TRUE(a.x0 >= plate.x0 && a.y0 >= plate.y0 && a.x1 <= plate.x1 && a.y1 <= plate.y1) << i;
        // Quarter turns only, so the boxes are the footprints.
        for (size_t j = i + 1; j < parts.size(); ++j) {
            const auto& b = parts[j]->box;
            // The overlap of two intervals is the smaller end minus the larger start: 0 to 8 and 6
            // to 17 give 2, while 0 to 8 and 10 to 21 give -2. Boxes collide only when both axes
            // are positive, and the tolerance lets edges touch.
            const float dx = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
            const float dy = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
            EXPECT_FALSE(dx > 1e-3f && dy > 1e-3f) << i << " and " << j;
        }
    }
    ASSERT_EQ(notices(), 1);
    int last = messages->count() - 1;
    // Other messages may follow the notice, so the search runs backwards. The fatal check on the
    // count above makes sure that it finds one.
    while (last >= 0 && !messages->text(last).endsWith(QStringLiteral("已经完成")))
        --last;
    // The notice carries the name of the packing mode, not the page title the host took from the
    // function button.
    EXPECT_EQ(messages->text(last), QStringLiteral(" [ 扁平排样 ] 已经完成"));
}

TEST_F(Packing3dFuncUITest, TooFineANestingSpacingIsRefusedWithoutJobOrNotice)
{
    setBench(1, 1, 300.f, 0.f, 0);
    // With parts selected, a missing job can only come from the refusal and not from an empty
    // selection.
    addSelectedBoxes(2);
    host->choose(panel);
    radio("rdb_nest")->click();
    combo("cmb_param")->setCurrentText(QStringLiteral("N2"));
    const uint64_t jobs = gf_backgroundJobsStarted();
    // Must exist before the click, so that the refusal is recorded here instead of waiting for a
    // user.
    ScriptedDialogAnswers answers;
    host->btn_okay->click();
    waitForJobs();
    ASSERT_EQ(answers.requests().size(), 1u);
    EXPECT_EQ(answers.requests()[0].text, kRefused);
    EXPECT_EQ(answers.requests()[0].type, 2);
    EXPECT_EQ(gf_backgroundJobsStarted(), jobs);
    // The refusal is decided before the panel hands over to the operation, so even the probe sees
    // nothing.
    EXPECT_TRUE(panel->runs.empty());
    EXPECT_EQ(notices(), 0);
    // The values already written stay, the height reduced by the set's.
    EXPECT_EQ(PackSettings::instance().nestParamName, QStringLiteral("N2"));

    // The scaffold panel's entry refuses alike, and runs a usable set in its own mode.
    bvk::PknestParam fine;
    fine.init(0.f, 2.f, 0.f);
    bvk::PknestParam tooFine;
    tooFine.init(0.f, 0.2f, 0.f);
    // The height is set again before each call, because nesting lowers the stored value by the
    // set's own height and both calls should start from the same 120.
    PackSettings::instance().sizeZ = 120.f;
    EXPECT_FALSE(Packing3dFuncUI::nestWithParam(&tooFine, true));
    ASSERT_EQ(answers.requests().size(), 2u);
    EXPECT_EQ(answers.requests()[1].text, kRefused);
    EXPECT_EQ(gf_backgroundJobsStarted(), jobs);
    PackSettings::instance().sizeZ = 120.f;
    EXPECT_TRUE(Packing3dFuncUI::nestWithParam(&fine, true));
    EXPECT_TRUE(bvk::PackNest3D::instance()->dentalMode);
    EXPECT_EQ(gf_backgroundJobsStarted(), jobs + 1);
    waitForJobs();
    EXPECT_EQ(answers.requests().size(), 2u);
}

// A nesting cancelled after its first placement ends on the cancel, not on the finished notice;
// the same nesting run to its end is announced once.
TEST_F(Packing3dFuncUITest, ACancelledNestingIsNotAnnouncedAsFinished)
{
    addSelectedBoxes(3);
    host->choose(panel);
    radio("rdb_nest")->click();
    combo("cmb_param")->setCurrentText(QStringLiteral("N1"));
    // The cancelled run goes first, so the second one also shows that a cancel does not carry over
    // to the next job.
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "run to its end");
        // Atomic because the hook counts on the job's thread while the test reads the value on its
        // own.
        std::atomic<int> placed{0};
        gf_setNestPlacedHook([&placed, cancel](int) {
            // The old value is compared, so only the first placement cancels. The count then stays
            // at 1, against 3 when all the parts are placed.
            if (placed++ == 0 && cancel)
                bvk::SynchMP::instance()->cancelled = true;
        });
        const int before = notices();
        host->btn_okay->click();
        waitForJobs();
        // The hook refers to a counter local to this pass, so it has to be removed before the pass
        // ends, and only after the job has finished.
        gf_setNestPlacedHook(nullptr);
        const uint64_t job = gf_backgroundJobsStarted();
        // The count of started jobs doubles as the number of the latest one, so equality means
        // that this very run was cancelled.
        EXPECT_EQ(gf_lastCancelledJob() == job, cancel);
        EXPECT_EQ(placed.load(), cancel ? 1 : 3);
        EXPECT_EQ(notices() - before, cancel ? 0 : 1);
    }
}

TEST_F(Packing3dFuncUITest, GroupWarningOnEveryCheck)
{
    setBench(2, 2, 100.f, 0.f, 0);
    host->choose(panel);
    EXPECT_FALSE(check("ckb_group")->isEnabled());
    combo("cmb_split")->setCurrentIndex(1);
    ASSERT_TRUE(check("ckb_group")->isEnabled());
    ScriptedDialogAnswers answers;
    for (int i = 0; i < 4; ++i)
        check("ckb_group")->click();
    // Checked twice, unchecked twice: only the checks warn.
    ASSERT_EQ(answers.requests().size(), 2u);
    for (const DialogRequest& r : answers.requests()) {
        EXPECT_EQ(r.ask, DialogAsk::Message);
        EXPECT_EQ(r.text, kGroupWarning);
        EXPECT_EQ(r.type, 1);
        EXPECT_EQ(r.seconds, 0);
    }
    // Back to the whole platform clears and locks the box.
    check("ckb_group")->click();
    combo("cmb_split")->setCurrentIndex(0);
    EXPECT_FALSE(check("ckb_group")->isChecked());
    EXPECT_FALSE(check("ckb_group")->isEnabled());
}

TEST_F(Packing3dFuncUITest, BackupReachesFlatPackingAndNeverNesting)
{
    const struct {
        const char* mode;
        bool backup, expected;
        bvk::Function3D* op;
    } rows[] = {
        {"rdb_flat", true, true, bvk::PackFlat2D::instance()},
        {"rdb_flat", false, false, bvk::PackFlat2D::instance()},
        {"rdb_nest", true, false, bvk::PackNest3D::instance()},
        {"rdb_nest", false, false, bvk::PackNest3D::instance()},
    };
    host->choose(panel);
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.mode << " " << row.backup);
        radio(row.mode)->click();
        panel->runs.clear();
        // The page hides this box, but the host passes its state to execute whether it is visible
        // or not.
        host->ckb_backup->setChecked(row.backup);
        host->btn_okay->click();
        // Nothing is selected, so no job starts, yet the call still reaches the probe, and the
        // flag can be checked without any packing.
        ASSERT_EQ(panel->runs.size(), 1u);
        EXPECT_EQ(panel->runs[0].first, row.op);
        EXPECT_EQ(panel->runs[0].second, row.expected);
    }
}

TEST_F(Packing3dFuncUITest, NoNoticeWhenNoJobRan)
{
    host->choose(panel);
    // Nothing selected.
    host->btn_okay->click();
    EXPECT_EQ(panel->runs.size(), 1u);
    EXPECT_EQ(notices(), 0);
    // The runner still busy with another job: the start is refused.
    addSelectedBoxes(2);
    std::atomic<bool> release{false};
    // Keeps the runner occupied until release is set. The job reads a local of this test, so
    // nothing between here and the wait may leave the test early.
    ASSERT_TRUE(gf_startBackgroundJob([&release] {
        while (!release)
            QThread::msleep(1);
    }));
    host->btn_okay->click();
    // Must come before the wait, which would otherwise never end.
    release = true;
    waitForJobs();
    EXPECT_EQ(panel->runs.size(), 2u);
    EXPECT_EQ(notices(), 0);
    // A cell edge the flat packer refuses: no job either.
    addFlat("F0", 0.f, 90);
    combo("cmb_param")->setCurrentText(QStringLiteral("F0"));
    // A combo box that is not editable silently ignores an unknown text. Without this check the
    // click could run with the previous set and test something else.
    ASSERT_EQ(combo("cmb_param")->currentText(), QStringLiteral("F0"));
    host->btn_okay->click();
    waitForJobs();
    EXPECT_EQ(notices(), 0);
}

TEST_F(Packing3dFuncUITest, DentalFormAndResetFlat)
{
    // Made as a child of the host but not added as a page, so it is never activated by the host,
    // which still deletes it in TearDown.
    auto* dental = new Packing3dFuncUI(host.get());
    dental->useDentalLayout();
    dental->show();
    EXPECT_TRUE(dental->findChild<QWidget*>(QStringLiteral("wgt_main"))->isHidden());
    EXPECT_FALSE(dental->findChild<QLabel*>(QStringLiteral("lbl_param"))->isHidden());
    EXPECT_TRUE(dental->findChild<QRadioButton*>(QStringLiteral("rdb_flat"))->isChecked());
    EXPECT_FALSE(saveShot(dental, QStringLiteral("dental_packing")).isEmpty());

    // The automatic chain's reset: flat over the whole platform with the flat set used last.
    setBench(2, 2, 100.f, 0.f, 0);
    // Written straight into the record, without an Okay: resetFlat has to find the name there, not
    // in the combo.
    PackSettings::instance().flatParamName = QStringLiteral("F2");
    host->choose(panel);
    radio("rdb_nest")->click();
    box("spb_sizeX")->setValue(50);
    box("spb_sizeY")->setValue(60);
    panel->resetFlat();
    EXPECT_TRUE(radio("rdb_flat")->isChecked());
    EXPECT_EQ(box("spb_sizeX")->value(), 0.0);
    EXPECT_EQ(box("spb_sizeY")->value(), 0.0);
    EXPECT_EQ(combo("cmb_param")->currentText(), QStringLiteral("F2"));
    // Independent plates and kept-clear screws go back to the whole platform.
    combo("cmb_split")->setCurrentIndex(1);
    check("ckb_bolts")->setChecked(true);
    // Chosen but not confirmed with Okay, so the record still names F2 and the second reset must
    // return to that.
    combo("cmb_param")->setCurrentText(QStringLiteral("F1"));
    panel->resetFlat();
    EXPECT_FALSE(check("ckb_bolts")->isChecked());
    EXPECT_EQ(combo("cmb_split")->currentIndex(), 0);
    EXPECT_EQ(combo("cmb_param")->currentText(), QStringLiteral("F2"));
}
