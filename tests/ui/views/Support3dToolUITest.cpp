// The support tool over the real support operation: frame sizes, the family table, e-Stage's
// parameter list and editor start, the x-ray cut in tenths, Analyse and Generate behind the
// progress window (real stick supports under a floating plate), Clear's question, a cancelled
// generation, the failed e-Stage exchange and the dental instance.

#include "tests/ui/views/ViewFixtures.h"

#include "foundation/TextHelpers.h"
#include "foundation/UiSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/TriangleSoup.h"
#include "operations/Support3D.h"
#include "params/BenchParam.h"
#include "scene/Bench3D.h"
#include "scene/OperationScene.h"
#include "slicing/PartSlicer.h"
#include "supports/SprtGenerator_.h"
#include "supports/SprtPart_.h"
#include "tests/supports/SupportDoubles.h"
#include "tests/supports/SupportScenes.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/params/ParamComboxUI.h"
#include "ui/views/Support3dToolUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <array>
#include <atomic>
#include <memory>
#include <set>

using bvk::Support3D;

namespace {

// Source literals are UTF-8; decoding them explicitly keeps the Chinese texts independent of the
// locale.
QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Support objects whose columns are built only once the progress window has been cancelled.
class SlowObject : public supports_test::RecordingPart
{
public:
    // Set once collectGeometry() has run, which proves that the cancel was really sent. It is
    // static and keeps its value between runs, so a test clears it first; it is atomic because
    // background work sets it and the test reads it.
    static std::atomic<bool>& collecting()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }
    // Set: the cancel comes while the design runs instead.
    static std::atomic<bool>& cancelInDesign()
    {
        // Shared by all objects of the class, so a test that sets it has to clear it again.
        static std::atomic<bool> flag{false};
        return flag;
    }
    // Returns true even when it sends the cancel, so the caller can learn of the cancel only from
    // the flag.
    bool designOnMesh(std::vector<bvk::Primitive<3, 3, float>>&, Part3D*) override
    {
        if (cancelInDesign())
            bvk::SynchMP::instance()->cancelled = true;
        return true;
    }
    // Still delivers a real mesh after the cancel, so code that ignored the flag would have
    // geometry to add to the parts, and the tests would notice.
    void collectGeometry(bvk::Mesh3D out[3], const bvk::Primitive<3, 2, float>&) override
    {
        // The cancel the progress window's button sends, given as the columns are being built.
        collecting() = true;
        bvk::SynchMP::instance()->cancelled = true;
        out[0] = makeCube(1.0f);
    }
};

// Takes the place of the stick family's generator, so that the tool's own buttons lead to
// SlowObject.
class SlowGenerator : public bvk::SprtGenerator_
{
public:
    // The new object belongs to the caller.
    bvk::SprtPart_* newSupportPart() override { return new SlowObject; }
    // Accepts whatever parameters it is given and ignores them.
    bool setSupportParam(bvk::Parameter*) override { return true; }
};

// Runs the tool window against the real Support3D with a default platform and scripted dialog
// answers. It replaces several program globals, and TearDown puts them back after the jobs have
// ended and the window is gone.
class SupportTool : public ViewTest
{
protected:
    // A pointer, so that TearDown can destroy the window before the globals it works with are put
    // back.
    std::unique_ptr<Support3dToolUI> tool;
    Support3D* op = nullptr;
    // currentBenchParam points at this member during a test, so the saved pointer has to return
    // before the fixture is destroyed.
    bvk::BenchParam bench;
    const bvk::BenchParam* savedBench = nullptr;
    // What the stick family's slot held at the start; some tests put a generator from their own
    // stack there.
    bvk::SprtGenerator_* stickGenerator = nullptr;
    std::unique_ptr<ScriptedDialogAnswers> answers;

    void SetUp() override
    {
        ViewTest::SetUp();
        answers = std::make_unique<ScriptedDialogAnswers>();
        bench.resetDefaults();
        savedBench = bvk::currentBenchParam;
        bvk::currentBenchParam = &bench;
        // Gives the support code its function for cutting a mesh into layers; TearDown takes it
        // out again.
        bvk::gf_setMeshLayerSlicer(sliceMeshLayers);
        // With e-Stage off the window opens on stick supports. The tests that need e-Stage switch
        // it on themselves.
        SprtSettings::instance().show_estg = false;
        SprtSettings::instance().estg_cmd.clear();
        SprtSettings::instance().estg_lib.clear();
        op = Support3D::instance();
        stickGenerator = Support3D::familyGenerator(Support3D::StickFamily);
        // Built last, so that it finds the platform, the slicer function and the settings in
        // place.
        tool = std::make_unique<Support3dToolUI>();
    }
    void TearDown() override
    {
        waitForJobs();
        tool.reset();
        answers.reset();
        // Drops the designs of all four families, since the generators outlive the test. A family
        // without a generator is skipped.
        for (int f = 0; f < 4; ++f)
            if (Support3D::familyGenerator(f) != nullptr)
                Support3D::familyGenerator(f)->clearAll();
        // familyGenerator() returns a reference, so this assignment writes the slot itself.
        Support3D::familyGenerator(Support3D::StickFamily) = stickGenerator;
        op->generator = nullptr;
        Support3D::lastEStageMessage.clear();
        // A test's launcher captures that test's local variables by reference, so it must not stay
        // installed.
        Support3dToolUI::setEditorLauncher(nullptr);
        SprtSettings::instance().resetDefaults();
        DentSettings::instance().auto_job = false;
        bvk::gf_setMeshLayerSlicer(nullptr);
        bvk::currentBenchParam = savedBench;
        // 1.0 is the value the plane has while the x-ray cut is off.
        GlSettings::instance().clipPlane[3] = 1.0;
        ViewTest::TearDown();
    }
    const Support3dToolUI::Form& ui() const { return tool->form(); }
    // A 20 x 20 plate whose underside floats 20 mm above the platform.
    Part3D* addFloatingPlate(float x0, const char* name)
    {
        Part3D* part = addMesh(makeCube(10.0f), name);
        // Stored by columns, with the shift in the last four numbers. The 10 mm cube is doubled in
        // x and y and flattened to a fifth, 2 mm, then lifted by 20, so the plate lies between 20
        // and 22 mm.
        const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0.2f, 0, x0, 0, 20, 1};
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        part->applyMatrix(m);
        part->computeBox(part->box, part->trfm);
        return part;
    }
    // Generated supports are parts too, so this grows when Generate succeeds.
    static size_t partCount() { return bvk::PartsManager::parts().size(); }
    // The mesh as the only selected part, analysed with hanging supports on or off; what the
    // window asked or said meanwhile.
    std::vector<DialogRequest> analyseAlone(const bvk::Mesh3D& mesh, const char* name, bool hanging)
    {
        Part3D* part = addMesh(mesh, name);
        EXPECT_NE(part, nullptr);
        selectOnly({part});
        doc->updateSelectionBox(false);
        tool->show();
        // Set after show(), because choosing a family sets this box by itself.
        ui().ckb_stick_hang->setChecked(hanging);
        ui().btn_analyse->click();
        waitForJobs();
        // A copy of all requests of the test so far; later answers do not change it.
        return answers->requests();
    }
};

} // namespace

// The window tells its container the size it needs through changeFixSize. The test checks that
// size for stick supports and for e-Stage, then that the window returns to stick supports when the
// e-Stage switch is off.
TEST_F(SupportTool, FrameIsNarrowWithoutEStageAndStageModeIsLowAndWide)
{
    QSignalSpy sizes(tool.get(), &ToolUI_Interface::changeFixSize);
    tool->show();
    EXPECT_EQ(tool->fixedWidth(), 460);
    EXPECT_TRUE(ui().rdb_stage->isHidden());
    ASSERT_FALSE(sizes.isEmpty());
    EXPECT_EQ(sizes.back().at(0).toInt(), 460);
    // The announced height is 40 more than the window's own, which is its size hint less 5.
    EXPECT_EQ(sizes.back().at(1).toInt(), tool->sizeHint().height() - 5 + 40);
    EXPECT_EQ(bvk::currentOperationType, bvk::FUNC_SUPPORT);
    // QIcon has no comparison operator; copies of one icon share the cache key.
    EXPECT_EQ(tool->currentIcon().cacheKey(), ui().rdb_stick->icon().cacheKey());

    SprtSettings::instance().show_estg = true;
    // 85 selects e-Stage, and 81 to 84 the four built-in families.
    tool->openSupportType(85);
    EXPECT_TRUE(ui().rdb_stage->isChecked());
    EXPECT_EQ(tool->fixedWidth(), 540);
    EXPECT_EQ(tool->fixedHeight(), 163);
    EXPECT_EQ(sizes.back().at(0).toInt(), 540);
    // The fixed 163 plus the same 40.
    EXPECT_EQ(sizes.back().at(1).toInt(), 203);
    // e-Stage has no generator in the program, so Support3D is left without one and no support
    // operation is active.
    EXPECT_EQ(op->generator, nullptr);
    EXPECT_EQ(bvk::currentOperationType, 0);
    EXPECT_TRUE(ui().btn_analyse->isHidden());
    EXPECT_FALSE(ui().btn_close->isHidden());
    EXPECT_FALSE(ui().ckb_stage_thick->isHidden());

    // Shown again with the switch off: back to stick supports.
    tool->hide();
    SprtSettings::instance().show_estg = false;
    tool->show();
    EXPECT_TRUE(ui().rdb_stick->isChecked());
    EXPECT_EQ(sizes.back().at(0).toInt(), 460);
    // 80 and 86 lie just outside the known range 81 to 85 and have to leave the choice alone.
    tool->openSupportType(80);
    tool->openSupportType(86);
    EXPECT_TRUE(ui().rdb_stick->isChecked());
}

// Goes through the four families on one window, so each row also shows that nothing of the
// previous family's boxes is left over.
TEST_F(SupportTool, EachFamilySetsItsOptionBoxesAndGenerator)
{
    tool->show();
    const struct {
        int id;
        int family;
        bool simplify, simplifyShown, hang, frameShown;
        // The same box is labelled differently for trusses than for the other families.
        const char* frameText;
        // Expected state of ckb_stage_share, on for trusses and trees only.
        bool shared;
    } rows[] = {
        {81, Support3D::StickFamily, true, true, false, false, "树干框架", false},
        {82, Support3D::TrussFamily, false, true, true, true, "桁架框架", true},
        {83, Support3D::TreeFamily, false, true, true, true, "树干框架", true},
        {84, Support3D::NetsFamily, false, false, true, false, "树干框架", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        tool->openSupportType(r.id);
        // The operation has to use the very generator held in the family's slot, not a copy.
        EXPECT_EQ(op->generator, Support3D::familyGenerator(r.family));
        EXPECT_EQ(bvk::currentOperationType, bvk::FUNC_SUPPORT);
        EXPECT_EQ(ui().ckb_smpl_edge->isChecked(), r.simplify);
        // isHidden() reports the widget's own state, so the result does not depend on whether its
        // parents are on screen.
        EXPECT_EQ(!ui().ckb_smpl_edge->isHidden(), r.simplifyShown);
        EXPECT_EQ(ui().ckb_stick_hang->isChecked(), r.hang);
        EXPECT_EQ(!ui().ckb_view_frame->isHidden(), r.frameShown);
        EXPECT_EQ(ui().ckb_view_frame->text(), utf8(r.frameText));
        EXPECT_EQ(ui().ckb_stage_share->isChecked(), r.shared);
        EXPECT_TRUE(ui().ckb_stage_thick->isHidden());
        EXPECT_FALSE(ui().btn_analyse->isHidden());
        EXPECT_TRUE(ui().btn_close->isHidden());
        EXPECT_TRUE(ui().btn_poly_okay->isHidden());
        EXPECT_EQ(ui().cmb_pick_type->currentIndex(), 1);
    }
    // With the e-Stage switch on, stick supports start with the polyline add type.
    SprtSettings::instance().show_estg = true;
    tool->openSupportType(81);
    // Index 3 is the polyline type, and choosing it brings up the button that completes a
    // polyline.
    EXPECT_EQ(ui().cmb_add_type->currentIndex(), 3);
    EXPECT_FALSE(ui().btn_poly_okay->isHidden());
}

// The spin box counts millimetres and the slider whole tenths, so 12.5 mm is 125 on the slider.
// Whichever is changed, the other one and the clipping plane have to follow.
TEST_F(SupportTool, XraySliderAndSpinBoxMirrorEachOtherInTenthsOfAMillimetre)
{
    tool->show();
    EXPECT_FALSE(ui().spb_xray->isEnabled());
    ui().ckb_xray->setChecked(true);
    EXPECT_TRUE(ui().spb_xray->isEnabled());
    EXPECT_DOUBLE_EQ(ui().spb_xray->maximum(), 120.0);
    // Switched on, the cut starts in the middle of the 120 mm range.
    EXPECT_DOUBLE_EQ(ui().spb_xray->value(), 60.0);
    EXPECT_EQ(ui().sld_xray->maximum(), 1200);
    // The plane stores the height of the cut with its sign reversed: -60 cuts at 60 mm.
    EXPECT_DOUBLE_EQ(GlSettings::instance().clipPlane[3], -60.0);

    ui().spb_xray->setValue(12.5);
    EXPECT_EQ(ui().sld_xray->value(), 125);
    ui().sld_xray->setValue(126);
    // 126 tenths are 12.6 mm, which has no exact binary value, hence the tolerance.
    EXPECT_NEAR(ui().spb_xray->value(), 12.6, 1e-9);
    EXPECT_NEAR(GlSettings::instance().clipPlane[3], -12.6, 1e-9);

    ui().ckb_xray->setChecked(false);
    EXPECT_DOUBLE_EQ(GlSettings::instance().clipPlane[3], 1.0);
    EXPECT_FALSE(ui().sld_xray->isEnabled());
}

// Clicks Generate without Analyse before it, so the design has to run by itself first. The result
// is checked in the scene: new parts, hung under the plate and reaching the platform.
TEST_F(SupportTool, GenerateAnalysesFirstAndAddsStickSupportsUnderAFloatingPlate)
{
    Part3D* plate = addFloatingPlate(0.0f, "plate.stl");
    selectOnly({plate});
    doc->updateSelectionBox(false);
    tool->show();
    ASSERT_TRUE(ui().rdb_stick->isChecked());
    const size_t before = partCount();
    ui().btn_generate->click();
    waitForJobs();
    EXPECT_GT(partCount(), before);
    ASSERT_FALSE(plate->childs.empty()) << "support parts hang under the plate in the tree";
    const Part3D* support = bvk::PartsManager::findPart(plate->childs.front());
    ASSERT_NE(support, nullptr);
    // The lowest point of the support is at the platform, with 0.01 mm allowed for rounding.
    EXPECT_LE(support->box.z0, 0.01f);
    EXPECT_TRUE(op->isEmpty()) << "the design became parts";
    EXPECT_TRUE(messages.contains(gf_bracketed(utf8("支撑设计")) + utf8("已经完成")));

    QDir().mkpath(QStringLiteral(LAM_SHOTS_DIR));
    const QString shot = QDir(QStringLiteral(LAM_SHOTS_DIR)).filePath(QStringLiteral("support_tool.png"));
    ASSERT_TRUE(tool->grab().save(shot, "PNG"));
}

// A table as one part: a 20 x 20 x 2 mm plate at 10 to 12 mm over a block as wide and 5 mm
// high (by default), so that the plate's whole underside lies over the part.
bvk::Mesh3D tableMesh(float blockHeight = 5.0f)
{
    // One cube serves as the pattern for both boxes; their triangles are collected in a single
    // soup, so the table is one mesh.
    bvk::TriangleSoup cube, soup;
    makeCube(10.0f).appendTriangles(cube);
    // Pairs of bottom and height in millimetres: {0, 5} makes the block from 0 to 5, {10, 2} the
    // plate from 10 to 12.
    for (const std::array<float, 2>& zh : {std::array<float, 2>{0.0f, blockHeight}, std::array<float, 2>{10.0f, 2.0f}})
        for (bvk::Primitive<3, 3, float> t : cube) {
            // The loop works on a copy of the triangle, so the pattern stays whole for the second
            // box. The cube is 10 high: its top, z = 10, becomes 10 + 10 * 2 / 10 = 12 for the
            // plate.
            for (auto& v : t.v)
                v = {v.x * 2.0f, v.y * 2.0f, zh[0] + v.z * zh[1] / 10.0f};
            soup.push_back(t);
        }
    bvk::Mesh3D mesh;
    mesh.fromTriangleSoup(soup);
    return mesh;
}

// The plate hangs over the block, where columns may not stand while hanging supports are off.
// Analyse then has to tell the bare area and the widest place in a message; a second run with
// hanging supports has to say nothing.
TEST_F(SupportTool, AnalyseWithoutHangingSupportsSaysHowMuchOverhangStaysBare)
{
    const std::vector<DialogRequest> asked = analyseAlone(tableMesh(), "table.stl", false);
    // Ticked for the second analysis below. The requests checked next are the copy taken before
    // it.
    ui().ckb_stick_hang->setChecked(true);
    ASSERT_NE(op->generator, nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].ask, DialogAsk::Message);
    EXPECT_EQ(asked[0].type, 1);
    // The plate's underside, 400 mm², less what columns at its edges carry.
    const QString prefix = utf8("悬挂支撑已关闭：零件上方有 ");
    ASSERT_TRUE(asked[0].text.startsWith(prefix)) << asked[0].text.toStdString();
    bool number = false;
    // The number is what stands between the prefix and the next space.
    const double area = asked[0].text.mid(prefix.size()).section(QLatin1Char(' '), 0, 0).toDouble(&number);
    ASSERT_TRUE(number) << asked[0].text.toStdString();
    // The whole underside is 20 x 20 = 400 mm². Columns at the edges may take some of it away, and
    // the upper limit leaves 1 % for rounding.
    EXPECT_GT(area, 200.0);
    EXPECT_LE(area, 404.0);
    // Then the largest bare overhang: the plate's underside, over the block.
    EXPECT_EQ(asked[0].text, Support3dToolUI::uncoveredText(float(area)) +
                                 Support3dToolUI::widestBareText(*op->generator, false));
    EXPECT_TRUE(asked[0].text.endsWith(utf8("：它下方是零件，而悬挂支撑已关闭。"))) << asked[0].text.toStdString();

    // With hanging supports the columns stand on the block: nothing is said.
    answers->reply(true);
    // The first design has to go before the second analysis; Clear asks, and the yes queued above
    // answers it.
    ui().btn_clear->click();
    ui().btn_analyse->click();
    waitForJobs();
    EXPECT_LT(op->generator->uncoveredArea, Support3dToolUI::kUncoveredShown);
    // Starts at 1 because request 0 is the message of the first run. Clear's question may follow;
    // another message may not.
    for (size_t k = 1; k < answers->requests().size(); ++k)
        EXPECT_NE(answers->requests()[k].ask, DialogAsk::Message) << answers->requests()[k].text.toStdString();
}

// With hanging supports on, a plate 0.5 mm over its block leaves no room for a column: the
// overhang no support reaches is said after Analyse on the message line, worded for hanging
// supports, with no dialog in the way of Generate.
TEST_F(SupportTool, AnalyseWithHangingSupportsSaysWhatNoColumnReaches)
{
    // The block is 9.5 mm high and the plate starts at 10, which leaves the gap of 0.5 mm.
    const std::vector<DialogRequest> asked = analyseAlone(tableMesh(9.5f), "low table.stl", true);
    ASSERT_NE(op->generator, nullptr);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(asked.empty()) << asked.size() << " dialogs, the first: " << asked.front().text.toStdString();
    // The plate's underside over the block, 400 mm², less what columns beside the block carry.
    EXPECT_GT(op->generator->uncoveredArea, 300.0f);
    EXPECT_LE(op->generator->uncoveredArea, 404.0f);
    // The texts are built from the generator's own figures, so the test compares the wording and
    // the place of the message and does not depend on the exact area.
    const QString said = Support3dToolUI::uncoveredText(op->generator->uncoveredArea, true);
    EXPECT_TRUE(messages.contains(said + Support3dToolUI::widestBareText(*op->generator, true)))
        << messages.join(QLatin1Char('\n')).toStdString();
}

// A slot 1.2 mm high through a block leaves no room on its floor for a stick column with its two
// cones: after Analyse the bare ceiling is named by its centre, its area and that reason with
// hanging supports on, by the part under it with them off.
TEST_F(SupportTool, AnalyseNamesTheSlotCeilingNoColumnReaches)
{
    // The texts give the gap of 1.2 mm and the least column height of 2.0 mm, so they depend on
    // the slot built below and on the default stick settings.
    const struct {
        bool hanging;
        const char* why;
    } cases[] = {{true, "它离下方的零件只有 1.2 mm，立在零件上的支撑至少要 2.0 mm 高"},
                 {false, "它下方是零件，而悬挂支撑已关闭"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hanging ? "hanging on" : "hanging off");
        // One yes for each case is enough, because Clear asks only when there is a design to
        // remove.
        answers->reply(true);
        messages.clear();
        // Requests pile up over both cases; the count tells whether this case added one.
        const size_t before = answers->requests().size();
        // Each case its own part, the only one selected.
        Part3D* part = addMesh(supports_test::slottedBlockScene(1.2f).mesh(), "slot.stl");
        ASSERT_NE(part, nullptr);
        selectOnly({part});
        doc->updateSelectionBox(false);
        tool->show();
        ui().ckb_stick_hang->setChecked(c.hanging);
        ui().btn_clear->click();
        ui().btn_analyse->click();
        waitForJobs();
        // A copy, so the Clear at the end of the loop does not change what is examined here.
        const std::vector<DialogRequest> asked = answers->requests();
        ASSERT_NE(op->generator, nullptr);
        const bvk::Primitive<3, 2, float>& box = part->box;
        // Makes sure that the block has the 20 mm width on which the expected area and centre
        // rest.
        ASSERT_NEAR(box.x1 - box.x0, 20.0f, 0.01f);
        // The ceiling: 20 x 6 mm, 3.2 mm over the block's foot, centred in x and y.
        const bvk::SprtPart_::BareOverhang& w = op->generator->widestBare;
        // 20 x 6 = 120 mm², with 10 % allowed on either side.
        EXPECT_NEAR(w.area, 120.0f, 12.0f);
        // The centre of the ceiling with one decimal, as in the message: the middle of the box in
        // x and y, and 3.2 mm above its foot in z, which is 2.0 mm of floor and the 1.2 mm slot.
        const QString where = QStringLiteral("(%1, %2, %3)")
                                  .arg(0.5 * (box.x0 + box.x1), 0, 'f', 1)
                                  .arg(0.5 * (box.y0 + box.y1), 0, 'f', 1)
                                  .arg(box.z0 + 3.2, 0, 'f', 1);
        const QString tail = utf8("最大的一处在 ") + where + utf8(" mm，") + QString::number(double(w.area), 'f', 1) +
                             utf8(" mm²：") + utf8(c.why) + utf8("。");
        QString text;
        if (c.hanging) {
            // With hanging supports the text goes to the message line, otherwise into a dialog. If
            // neither brought one, text stays empty and the check below fails.
            for (const QString& line : messages)
                if (line.contains(utf8("悬垂区域没有支撑")))
                    text = line;
        } else if (asked.size() > before) {
            text = asked.back().text;
        }
        EXPECT_TRUE(text.endsWith(tail)) << text.toStdString() << "\nnot ending in " << tail.toStdString();
        // Removes this case's design, so that the next case starts with none and its first Clear
        // asks nothing.
        ui().btn_clear->click();
    }
}

// A mesh whose faces point inwards is taken for an open sheet and gives no supports. Generate has
// to answer with the repair message alone, without adding parts or announcing a finished design.
TEST_F(SupportTool, AnInsideOutMeshIsToldToBeRepairedInsteadOfDone)
{
    // The floating plate turned inside out: open to the program, its undersides face up.
    bvk::Mesh3D mesh = makeCube(10.0f);
    // Swapping two corners reverses the winding of a face and so turns its normal round; the shape
    // stays the same.
    for (bvk::Mesh3D::Face& f : mesh.faces)
        std::swap(f.corners[1], f.corners[2]);
    Part3D* plate = addMesh(mesh, "inside-out.stl");
    ASSERT_NE(plate, nullptr);
    {
        // The same flattening and lift as in addFloatingPlate(), so the turned faces are what sets
        // this plate apart.
        const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0.2f, 0, 0, 0, 20, 1};
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        plate->applyMatrix(m);
        plate->computeBox(plate->box, plate->trfm);
    }
    ASSERT_NE(plate->entry, nullptr);
    EXPECT_EQ(plate->entry->meshType, bvk::MeshData3D::TypeSheet);
    selectOnly({plate});
    doc->updateSelectionBox(false);
    tool->show();
    const size_t before = partCount();
    ui().btn_generate->click();
    waitForJobs();
    EXPECT_EQ(partCount(), before);
    const std::vector<DialogRequest>& asked = answers->requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].ask, DialogAsk::Message);
    EXPECT_EQ(asked[0].type, 2);
    EXPECT_EQ(asked[0].text, Support3dToolUI::openMeshText());
    EXPECT_TRUE(asked[0].text.contains(utf8("修复")));
    for (const QString& line : messages)
        EXPECT_FALSE(line.contains(gf_bracketed(utf8("支撑设计")) + utf8("已经完成"))) << line.toStdString();
}

// Generate where nothing can be made: no part selected, or a block standing on the platform
// with no overhang. Each is said as such, with what to do, and never as done.
TEST_F(SupportTool, GenerateThatMakesNothingSaysWhyInsteadOfDone)
{
    // Stands on the platform with upright walls, so nothing on it needs a support.
    Part3D* block = addMesh(makeCube(10.0f), "block.stl");
    ASSERT_NE(block, nullptr);
    tool->show();
    const struct {
        bool select;
        QString text;
    } cases[] = {{false, Support3dToolUI::noPartText()}, {true, Support3dToolUI::nothingNeededText()}};
    // The case without a selection has to come first, because nothing deselects the block
    // afterwards.
    for (const auto& c : cases) {
        // Requests of the earlier case stay recorded, so exactly one more is expected.
        const size_t earlier = answers->requests().size();
        messages.clear();
        if (c.select)
            selectOnly({block});
        doc->updateSelectionBox(false);
        const size_t before = partCount();
        ui().btn_generate->click();
        waitForJobs();
        EXPECT_EQ(partCount(), before);
        const std::vector<DialogRequest> asked = answers->requests();
        ASSERT_EQ(asked.size(), earlier + 1) << c.text.toStdString();
        EXPECT_EQ(asked.back().ask, DialogAsk::Message);
        EXPECT_EQ(asked.back().text, c.text);
        for (const QString& line : messages)
            EXPECT_FALSE(line.contains(utf8("已经完成"))) << line.toStdString();
    }
    // The text also has to say what to do: it mentions selecting all.
    EXPECT_TRUE(Support3dToolUI::noPartText().contains(utf8("全选")));
}

// Makes a design, refuses to clear it, then agrees. The question may appear only while there is
// something to lose.
TEST_F(SupportTool, ClearAsksAndRemovesTheDesign)
{
    Part3D* plate = addFloatingPlate(0.0f, "plate.stl");
    selectOnly({plate});
    doc->updateSelectionBox(false);
    tool->show();
    // Picking is chosen first, so that the switch to adding after the design can be seen.
    ui().rdb_hand_pick->click();
    ui().btn_analyse->click();
    // The click returns with the design done, and a design switches to adding by hand.
    EXPECT_FALSE(gf_backgroundJobRunning());
    ASSERT_FALSE(op->isEmpty());
    EXPECT_TRUE(ui().rdb_hand_add->isChecked());

    // No for the first click and yes for the second. The third click finds no design and needs no
    // reply.
    answers->reply(false).reply(true);
    ui().btn_clear->click();
    EXPECT_FALSE(op->isEmpty()) << "declined";
    ui().btn_clear->click();
    EXPECT_TRUE(op->isEmpty());
    const std::vector<DialogRequest>& asked = answers->requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].ask, DialogAsk::Confirm);
    EXPECT_EQ(asked[0].text, utf8("确定要清空所有支撑设计吗？"));
    EXPECT_EQ(asked[0].type, 1);
    EXPECT_EQ(asked[0].buttons, 0);

    // Nothing designed: nothing asked.
    ui().btn_clear->click();
    EXPECT_EQ(answers->requests().size(), 2u);
}

// The cancel arrives while columns are being built, so part of the work is already done. The
// parts, the tree and the undo snapshots have to stay as before, and the design has to survive.
TEST_F(SupportTool, CancelledGenerationLeavesPartsAndSnapshotsAsTheyWere)
{
    // Lives on the stack of this test, so the family slot and op->generator must let go of it
    // before the test ends.
    SlowGenerator slow;
    // Installed before show(), where the operation takes its generator from this slot.
    Support3D::familyGenerator(Support3D::StickFamily) = &slow;
    Part3D* a = addFloatingPlate(0.0f, "a.stl");
    // The plates are 20 mm wide and set 40 mm apart, so they do not overlap.
    Part3D* b = addFloatingPlate(40.0f, "b.stl");
    selectOnly({a, b});
    doc->updateSelectionBox(false);
    // Takes the two plates into the undo history first, so that a snapshot counted later can come
    // only from the generation.
    commitBaseline();
    tool->show();
    ASSERT_EQ(op->generator, &slow);
    ui().btn_analyse->click();
    waitForJobs();
    // One entry for each selected plate, so there is something to generate for both.
    ASSERT_EQ(slow.supportMap.size(), 2u);
    const size_t parts = partCount();
    const int snaps = snapshots();

    // The flag is static and may still be set from an earlier test.
    SlowObject::collecting() = false;
    ui().btn_generate->click();
    waitForJobs();
    EXPECT_TRUE(SlowObject::collecting()) << "the cancel was sent";
    EXPECT_FALSE(bvk::SynchMP::instance()->cancelled) << "and ended with its job";
    EXPECT_EQ(partCount(), parts);
    EXPECT_EQ(snapshots(), snaps);
    EXPECT_TRUE(a->childs.empty());
    EXPECT_FALSE(op->isEmpty()) << "the design stays for another try";
    // A cancel, too, has to release the scene.
    EXPECT_FALSE(GlSettings::instance().sceneBusy);
    // Emptied here because TearDown clears only the generators found in the slots, and this one
    // leaves its slot next.
    slow.clearAll();
    // The stand-in goes with this test.
    Support3D::familyGenerator(Support3D::StickFamily) = stickGenerator;
    op->generator = nullptr;
}

// Generate runs the design first when there is none, then the generation; a cancel of either
// ends the click (the progress window tells of the cancel): no finished notice, no other message.
TEST_F(SupportTool, ACancelledGenerateIsNotAnnouncedAsDone)
{
    SlowGenerator slow;
    Support3D::familyGenerator(Support3D::StickFamily) = &slow;
    Part3D* a = addFloatingPlate(0.0f, "a.stl");
    tool->show();
    const struct {
        const char* what;
        // Chooses which of the two steps run by Generate sends the cancel.
        bool inDesign;
    } cases[] = {{"cancelled while designing", true}, {"cancelled while generating", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        selectOnly({a});
        doc->updateSelectionBox(false);
        SlowObject::cancelInDesign() = c.inDesign;
        // The second case needs a finished design, made here without a cancel, so that Generate
        // goes straight on to the columns.
        if (!c.inDesign) {
            ui().btn_analyse->click();
            waitForJobs();
            ASSERT_FALSE(op->isEmpty());
        }
        const size_t parts = partCount();
        const size_t asked = answers->requests().size();
        // The number of jobs started before the click. A last cancelled job above it was started
        // by this click, not by the case before.
        const uint64_t jobs = gf_backgroundJobsStarted();
        messages.clear();
        ui().btn_generate->click();
        waitForJobs();
        EXPECT_EQ(partCount(), parts);
        EXPECT_EQ(answers->requests().size(), asked);
        EXPECT_GT(gf_lastCancelledJob(), jobs);
        for (const QString& line : messages)
            EXPECT_FALSE(line.contains(utf8("已经完成"))) << line.toStdString();
        // Leaves no design behind. The slot and the operation are freed after the loop, while the
        // generator still exists.
        slow.clearAll();
    }
    // The flag is static and would cancel the designs of later tests.
    SlowObject::cancelInDesign() = false;
    Support3D::familyGenerator(Support3D::StickFamily) = stickGenerator;
    op->generator = nullptr;
}

// The list shows the parameter files of the library folder by name and keeps their full paths as
// data. The launcher is replaced by a recorder, so no program is started.
TEST_F(SupportTool, EStageListsItsParameterFilesAndStartsTheEditorWithAnArgumentList)
{
    QTemporaryDir lib;
    // The two suffixes differ in case and both have to be listed; the text file must not be.
    for (const char* name : {"fine.estage_par", "coarse.ESTAGE_PAR", "notes.txt"}) {
        QFile f(lib.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A folder with the right suffix is no parameter file and must be left out too.
    QDir(lib.path()).mkdir(QStringLiteral("folder.estage_par"));
    SprtSettings::instance().show_estg = true;
    SprtSettings::instance().estg_lib = lib.path();
    // The space in the path shows that the program is passed on whole and not split as a command
    // line. The editor is expected under its own file name in the same folder.
    SprtSettings::instance().estg_cmd = QStringLiteral("/opt/e stage/EStageCMD.EXE");
    // The name used last, without its suffix; the list has to open on it.
    LastSettings::instance().estag = QStringLiteral("fine");
    QString program;
    QStringList arguments;
    int launches = 0;
    Support3dToolUI::setEditorLauncher([&](const QString& p, const QStringList& a) {
        program = p;
        arguments = a;
        ++launches;
    });
    tool->show();
    tool->openSupportType(85);
    // Collected in a set because the order does not matter here. A doubled entry would be lost in
    // it, but the count at the end of the test shows one.
    std::set<QString> listed;
    for (int i = 0; i < ui().cmb_param->count(); ++i)
        listed.insert(ui().cmb_param->itemText(i));
    EXPECT_EQ(listed, (std::set<QString>{QStringLiteral("fine"), QStringLiteral("coarse")}));
    EXPECT_EQ(ui().cmb_param->currentText(), QStringLiteral("fine"));
    const QString fine = QFileInfo(lib.filePath(QStringLiteral("fine.estage_par"))).absoluteFilePath();
    EXPECT_EQ(ui().cmb_param->currentData().toString(), fine);
    EXPECT_EQ(launches, 0) << "the list refill asks nothing";

    // Yes starts the editor, the parameter file its one argument; No refreshes the list.
    answers->reply(true).reply(false);
    ui().btn_param_sync->click();
    ASSERT_EQ(launches, 1);
    EXPECT_EQ(program, QStringLiteral("/opt/e stage/EStagegui.exe"));
    EXPECT_EQ(arguments, QStringList{fine});
    // The second reply is no: nothing is started, and the refreshed list still has its two
    // entries.
    ui().btn_param_sync->click();
    EXPECT_EQ(launches, 1);
    ASSERT_EQ(answers->requests().size(), 2u);
    EXPECT_EQ(answers->requests()[0].text, utf8("是否打开参数编辑界面？"));
    EXPECT_EQ(answers->requests()[0].buttons, 2);
    EXPECT_EQ(ui().cmb_param->count(), 2);
}

// SetUp left the e-Stage command and library empty, so the exchange cannot succeed. The reason
// kept in lastEStageMessage has to reach the operator unchanged, as the only dialog.
TEST_F(SupportTool, FailedEStageExchangeIsReportedAsAnErrorWithoutADoneNotice)
{
    Part3D* plate = addFloatingPlate(0.0f, "plate.stl");
    selectOnly({plate});
    doc->updateSelectionBox(false);
    SprtSettings::instance().show_estg = true;
    tool->show();
    tool->openSupportType(85);
    const size_t before = partCount();
    ui().btn_generate->click();
    waitForJobs();
    EXPECT_EQ(partCount(), before);
    ASSERT_FALSE(Support3D::lastEStageMessage.isEmpty());
    const std::vector<DialogRequest>& asked = answers->requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].ask, DialogAsk::Message);
    EXPECT_EQ(asked[0].type, 2);
    EXPECT_EQ(asked[0].text, Support3D::lastEStageMessage);
    for (const QString& line : messages) {
        // Two wordings of success are ruled out, the one of a finished job and the one of a
        // finished operation.
        EXPECT_FALSE(line.contains(utf8("已经完成"))) << line.toStdString();
        EXPECT_FALSE(line.contains(utf8("操作完成"))) << line.toStdString();
    }
}

// The type is set before the window is shown. The window then works as a page inside another one:
// no x-ray controls, no margins, and the boxes for the grid and for sharing locked.
TEST_F(SupportTool, DentalInstanceFixesTheFamilyAndHidesTheXray)
{
    tool->setDentalType(2);
    tool->show();
    EXPECT_TRUE(ui().rdb_grid->isChecked());
    EXPECT_FALSE(tool->isStandalone());
    EXPECT_TRUE(ui().ckb_xray->isHidden());
    EXPECT_TRUE(ui().sld_xray->isHidden());
    EXPECT_FALSE(ui().ckb_stick_grid->isEnabled());
    EXPECT_FALSE(ui().ckb_stage_share->isEnabled());
    EXPECT_FALSE(ui().ckb_stick_grid->isChecked());
    EXPECT_FALSE(ui().ckb_stick_edge->isChecked());
    // A default QMargins is zero on all four sides.
    EXPECT_EQ(tool->layout()->contentsMargins(), QMargins());
}

// The step has to choose its family and options by itself, whatever the operator had open. Only
// the analysis runs, since auto_job is not switched on here.
TEST_F(SupportTool, AutomaticStepAnalysesStickSupportsAndGeneratesOnlyForTheAutomaticJob)
{
    Part3D* plate = addFloatingPlate(0.0f, "plate.stl");
    selectOnly({plate});
    doc->updateSelectionBox(false);
    tool->show();
    // Starts from tree supports, so that the change to stick supports can be seen.
    tool->openSupportType(83);
    QSignalSpy done(tool.get(), &Support3dToolUI::autoProcDone);
    tool->runAutoStep();
    waitForJobs();
    EXPECT_TRUE(ui().rdb_stick->isChecked());
    EXPECT_FALSE(ui().ckb_stick_hang->isChecked());
    EXPECT_TRUE(SprtSettings::instance().gridSupports);
    EXPECT_FALSE(op->isEmpty()) << "analysed, not generated";
    EXPECT_TRUE(plate->childs.empty());
    // The end of the step is told exactly once, although no parts were generated.
    EXPECT_EQ(done.count(), 1);
}
