// The dental tool over the real panels and the embedded support tool: the numbered step lists
// (numbered once, also after a language change), the page, OK row, message and title of every
// step, the icon of each kind of work, the frame size on show, what OK does on each step, and
// the operation ending on hide only once a running background job has finished.

#include "tests/ui/views/ViewFixtures.h"

#include "tests/app/WidgetOverlaps.h"

#include "foundation/ProcessState.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkSettings.h"
#include "operations/Function3D.h"
#include "operations/Support3D.h"
#include "params/BenchParam.h"
#include "scene/Bench3D.h"
#include "slicing/PartSlicer.h"
#include "supports/SprtGenerator_.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/kit/StandardButtons.h"
#include "ui/panels/Scaffold3dFuncUI.h"
#include "ui/params/StackWidgetUI.h"
#include "ui/views/Dental3dToolUI.h"
#include "ui/views/Support3dToolUI.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>
#include <cmath>

#include <memory>

using bvk::Function3D;
using bvk::Support3D;
using Okay = Dental3dToolUI::OkayAction;

namespace {

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// The tool works on process-wide state: the current bench, the support generators, the mesh slicer
// hook, the support settings and the operation title. SetUp() gives these tests a known start and
// TearDown() undoes it in an order that keeps everything alive while something may still use it.
class DentalTool : public ViewTest
{
protected:
    std::unique_ptr<Dental3dToolUI> tool;
    // Collects the messages raised during a test, so none waits for a user and a test can check
    // what was asked, or that nothing was.
    std::unique_ptr<ScriptedDialogAnswers> unasked;
    bvk::BenchParam bench;
    const bvk::BenchParam* savedBench = nullptr;

    void SetUp() override
    {
        ViewTest::SetUp();
        unasked = std::make_unique<ScriptedDialogAnswers>();
        bench.resetDefaults();
        savedBench = bvk::currentBenchParam;
        // The global points into this fixture object, so it must be put back before the fixture is
        // destroyed.
        bvk::currentBenchParam = &bench;
        SprtSettings::instance().show_estg = false;
        ProcessState::instance().currentOperationTitle.clear();
        // Built last, so that whatever its constructor reads from the bench and the settings is
        // already the test's own.
        tool = std::make_unique<Dental3dToolUI>();
    }
    void TearDown() override
    {
        // Jobs are waited for before anything is destroyed, because a running one may still use
        // the tool, the generators or the bench.
        waitForJobs();
        tool.reset();
        // A family that was never used may have no generator, hence the null check. The current
        // generator is then reset as well, so that the next test doesn't start with the one this
        // test left selected.
        for (int f = 0; f < 4; ++f)
            if (Support3D::familyGenerator(f) != nullptr)
                Support3D::familyGenerator(f)->clearAll();
        Support3D::instance()->generator = nullptr;
        bvk::gf_setMeshLayerSlicer(nullptr);
        unasked.reset();
        ProcessState::instance().currentOperationTitle.clear();
        SprtSettings::instance().resetDefaults();
        bvk::currentBenchParam = savedBench;
        ViewTest::TearDown();
    }
    const Dental3dToolUI::Form& ui() const { return tool->form(); }
    QRadioButton* byName(const char* name) const
    {
        auto* b = tool->findChild<QRadioButton*>(QLatin1String(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    // The user's way to a step: its kind of work, then the step itself.
    void choose(const char* type, const char* step) const
    {
        // Clicking the kind alone is not enough: each kind has a step of its own already checked,
        // as the start test shows, and that may not be the step wanted.
        byName(type)->click();
        byName(step)->click();
    }
};

struct StepCase {
    const char* type;
    const char* step;
    const char* page;
    bool okayShown;
    Okay okay;
};

// The page alone doesn't identify a step: both e-stage steps use tab_split, two scaffold steps
// share tab_scafold, and tab_pack serves crowns and scaffolds. The rows without an OK button are
// exactly those with Okay::None; rdb_estg_suprt keeps its OK despite being a support step.
const StepCase kSteps[] = {
    {"rdb_crown", "rdb_crwn_rot", "tab_adjust", true, Okay::PanelExecute},
    {"rdb_crown", "rdb_crwn_pack", "tab_pack", true, Okay::PanelExecute},
    {"rdb_crown", "rdb_crwn_suprt", "tab_suprt", false, Okay::None},
    {"rdb_estage", "rdb_estg_split", "tab_split", true, Okay::PanelExecute},
    {"rdb_estage", "rdb_estg_suprt", "tab_split", true, Okay::PanelExecute},
    {"rdb_scaffold", "rdb_scaf_init", "tab_scafold", true, Okay::ScaffoldInit},
    {"rdb_scaffold", "rdb_scaf_angle", "tab_scafold", true, Okay::ScaffoldAdjust},
    {"rdb_scaffold", "rdb_scaf_rib", "tab_fortify", true, Okay::PanelExecute},
    {"rdb_scaffold", "rdb_scaf_pack", "tab_pack", true, Okay::PanelExecute},
    {"rdb_scaffold", "rdb_scaf_suprt", "tab_suprt", false, Okay::None},
    {"rdb_scaffold", "rdb_scaf_edge", "tab_suprt", false, Okay::None},
};

// A crown as a solid of revolution, a little flattened across: a cavity open at the bottom for
// the stump, a neck and a bulge whose underside leans 30 degrees from the horizontal, and the
// occlusal dome on top. Closed and outward, so the support design takes it as a solid.
bvk::Mesh3D crownMesh(float scale, float flatten, int segments)
{
    // Pairs of radius and height, from the roof of the cavity down its wall, around the lower rim
    // and up the outside. The bulge's underside runs from (3.2, 0.5) to (4.9, 1.5), a rise of 1.0
    // over 1.7 and so about 30 degrees.
    const float profile[][2] = {{0.0f, 2.0f}, {2.0f, 1.8f}, {2.2f, 0.0f}, {3.0f, 0.0f}, {3.2f, 0.5f},
                                {4.9f, 1.5f}, {5.0f, 4.0f}, {4.0f, 6.0f}, {0.0f, 6.5f}};
    // The first and last entries lie on the axis and become single points; only the entries
    // between them become rings. Nine entries give seven rings.
    const int rings = int(sizeof(profile) / sizeof(profile[0])) - 2;
    std::vector<P3> points{{0.0f, 0.0f, profile[0][1] * scale}};
    for (int k = 1; k <= rings; ++k)
        for (int j = 0; j < segments; ++j) {
            const double a = 2.0 * M_PI * j / segments;
            const float r = profile[k][0] * scale;
            // Only Y is flattened, so the cross-section becomes an ellipse whose full width stays
            // along X.
            points.push_back({float(r * std::cos(a)), float(r * flatten * std::sin(a)), profile[k][1] * scale});
        }
    // Taken before the push, so it is the index the top point is about to get: with 24 segments, 1
    // + 7 * 24 = 169.
    const uint32_t top = uint32_t(points.size());
    points.push_back({0.0f, 0.0f, profile[rings + 1][1] * scale});
    // Rings count from 1 because point 0 is the cavity's roof. The modulo joins the last segment
    // to the first: with 24 segments, at(1, 24) is point 1 again, and ring 2 starts at point 25.
    const auto at = [segments](int ring, int j) { return uint32_t(1 + (ring - 1) * segments + (j % segments)); };
    std::vector<std::array<uint32_t, 3>> triangles;
    // The corner order matters: neighbouring triangles run along their shared edge in opposite
    // directions, which keeps all faces turned outward. Each segment adds 14 triangles, one at
    // each end and two for each of the six bands between rings. Changing the order in one line
    // alone would break the closed solid.
    for (int j = 0; j < segments; ++j) {
        triangles.push_back({0, at(1, j + 1), at(1, j)});
        for (int k = 1; k < rings; ++k) {
            triangles.push_back({at(k, j), at(k, j + 1), at(k + 1, j + 1)});
            triangles.push_back({at(k, j), at(k + 1, j + 1), at(k + 1, j)});
        }
        triangles.push_back({at(rings, j), at(rings, j + 1), top});
    }
    return makeMesh(points, triangles);
}

struct CrownCase {
    float scale;
    float flatten;
    int segments;
};

} // namespace

TEST_F(DentalTool, CrownWizardRotatesNestsAndSupportsEveryCrown)
{
    // This hook is not part of SetUp(); the one test that generates supports installs it, and
    // TearDown() removes it.
    bvk::gf_setMeshLayerSlicer(sliceMeshLayers);
    const CrownCase crowns[] = {{1.0f, 0.85f, 24}, {0.9f, 0.8f, 20}, {1.1f, 0.9f, 28}, {0.8f, 1.0f, 16},
                                {1.2f, 0.75f, 32}, {1.0f, 0.95f, 18}};
    std::vector<Part3D*> parts;
    for (size_t i = 0; i < sizeof(crowns) / sizeof(crowns[0]); ++i) {
        const CrownCase& c = crowns[i];
        Part3D* part = addMesh(crownMesh(c.scale, c.flatten, c.segments), "crown.stl");
        ASSERT_NE(part, nullptr);
        ASSERT_NE(part->entry, nullptr);
        // Checked before the wizard runs, so that a mesh taken for an open sheet is blamed on
        // crownMesh() and not on the support step.
        ASSERT_NE(part->entry->meshType, bvk::MeshData3D::TypeSheet) << "crown " << i << " is closed";
        {
            // Element 12 is the X shift, so crown i starts at 15 * i. The widest crown is 2 * 5 *
            // 1.2 = 12 across, so none overlap at the start.
            const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 15.0f * float(i), 0, 0, 1};
            // Matrix and box are changed under one hold of the scene lock, so other threads that
            // take it never see the new position with the old box. The braces release it before
            // the next part is added.
            std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
            part->applyMatrix(m);
            part->computeBox(part->box, part->trfm);
        }
        parts.push_back(part);
    }
    std::vector<uint16_t> ids;
    for (Part3D* p : parts)
        ids.push_back(uint16_t(p->id));
    doc->updateSelectionBox(false);
    tool->show();

    // The three crown steps as the user runs them: OK on the first two, the support tool's own
    // Generate on the third.
    const auto runSteps = [this] {
        // Each step is waited for before the next begins, because nesting works on the rotated
        // crowns and the supports on the nested ones.
        choose("rdb_crown", "rdb_crwn_rot");
        ui().btn_okay->click();
        waitForJobs();
        choose("rdb_crown", "rdb_crwn_pack");
        ui().btn_okay->click();
        waitForJobs();
        choose("rdb_crown", "rdb_crwn_suprt");
        ui().tab_suprt->form().btn_generate->click();
        waitForJobs();
    };

    // Nothing selected: each step says so, naming what to do, and nothing is made or moved.
    const P3 firstCorner{parts[0]->box.x0, parts[0]->box.y0, parts[0]->box.z0};
    runSteps();
    // A copy, not a reference: the second run may add requests to unasked, while this list stays
    // at the first three. Its size is then the index from which later messages would be new.
    const std::vector<DialogRequest> asked = unasked->requests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].text, Dental3dToolUI::noPartText(gf_buttonText(BtnRotate)));
    EXPECT_EQ(asked[1].text, Dental3dToolUI::noPartText(Function3D::shortTitle(3)));
    EXPECT_EQ(asked[2].text, Support3dToolUI::noPartText());
    for (const DialogRequest& r : asked) {
        EXPECT_EQ(r.ask, DialogAsk::Message);
        EXPECT_TRUE(r.text.contains(utf8("全选"))) << r.text.toStdString();
    }
    EXPECT_FALSE(Support3D::anySupportUnder(ids));
    EXPECT_EQ(parts[0]->box.x0, firstCorner.x);
    EXPECT_EQ(parts[0]->box.y0, firstCorner.y);
    for (const QString& line : messages)
        EXPECT_FALSE(line.contains(utf8("已经完成"))) << line.toStdString();

    // All selected: every crown stands on columns that reach the platform, and nothing is asked.
    PartsManager::setSelected(0, true);
    // The selection box is brought up to date after the selection changes, before any step can
    // rely on it.
    doc->updateSelectionBox(false);
    runSteps();
    // Starts behind the three messages of the first run, so that only those raised with crowns
    // selected count as failures, each with its own text.
    for (size_t k = asked.size(); k < unasked->requests().size(); ++k)
        ADD_FAILURE() << "asked: " << unasked->requests()[k].text.toStdString();
    for (size_t i = 0; i < parts.size(); ++i) {
        // Has to end the test if it fails, since front() on an empty list is undefined.
        ASSERT_FALSE(parts[i]->childs.empty()) << "crown " << i << " got no support";
        const Part3D* support = PartsManager::findPart(parts[i]->childs.front());
        ASSERT_NE(support, nullptr);
        // Together the two heights show a real column: the bottom must be within 0.01 of the
        // platform at height zero or below, and the top must rise above 0.5, which something lying
        // flat would not do.
        EXPECT_LE(support->box.z0, 0.01f) << "crown " << i;
        EXPECT_GT(support->box.z1, 0.5f) << "crown " << i << ": the columns reach up to the overhang";
    }
}

TEST_F(DentalTool, StepsAreNumberedOnceAlsoAfterALanguageChange)
{
    // The expected texts are put together from the same title functions the program offers, so a
    // reworded title doesn't break the test. What is pinned down is the number, which starts again
    // at 1 for each kind of work.
    const struct {
        const char* step;
        QString text;
    } cases[] = {
        {"rdb_crwn_rot", "[1] " + gf_buttonText(BtnRotate)},
        {"rdb_crwn_pack", "[2] " + Function3D::shortTitle(3)},
        {"rdb_crwn_suprt", "[3] " + Function3D::shortTitle(2)},
        {"rdb_estg_split", "[1] " + Function3D::shortTitle(18)},
        {"rdb_estg_suprt", "[2] " + Function3D::shortTitle(2)},
        {"rdb_scaf_init", "[1] " + Scaffold3dFuncUI::stepText(0)},
        {"rdb_scaf_angle", "[2] " + Scaffold3dFuncUI::stepText(1)},
        {"rdb_scaf_rib", "[3] " + Function3D::shortTitle(10)},
        {"rdb_scaf_pack", "[4] " + Function3D::shortTitle(3)},
        {"rdb_scaf_suprt", "[5] " + Function3D::shortTitle(2)},
        {"rdb_scaf_edge", "[6] " + utf8("强化")},
    };
    // The event comes before the checks of the second round. If the number were put in front of
    // the text already shown, that round would find "[1] [1] ..." instead of "[1] ...".
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(tool.get(), &change);
        }
        for (const auto& c : cases)
            EXPECT_EQ(byName(c.step)->text(), c.text) << c.step << " round " << round;
    }
    EXPECT_EQ(ui().rdb_crown->text(), utf8("牙冠"));
    EXPECT_EQ(ui().rdb_estage->text(), Function3D::shortTitle(17) + gf_bracketed(utf8("外部")));
    EXPECT_EQ(ui().rdb_scaffold->text(), Function3D::shortTitle(17) + gf_bracketed(utf8("内置")));
}

TEST_F(DentalTool, StartsOnCrownRotateAndShowsWithItsOwnFrameSize)
{
    // The spies are set before show(), because the size is announced while the tool is being shown
    // and a later spy would miss it.
    QSignalSpy sizes(tool.get(), &Dental3dToolUI::changeFixSize);
    QSignalSpy titles(tool.get(), &Dental3dToolUI::changeTitle);
    tool->show();
    ASSERT_EQ(sizes.count(), 1);
    EXPECT_EQ(sizes.at(0).at(0).toInt(), 580);
    EXPECT_EQ(sizes.at(0).at(1).toInt(), 300);
    ASSERT_FALSE(titles.isEmpty());
    EXPECT_EQ(titles.last().at(0).toString(), utf8("牙冠处理向导"));
    // All three kinds have their first step checked from the start, though only the crown's list
    // is on show.
    EXPECT_TRUE(ui().rdb_crwn_rot->isChecked());
    EXPECT_TRUE(ui().rdb_scaf_init->isChecked());
    EXPECT_TRUE(ui().rdb_estg_split->isChecked());
    EXPECT_EQ(ui().stkw_menu->currentWidget()->objectName(), QStringLiteral("tab_adjust"));
    EXPECT_FALSE(ui().wgt_crown->isHidden());
    EXPECT_TRUE(ui().wgt_estage->isHidden());
    EXPECT_TRUE(ui().wgt_scaffold->isHidden());
    EXPECT_EQ(tool->fixedWidth(), 560);
}

// Every step: its page, whether OK shows (the support steps use the support tool's buttons),
// the title the panels quote and what OK would do.
TEST_F(DentalTool, EachStepShowsItsPageOkayRowTitleAndOkayAction)
{
    tool->show();
    for (const StepCase& c : kSteps) {
        choose(c.type, c.step);
        QRadioButton* step = byName(c.step);
        EXPECT_EQ(ui().stkw_menu->currentWidget()->objectName(), QLatin1String(c.page)) << c.step;
        // isHidden() tells whether the widget itself was hidden, whatever the state of its
        // parents, which isVisible() would mix in.
        EXPECT_EQ(!ui().btn_okay->isHidden(), c.okayShown) << c.step;
        EXPECT_EQ(!ui().lbl_mesg->isHidden(), c.okayShown) << c.step;
        EXPECT_EQ(!ui().lbl_space->isHidden(), c.okayShown) << c.step;
        // Compared with the tooltip and not the button's text, as the text carries the step number
        // in front.
        EXPECT_EQ(ProcessState::instance().currentOperationTitle, step->toolTip()) << c.step;
        EXPECT_EQ(tool->okayAction(), c.okay) << c.step;
    }
}

// In the main window's tool frame (580 x the height asked, at least 300, less its 5 + 28 px title
// row) every step's page, message and OK row lie side by side, and a warning is shown whole.
TEST_F(DentalTool, EveryStepFitsTheToolFrameWithoutOverlaps)
{
    QWidget frame;
    auto* column = new QVBoxLayout(&frame);
    column->setContentsMargins(0, 0, 0, 0);
    // From here the frame is also the tool's Qt parent and would delete it, although the fixture's
    // unique_ptr owns it. That is why the tool is detached again at the end.
    tool->setParent(&frame);
    column->addWidget(tool.get());
    frame.setFixedSize(580, 300 - 33);
    // Plays the part of the main window: the requested height includes the 33 px title row, so a
    // request for 300 leaves 267 for the tool. With the frame as context object, the connection
    // ends when the frame is destroyed.
    QObject::connect(tool.get(), &Dental3dToolUI::changeFixSize, &frame,
                     [&frame](int, int height) { frame.setFixedHeight(height - 33); });
    frame.show();
    for (const StepCase& c : kSteps) {
        choose(c.type, c.step);
        // The layout is forced and pending events are run before measuring, otherwise the geometry
        // could still be that of the previous step.
        frame.layout()->activate();
        QCoreApplication::processEvents();
        for (const auto& o : app_test::gf_overlappingSiblings(&frame))
            ADD_FAILURE() << c.step << ": " << o.first->objectName().toStdString() << " lies over "
                          << o.second->objectName().toStdString() << " by " << o.common.width() << " x "
                          << o.common.height();
        const QRect page = ui().stkw_menu->geometry();
        // Overlaps alone would not reveal a page squeezed below its minimum height, nor a wrapped
        // message cut off at the bottom, so both heights are compared with what the contents need.
        EXPECT_GE(page.height(), ui().stkw_menu->currentWidget()->minimumSizeHint().height()) << c.step;
        if (!ui().lbl_mesg->text().isEmpty()) {
            EXPECT_GE(ui().lbl_mesg->height(), ui().lbl_mesg->heightForWidth(ui().lbl_mesg->width())) << c.step;
        }
    }
    // Must come before the frame leaves scope. If the frame deleted its child, the unique_ptr in
    // TearDown() would delete the tool a second time.
    tool->setParent(nullptr);
}

TEST_F(DentalTool, EStageStepsWarnInColourAndOtherStepsClearTheMessage)
{
    tool->show();
    choose("rdb_estage", "rdb_estg_split");
    EXPECT_EQ(ui().lbl_mesg->text(), utf8("注意：请勿分裂【桁架支撑】或【强化支撑】！"));
    EXPECT_TRUE(ui().lbl_mesg->styleSheet().contains(QLatin1String("#f06000"))) << ui().lbl_mesg->styleSheet().toStdString();
    choose("rdb_estage", "rdb_estg_suprt");
    EXPECT_EQ(ui().lbl_mesg->text(), utf8("提示：请在零件列表中将【桁架支撑】和【强化支撑】拖到任一支架零件下面！！！"));
    EXPECT_TRUE(ui().lbl_mesg->styleSheet().contains(QLatin1String("#ff0000"))) << ui().lbl_mesg->styleSheet().toStdString();
    // Comes straight after a step with a warning, so a text that was not cleared would still be
    // there.
    choose("rdb_crown", "rdb_crwn_pack");
    EXPECT_TRUE(ui().lbl_mesg->text().isEmpty());
}

TEST_F(DentalTool, EachKindAnnouncesItsIconAndTheClosedToolShowsCrownOrScaffold)
{
    tool->show();
    // Set up only after show(), so that announcements made while showing are not recorded.
    QSignalSpy icons(tool.get(), &Dental3dToolUI::changeIcon);
    const struct {
        const char* type;
        // A pointer to member names the button whose icon the closed tool has to carry. For the
        // e-stage this is the scaffold's button, although the icon announced on the click is the
        // e-stage's own.
        QRadioButton* Dental3dToolUI::Form::*shown;
    } cases[] = {{"rdb_crown", &Dental3dToolUI::Form::rdb_crown},
                 {"rdb_estage", &Dental3dToolUI::Form::rdb_scaffold},
                 {"rdb_scaffold", &Dental3dToolUI::Form::rdb_scaffold}};
    for (const auto& c : cases) {
        icons.clear();
        byName(c.type)->click();
        ASSERT_FALSE(icons.isEmpty()) << c.type;
        // Copies of one QIcon share their cache key, so equal keys mean the same icon without
        // comparing pixels.
        EXPECT_EQ(icons.last().at(0).value<QIcon>().cacheKey(), byName(c.type)->icon().cacheKey()) << c.type;
        EXPECT_EQ(tool->currentIcon().cacheKey(), (ui().*c.shown)->icon().cacheKey()) << c.type;
    }
}

TEST_F(DentalTool, HidingWhileABackgroundJobRunsEndsTheOperationOnlyAfterIt)
{
    tool->show();
    choose("rdb_crown", "rdb_crwn_pack");
    // Must be non-zero, since zero is what the test later takes as the sign that the operation has
    // ended.
    const int type = bvk::currentOperationType;
    ASSERT_NE(type, 0);
    // The job holds this flag by reference, so the job has to be over before the test returns;
    // waitForJobs() below sees to that. It is atomic because two threads use it.
    std::atomic<bool> release{false};
    ASSERT_TRUE(gf_startBackgroundJob([&release] {
        while (!release)
            QThread::msleep(1);
    }));
    tool->hide();
    // qWait() keeps the event loop running, which gives a teardown that came too early the chance
    // to happen and be seen. A plain sleep would hold it back and hide the error.
    QTest::qWait(60);
    EXPECT_EQ(bvk::currentOperationType, type) << "not torn down under the running job";
    release = true;
    waitForJobs();
    // The operation may end only through later events, after the job itself is done, so this polls
    // for up to 200 * 10 ms = 2 s and leaves as soon as the type is zero. A timeout shows up in
    // the check that follows.
    for (int i = 0; i < 200 && bvk::currentOperationType != 0; ++i)
        QTest::qWait(10);
    EXPECT_EQ(bvk::currentOperationType, 0);
}
