// The layout control panel over the real layout document, with its dialogs answered by script:
// import, the check box fed by the part tree, scoped delete, clear, typed positions, the
// platform switch, the dental box and the start of the automatic job.

#include "formats/MeshFileData.h"
#include "foundation/UiSettings.h"
#include "foundation/WorkSettings.h"
#include "scene/Bench3D.h"
#include "tests/foundation/DecimalCommaLocale.h"
#include "tests/ui/views/ViewFixtures.h"
#include "ui/kit/AutoProcessRun.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/params/ParamComboxUI.h"
#include "ui/state/AppState.h"
#include "ui/views/Layout3dCtrlUI.h"
#include "ui/views/PartItemCtrlUI.h"
#include "ui/views/PartTreeCtrlUI.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The tests change program-wide settings, so the fixture saves them first and writes them back
// afterwards. The panel is not built in SetUp: some tests must choose the settings before its
// constructor runs, and call make() themselves.
class LayoutCtrl : public ViewTest
{
protected:
    std::unique_ptr<Layout3dCtrlUI> panel;
    DentSettings dentBefore;
    LastSettings lastBefore;
    QString materBefore;
    QString paramBefore;
    int thickBefore = 0;

    void SetUp() override
    {
        ViewTest::SetUp();
        // A global, set here so that a test does not depend on the mode an earlier one left.
        g_viewMode = 0;
        const DentSettings& dent = DentSettings::instance();
        copyDent(dentBefore, dent);
        lastBefore.bench = LastSettings::instance().bench;
        lastBefore.parts = LastSettings::instance().parts;
        lastBefore.devic = LastSettings::instance().devic;
        const SliceSettings& slc = SliceSettings::instance();
        materBefore = slc.mater;
        paramBefore = slc.param;
        thickBefore = slc.thickness;
    }
    void TearDown() override
    {
        // The panel goes first, while the settings and the layout it works with are still in
        // place.
        panel.reset();
        copyDent(DentSettings::instance(), dentBefore);
        LastSettings::instance().bench = lastBefore.bench;
        LastSettings::instance().parts = lastBefore.parts;
        LastSettings::instance().devic = lastBefore.devic;
        SliceSettings& slc = SliceSettings::instance();
        slc.mater = materBefore;
        slc.param = paramBefore;
        slc.thickness = thickBefore;
        // These two are set to fixed values and not to saved ones, so the next test starts with
        // the dental view off whatever this one chose.
        UiSettings::instance().dental = false;
        UiSettings::instance().dest_appl = 0;
        ViewTest::TearDown();
    }
    // Serves both directions, saving in SetUp and restoring in TearDown. A field that is not
    // listed here would carry a test's value into the next test, so a new one that tests change
    // has to be added.
    static void copyDent(DentSettings& to, const DentSettings& from)
    {
        to.auto_job = from.auto_job;
        to.turn_part = from.turn_part;
        to.del_suprt = from.del_suprt;
        to.fix_mesh = from.fix_mesh;
        to.rot_minZ = from.rot_minZ;
        to.split_shell = from.split_shell;
        to.exec_layt = from.exec_layt;
        to.exec_pack = from.exec_pack;
        to.exec_sprt = from.exec_sprt;
        to.exec_slic = from.exec_slic;
        to.exec_save = from.exec_save;
        to.save_dir = from.save_dir;
        to.step = from.step;
    }
    Layout3dCtrlUI* make()
    {
        // The new panel is constructed before reset() deletes the previous one, so both exist for
        // a moment. Widget pointers taken from the earlier form are invalid after a second call.
        panel.reset(new Layout3dCtrlUI);
        panel->resize(420, 520);
        return panel.get();
    }
    const Layout3dCtrlUI::Form& ui() const { return panel->form(); }
    // A support part hung under parent.
    Part3D* addSupport(Part3D* parent)
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        // The small cube starts at the parent's left edge. The result may be null; the box is then
        // skipped and the null handed on for the caller to check.
        Part3D* s = PartsManager::addSubPart(makeCube(2, parent->box.x0), parent->id, 1);
        if (s)
            s->computeBox(s->box, s->trfm);
        return s;
    }
    // Looks the box up anew by id on each call, so it shows the position after the last job and
    // takes in the parts hung under the given one.
    static bvk::Primitive<3, 2, float> boxOf(ushort id)
    {
        bvk::Primitive<3, 2, float> box;
        PartsManager::subtreeBox(box, id);
        return box;
    }
    // An absolute tolerance of a thousandth, enough for float sums at the coordinates used here.
    static bool near(float a, float b) { return std::fabs(a - b) < 1e-3f; }
    // Writes one cube of side 10 per name, 20 apart: three names start at x 0, 20 and 40, which
    // leaves gaps of 10.
    void writeCubes(std::initializer_list<const char*> names)
    {
        float x = 0;
        for (const char* name : names) {
            MeshFileData data;
            data.mesh = makeCube(10, x);
            x += 20;
            // A failed ASSERT leaves this helper but not the calling test, which goes on with the
            // failure recorded.
            ASSERT_TRUE(data.saveMeshFile(path(name), 2));
        }
    }
    static void emptyLayout()
    {
        // Clearing may go on in a job, so the helper waits and the next step starts with no parts.
        Layout3D::instance()->clear(true);
        waitForJobs();
    }
};

TEST_F(LayoutCtrl, ImportedFilesBecomeRowsInIdOrderAndCancelStopsTheRest)
{
    make();
    PartTreeCtrlUI tree;
    writeCubes({"a.stl", "b.stl", "c.stl"});

    // An empty list must not even start a job.
    panel->importPartFiles({});
    EXPECT_EQ(jobsStarted(), 0u);

    panel->importPartFiles({path("a.stl"), path("b.stl")});
    waitForJobs();
    // Two files, but one job for the whole import.
    EXPECT_EQ(jobsStarted(), 1u);
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    // The ids go up in the order the files were given, so the first row belongs to a.stl and the
    // second to b.stl.
    EXPECT_EQ(PartTreeCtrlUI::itemPartId(tree.topLevelItem(0)), 10001);
    EXPECT_EQ(PartTreeCtrlUI::itemPartId(tree.topLevelItem(1)), 10002);
    EXPECT_EQ(tree.rowOf(10001)->lbl_name->text(), QStringLiteral("a.stl"));
    EXPECT_EQ(tree.rowOf(10002)->lbl_name->text(), QStringLiteral("b.stl"));
    EXPECT_TRUE(LastSettings::instance().parts.contains(path("a.stl")));
    EXPECT_TRUE(LastSettings::instance().parts.contains(path("b.stl")));

    // The progress window's cancel ends the job after the file in hand.
    emptyLayout();
    std::atomic<int> items{0};
    cancelAfterFirstItem(items);
    panel->importPartFiles({path("a.stl"), path("b.stl"), path("c.stl")});
    waitForJobs();
    // Of three files the first is finished and the other two are never begun; the layout and the
    // tree both end with that one part.
    EXPECT_EQ(items.load(), 1);
    EXPECT_EQ(PartsManager::parts().size(), 1u);
    EXPECT_EQ(tree.topLevelItemCount(), 1);
}

TEST_F(LayoutCtrl, SelectAllBoxFollowsTheTreeAndAClickLeavesNothingPartlyChecked)
{
    Part3D* a = add(10, 0, "a");
    Part3D* c = add(10, 40, "c");
    Part3D* d = add(10, 60, "d");
    Part3D* group = PartsManager::createGroup(QStringLiteral("g"));
    ASSERT_TRUE(doc->moveToGroup(c->id, group->id));
    ASSERT_TRUE(doc->moveToGroup(d->id, group->id));
    // The later checks look the parts up by id, so they read the current flags and do not rely on
    // the pointers above.
    const ushort ga = a->id, gc = c->id, gd = d->id, gg = group->id;
    make();
    PartTreeCtrlUI tree;
    // The panel's box does not read the tree itself here; it learns the state through this signal.
    QObject::connect(&tree, &PartTreeCtrlUI::checkChanged, panel.get(), &Layout3dCtrlUI::setCheckState);
    tree.refresh(true);
    QSignalSpy repaints(doc, &Layout3D::updateGL);

    struct Case {
        std::vector<ushort> selected;
        Qt::CheckState expected;
    };
    // The group itself is in none of the lists. Selecting its two members and the loose part has
    // to be enough for a full check, while one member alone gives a partial one.
    const Case cases[] = {
        {{}, Qt::Unchecked},
        {{ga}, Qt::PartiallyChecked},
        {{ga, gc, gd}, Qt::Checked},
        {{gc}, Qt::PartiallyChecked},
    };
    for (const Case& k : cases) {
        {
            // As the layout's own selection does: the refresh pass reads the flags.
            std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
            // Id 0 addresses all parts, so this clears what the previous case selected.
            PartsManager::setSelected(0, false);
            for (ushort id : k.selected)
                PartsManager::setSelected(id, true);
        }
        // Sent by hand because the flags were set directly in PartsManager. It comes after the
        // block above, so the scene lock is already released when the receivers run.
        emit doc->selectChanged();
        EXPECT_EQ(ui().ckb_all->checkState(), k.expected) << k.selected.size();
    }
    // At least one repaint for each of the four cases; a case may ask for more.
    EXPECT_GE(repaints.count(), 4);

    // From partly checked a click selects everything: the box and the group row end whole.
    ASSERT_EQ(ui().ckb_all->checkState(), Qt::PartiallyChecked);
    // The last case above selected one member of the group, which is what leaves the box partly
    // checked here.
    ui().ckb_all->click();
    // Lets queued updates arrive before the box and the group row are compared.
    QCoreApplication::processEvents();
    EXPECT_TRUE(PartsManager::findPart(ga)->slct && PartsManager::findPart(gc)->slct &&
                PartsManager::findPart(gd)->slct);
    EXPECT_EQ(ui().ckb_all->checkState(), Qt::Checked);
    EXPECT_EQ(tree.rowOf(gg)->ckb_select->checkState(), Qt::Checked);
    ui().ckb_all->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(PartsManager::findPart(ga)->slct || PartsManager::findPart(gc)->slct);
    EXPECT_EQ(ui().ckb_all->checkState(), Qt::Unchecked);
    EXPECT_EQ(tree.rowOf(gg)->ckb_select->checkState(), Qt::Unchecked);

    // Unchecked while the box was last made partly checked: still a whole selection.
    PartsManager::setSelected(ga, true);
    emit doc->selectChanged();
    PartsManager::setSelected(0, false);
    emit doc->selectChanged();
    ASSERT_EQ(ui().ckb_all->checkState(), Qt::Unchecked);
    // Once a Qt check box has been set partly checked it becomes tristate, and a click then goes
    // from unchecked to partly checked. The panel has to turn that into a full check and a
    // selection of all parts.
    ui().ckb_all->click();
    EXPECT_EQ(ui().ckb_all->checkState(), Qt::Checked);
    EXPECT_TRUE(PartsManager::findPart(gd)->slct);
}

TEST_F(LayoutCtrl, DeleteOffersTheSupportScopeOnlyForMixedSelections)
{
    make();
    struct Case {
        const char* what;
        bool selectParts;    // the top-level parts (and so their supports)
        bool selectSupports; // the supports alone
        bool noDlg;
        std::vector<std::pair<bool, int>> answers; // confirm, then the scope choice
        size_t questions;
        bool partsKept;
        bool supportsKept;
    };
    // A mixed selection asks twice: first whether to delete, then what, with 0 for the supports
    // alone and 1 for parts and supports. Refusing either question keeps everything. With supports
    // alone selected the second question falls away. The automatic job asks nothing and removes
    // the supports but keeps the parts.
    const Case cases[] = {
        {"supports only", true, true, false, {{true, 0}, {true, 0}}, 2, true, false},
        {"parts and supports", true, true, false, {{true, 0}, {true, 1}}, 2, false, false},
        {"scope cancelled", true, true, false, {{true, 0}, {false, 0}}, 2, true, true},
        {"declined", true, true, false, {{false, 0}}, 1, true, true},
        {"only supports selected", false, true, false, {{true, 0}}, 1, true, false},
        {"automatic job", true, true, true, {}, 0, true, false},
    };
    for (const Case& k : cases) {
        // Earlier cases delete parts, so each one builds its own two parts with their supports.
        emptyLayout();
        Part3D* a = add(10, 0, "a");
        Part3D* b = add(10, 20, "b");
        Part3D* sa = addSupport(a);
        Part3D* sb = addSupport(b);
        ASSERT_TRUE(sa && sb);
        // Taken before the deletion: afterwards the pointers of removed parts must not be used,
        // while an id can still be looked up and gives null.
        const ushort ia = a->id, ib = b->id, isa = sa->id, isb = sb->id;
        PartsManager::setSelected(0, false);
        if (k.selectParts) {
            PartsManager::setSelected(ia, true);
            PartsManager::setSelected(ib, true);
        }
        if (k.selectSupports) {
            PartsManager::setSelected(isa, true);
            PartsManager::setSelected(isb, true);
        }
        ScriptedDialogAnswers answers;
        // The replies are queued before the click and are used up in this order.
        for (const auto& r : k.answers)
            answers.reply(r.first, r.second);
        if (k.noDlg)
            panel->delSelectedParts(true);
        else
            ui().btn_del_part->click();
        waitForJobs();
        // An ASSERT, since the block below reads the second request by index.
        ASSERT_EQ(answers.requests().size(), k.questions) << k.what;
        if (k.questions == 2) {
            const DialogRequest& scope = answers.requests()[1];
            EXPECT_EQ(scope.ask, DialogAsk::MapItem);
            EXPECT_EQ(scope.text, QStringLiteral("删除对象"));
            // The narrower scope, the supports alone, is the one offered first.
            EXPECT_EQ(scope.value.toInt(), 0);
            EXPECT_TRUE(scope.choices.contains(QStringLiteral("仅限支撑"))) << k.what;
        }
        EXPECT_EQ(PartsManager::findPart(ia) != nullptr, k.partsKept) << k.what;
        EXPECT_EQ(PartsManager::findPart(ib) != nullptr, k.partsKept) << k.what;
        EXPECT_EQ(PartsManager::findPart(isa) != nullptr, k.supportsKept) << k.what;
        EXPECT_EQ(PartsManager::findPart(isb) != nullptr, k.supportsKept) << k.what;
    }

    // Nothing selected: no question, nothing removed.
    PartsManager::setSelected(0, false);
    // The automatic case left both parts in the layout, so an unwanted removal would show in this
    // count.
    const size_t before = PartsManager::parts().size();
    ScriptedDialogAnswers answers;
    ui().btn_del_part->click();
    EXPECT_TRUE(answers.requests().empty());
    EXPECT_EQ(PartsManager::parts().size(), before);
}

TEST_F(LayoutCtrl, ClearingAsksWhileResetDoesNot)
{
    make();
    add(10, 0, "a");
    {
        // Each block has its own script, so its list of requests starts empty.
        ScriptedDialogAnswers answers;
        answers.reply(false);
        ui().btn_clear_part->click();
        ASSERT_EQ(answers.requests().size(), 1u);
        EXPECT_EQ(answers.requests()[0].text, QStringLiteral("是否要清空当前零件布局？"));
        EXPECT_EQ(PartsManager::parts().size(), 1u);
    }
    {
        // Created after the part was added, so it counts the clear alone.
        QSignalSpy changed(doc, &Layout3D::partsChanged);
        ScriptedDialogAnswers answers;
        answers.reply(true);
        ui().btn_clear_part->click();
        waitForJobs();
        EXPECT_TRUE(PartsManager::parts().empty());
        EXPECT_EQ(changed.count(), 1) << "the user's clear is announced";
    }
    {
        // Nothing to clear: no question.
        ScriptedDialogAnswers answers;
        ui().btn_clear_part->click();
        EXPECT_TRUE(answers.requests().empty());
    }
    add(10, 0, "b");
    ScriptedDialogAnswers answers;
    // There is a part to lose, as in the first block, but this call clears it without a question.
    panel->resetLayout();
    waitForJobs();
    EXPECT_TRUE(answers.requests().empty());
    EXPECT_TRUE(PartsManager::parts().empty());
}

TEST_F(LayoutCtrl, OpeningAProjectGivesFalseWhileDeclinedPartsRemain)
{
    make();
    // The two part names tell the outcomes apart: saved.stl can come only from the file, kept.stl
    // only from the layout already open.
    add(10, 0, "saved.stl");
    const QString file = path("one.lyf");
    ASSERT_TRUE(PartsManager::saveLayout(file, true));
    // The saved part is removed again, so the project is opened over a layout holding just
    // kept.stl.
    emptyLayout();
    add(10, 40, "kept.stl");

    {
        ScriptedDialogAnswers answers;
        answers.reply(false);
        // Refusing to clear stops the opening of a project: the result is false and kept.stl is
        // still the one part.
        EXPECT_FALSE(panel->openLayoutFile(file, true));
        waitForJobs();
        EXPECT_EQ(answers.requests().size(), 1u);
        ASSERT_EQ(PartsManager::parts().size(), 1u);
        EXPECT_EQ(PartsManager::parts().begin()->second.name, QStringLiteral("kept.stl"));
    }
    {
        // A layout file (no project) is added to the parts that stay.
        ScriptedDialogAnswers answers;
        answers.reply(false);
        // Nothing has to be cleared for a plain layout file, so even with a refusal scripted the
        // result is true, and kept.stl and saved.stl stand side by side.
        EXPECT_TRUE(panel->openLayoutFile(file, false));
        waitForJobs();
        EXPECT_EQ(PartsManager::parts().size(), 2u);
    }
    ScriptedDialogAnswers answers;
    answers.reply(true);
    // Agreed this time: kept.stl gives way and the project's own part is all that is left.
    EXPECT_TRUE(panel->openLayoutFile(file, true));
    waitForJobs();
    ASSERT_EQ(PartsManager::parts().size(), 1u);
    EXPECT_EQ(PartsManager::parts().begin()->second.name, QStringLiteral("saved.stl"));
}

// A typed position keeps its decimals under the user's decimal-comma locale.
TEST_F(LayoutCtrl, TypedPositionsKeepTheirDecimalsUnderADecimalCommaLocale)
{
    make();
    Part3D* a = add(10, 0, "a");
    // The typed position acts on the selection, so the part has to be selected before the fields
    // mean anything.
    doc->selectPart(a->id, true);
    waitForJobs();
    // Stays in force until the end of the test. A conversion that follows the C locale would stop
    // at the point and read 12.5 as 12, moving the part half a millimetre short.
    DecimalCommaLocale comma;
    ui().txt_posX->setText(QStringLiteral("12.5"));
    ui().txt_posY->setText(QStringLiteral("-7.25"));
    ui().txt_posZ->setText(QStringLiteral("0.75"));
    // Return in one field applies all three.
    QTest::keyClick(ui().txt_posY, Qt::Key_Return);
    waitForJobs();
    // The fields name the middle of the box in x and y but its bottom in z, so the check compares
    // the same points.
    const bvk::Primitive<3, 2, float> box = boxOf(a->id);
    EXPECT_TRUE(near((box.x0 + box.x1) / 2, 12.5f) && near((box.y0 + box.y1) / 2, -7.25f) && near(box.z0, 0.75f))
        << box.x0 << " " << box.y0 << " " << box.z0;
}

TEST_F(LayoutCtrl, TypedPositionMovesTheSelectionByTypedMinusCurrent)
{
    make();
    // With nothing selected the fields show zeros: one decimal for sizes, three for positions.
    EXPECT_EQ(ui().txt_sizeX->text(), QStringLiteral("0.0"));
    EXPECT_EQ(ui().txt_sizeZ->text(), QStringLiteral("0.0"));
    EXPECT_EQ(ui().txt_posX->text(), QStringLiteral("0.000"));
    EXPECT_EQ(ui().txt_posY->text(), QStringLiteral("0.000"));
    EXPECT_EQ(ui().txt_posZ->text(), QStringLiteral("0.000"));

    Part3D* a = add(10, 0, "a");
    Part3D* b = add(10, 20, "b");
    const ushort ia = a->id, ib = b->id;
    doc->selectPart(ia, true);
    waitForJobs();
    // The cube spans 0 to 10, so its size is 10.0 and its middle lies at 5.000, while z shows the
    // bottom at 0.
    EXPECT_EQ(ui().txt_sizeX->text(), QStringLiteral("10.0"));
    EXPECT_EQ(ui().txt_posX->text(), QStringLiteral("5.000"));
    EXPECT_EQ(ui().txt_posY->text(), QStringLiteral("5.000"));
    EXPECT_EQ(ui().txt_posZ->text(), QStringLiteral("0.000"));

    struct Case {
        const char* x;
        const char* y;
        const char* z;
        float cx, cy, z0;
    };
    // The cases build on one another, as the part is not moved back. The first takes the middle
    // from x 5 to 20, a move of 15; the second starts there and goes to 7.5, a move of -12.5. A
    // wrong current position would therefore show in the next case.
    const Case cases[] = {
        {"20", "-3", "2.5", 20, -3, 2.5f},
        {"7.5mm", "abc", "", 7.5f, 0, 0}, // the leading number counts, no number is 0
        {" 1", "2", "3", 1, 2, 3},
    };
    for (const Case& k : cases) {
        ui().txt_posX->setText(QString::fromUtf8(k.x));
        ui().txt_posY->setText(QString::fromUtf8(k.y));
        ui().txt_posZ->setText(QString::fromUtf8(k.z));
        QTest::keyClick(ui().txt_posY, Qt::Key_Return);
        waitForJobs();
        const bvk::Primitive<3, 2, float> box = boxOf(ia);
        EXPECT_TRUE(near((box.x0 + box.x1) / 2, k.cx) && near((box.y0 + box.y1) / 2, k.cy) && near(box.z0, k.z0))
            << k.x << " " << k.y << " " << k.z << ": " << box.x0 << " " << box.y0 << " " << box.z0;
        EXPECT_TRUE(near(boxOf(ib).x0, 20)) << "the part not selected stays";
    }

    // Zero, Z contact and ">Z<" over both parts, each taking its own bottom.
    ui().btn_zero->click();
    waitForJobs();
    EXPECT_TRUE(near(boxOf(ia).x0, -5) && near(boxOf(ia).y0, -5) && near(boxOf(ia).z0, 0));
    // Adds the second part to the selection; the first one stays selected.
    doc->selectPart(ib, true);
    // Text alone moves nothing here: the button after it reads the field and puts the bottom of
    // both parts at 4.
    ui().txt_posZ->setText(QStringLiteral("4"));
    ui().btn_allZ->click();
    waitForJobs();
    EXPECT_TRUE(near(boxOf(ia).z0, 4) && near(boxOf(ib).z0, 4));
    ui().btn_alignZ->click();
    waitForJobs();
    EXPECT_TRUE(near(boxOf(ia).z0, 0) && near(boxOf(ib).z0, 0));

    // The nearest field of a platform without fields is the origin; z stays.
    doc->selectPart(ia, false);
    waitForJobs();
    bvk::Bench3D* bench = bvk::Bench3D::instance();
    // Skipped when the platform has fields, since the target would then be the nearest of them and
    // not the origin.
    if (bench->fields.empty()) {
        ui().btn_centerXY->click();
        waitForJobs();
        const bvk::Primitive<3, 2, float> box = boxOf(ib);
        EXPECT_TRUE(near((box.x0 + box.x1) / 2, 0) && near((box.y0 + box.y1) / 2, 0) && near(box.z0, 0));
    }

    // While an operation is current the commands do nothing.
    bvk::currentOperationType = 3;
    // The box before the commands is the reference: after the Return key and both buttons the part
    // must still be there.
    const bvk::Primitive<3, 2, float> held = boxOf(ib);
    ui().txt_posX->setText(QStringLiteral("50"));
    QTest::keyClick(ui().txt_posX, Qt::Key_Return);
    ui().btn_zero->click();
    ui().txt_posZ->setText(QStringLiteral("9"));
    ui().btn_allZ->click();
    waitForJobs();
    EXPECT_TRUE(near(boxOf(ib).x0, held.x0) && near(boxOf(ib).z0, held.z0));
    bvk::currentOperationType = 0;
}

TEST_F(LayoutCtrl, LayoutSizeCoversAllParts)
{
    make();
    QLineEdit x, y, z;
    // The sizes are written into the fields handed in, so any three line edits can show them.
    panel->showLayoutSize(&x, &y, &z);
    EXPECT_EQ(x.text(), QStringLiteral("0.0"));
    EXPECT_EQ(z.text(), QStringLiteral("0.0"));
    add(10, 0, "a");
    add(10, 20, "b");
    // The total is read after the added parts have been committed and the jobs are done.
    doc->commitChange(false, true);
    waitForJobs();
    panel->showLayoutSize(&x, &y, &z);
    // The first cube spans 0 to 10 and the second 20 to 30. The total runs from the lowest to the
    // highest edge and so includes the gap; in y and z the cubes coincide, which leaves 10.
    EXPECT_EQ(x.text(), QStringLiteral("30.0"));
    EXPECT_EQ(y.text(), QStringLiteral("10.0"));
    EXPECT_EQ(z.text(), QStringLiteral("10.0"));
}

TEST_F(LayoutCtrl, PlatformSwitchAsksAboutManualPlatesWithoutStoppingTheSwitch)
{
    make();
    ParamComboxUI combo;
    combo.addItems({QStringLiteral("benchA"), QStringLiteral("prj#benchB")});
    // The slot receives no more than an index, so the combo has to be the sender for the switch to
    // count. The direct call at the end of the test shows the other case.
    QObject::connect(&combo, QOverload<int>::of(&QComboBox::activated), panel.get(), &Layout3dCtrlUI::updateBench);
    struct Case {
        const char* what;
        int index;
        const char* lastBefore;
        int manual; // platform index of the part
        bool answer;
        size_t questions;
        int manualAfter;
        const char* lastAfter;
    };
    // The question comes when the platform name differs from the last one and a part has a manual
    // plate. The answer decides about the plate alone: in the second row a refusal keeps plate 2,
    // yet the last platform still becomes benchA. Choosing prj#benchB leaves the remembered name
    // at old.
    const Case cases[] = {
        {"cleared", 0, "old", 1, true, 1, 0, "benchA"},
        {"kept", 0, "old", 2, false, 1, 2, "benchA"},
        {"same platform", 0, "benchA", 1, true, 0, 1, "benchA"},
        {"no manual plate", 0, "old", 0, true, 0, 0, "benchA"},
        {"project platform", 1, "old", 0, true, 0, 0, "old"},
    };
    for (const Case& k : cases) {
        emptyLayout();
        Part3D* a = add(10, 0, "a");
        // Platform index 0 means that no plate was given by hand, so a row with 0 has nothing to
        // ask about.
        a->bench = uint8_t(k.manual);
        const ushort ia = a->id;
        LastSettings::instance().bench = QString::fromUtf8(k.lastBefore);
        combo.setCurrentIndex(k.index);
        ScriptedDialogAnswers answers;
        // Scripted for all rows; where no question is expected it stays unused.
        answers.reply(k.answer);
        // QComboBox sends activated for a choice by the user and not for setCurrentIndex, so the
        // test sends it itself.
        emit combo.activated(k.index);
        ASSERT_EQ(answers.requests().size(), k.questions) << k.what;
        if (k.questions) {
            EXPECT_EQ(answers.requests()[0].text, QStringLiteral("检测到打印平台发生变化, 是否清除手动平台指定?"));
        }
        EXPECT_EQ(PartsManager::findPart(ia)->bench, k.manualAfter) << k.what;
        EXPECT_EQ(LastSettings::instance().bench, QString::fromUtf8(k.lastAfter)) << k.what;
    }
    // Called other than by a platform combo: nothing happens.
    LastSettings::instance().bench = QStringLiteral("old");
    panel->updateBench(0);
    EXPECT_EQ(LastSettings::instance().bench, QStringLiteral("old"));
}

TEST_F(LayoutCtrl, GroupAndSupportAttachmentGoThroughTheirQuestions)
{
    make();
    Part3D* a = add(10, 0, "a.stl");
    // The name is the part's own name with s_ in front, which is how the support finds the part it
    // belongs to.
    Part3D* s = add(2, 0, "s_a.stl");
    const ushort ia = a->id, is = s->id;
    {
        ScriptedDialogAnswers answers;
        answers.reply(false);
        ui().btn_set_sprt->click();
        ASSERT_EQ(answers.requests().size(), 1u);
        EXPECT_EQ(answers.requests()[0].value.toString(), QStringLiteral("s_"));
        // A root id of 0 means the part still stands at the top level, so the refusal changed
        // nothing.
        EXPECT_EQ(PartsManager::findPart(is)->root.id, 0);
    }
    {
        ScriptedDialogAnswers answers;
        answers.reply(true);
        ui().btn_set_sprt->click();
        waitForJobs();
        EXPECT_EQ(PartsManager::findPart(is)->root.id, ia);
        // The question and then the closing message, though a single reply is scripted.
        ASSERT_EQ(answers.requests().size(), 2u);
        EXPECT_EQ(answers.requests()[1].text, QStringLiteral("自动拖拽支撑已经完成"));
    }
    // Grouping works on the selection; the support now hangs under this part.
    doc->selectPart(ia, true);
    {
        ScriptedDialogAnswers answers;
        answers.reply(false);
        ui().btn_group_part->click();
        EXPECT_EQ(answers.requests()[0].value.toString(), QStringLiteral("组合"));
        EXPECT_EQ(PartsManager::findPart(ia)->root.id, 0);
    }
    ScriptedDialogAnswers answers;
    answers.reply(true, QStringLiteral("jaw"));
    ui().btn_group_part->click();
    waitForJobs();
    // The new group has no id known in advance, so it is reached through the root id of its
    // member.
    const Part3D* group = PartsManager::findPart(PartsManager::findPart(ia)->root.id);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->dim, bvk::DimGroup);
    // The typed name is jaw; the panel adds the ending.
    EXPECT_EQ(group->name, QStringLiteral("jaw.asm"));
}

TEST_F(LayoutCtrl, DentalBoxRestoresItsChoicesAndStartsTheAutomaticJob)
{
    UiSettings::instance().dental = false;
    UiSettings::instance().dest_appl = 0;
    make();
    // The panel is never shown in this test, so isVisible() would be false throughout.
    // isVisibleTo() tells whether the widget would appear if the panel were shown.
    EXPECT_FALSE(ui().gpb_dental->isVisibleTo(panel.get()));
    EXPECT_FALSE(ui().btn_process->isVisibleTo(panel.get()));
    EXPECT_TRUE(ui().btn_set_sprt->isVisibleTo(panel.get()));

    UiSettings::instance().dental = true;
    UiSettings::instance().dest_appl = 1;
    DentSettings& dent = DentSettings::instance();
    // Left on deliberately: building a panel has to switch a job flag from an earlier run off
    // again.
    dent.auto_job = true;
    dent.exec_layt = false;
    dent.exec_pack = true;
    dent.exec_sprt = false;
    dent.exec_slic = true;
    dent.exec_save = true;
    dent.save_dir = QStringLiteral("/data/out");
    // The choices are read while the panel is built, so the settings above come first and a second
    // panel is needed to see them.
    make();
    EXPECT_TRUE(ui().gpb_dental->isVisibleTo(panel.get()));
    EXPECT_TRUE(ui().btn_process->isVisibleTo(panel.get()));
    EXPECT_FALSE(ui().btn_set_sprt->isVisibleTo(panel.get()));
    EXPECT_FALSE(dent.auto_job);
    EXPECT_FALSE(ui().ckb_layout->isChecked());
    // Layout was restored as off, so the five options below it have to be both unticked and
    // disabled.
    for (QCheckBox* c : {ui().ckb_layt_rot180, ui().ckb_layt_minZ, ui().ckb_layt_dels, ui().ckb_layt_split,
                         ui().ckb_layt_repair})
        EXPECT_TRUE(!c->isChecked() && !c->isEnabled()) << qPrintable(c->objectName());
    EXPECT_TRUE(ui().ckb_pack->isChecked());
    EXPECT_FALSE(ui().cmb_suprt_param->isEnabled());
    EXPECT_EQ(ui().txt_save_path->text(), QStringLiteral("/data/out"));

    // Slicing off takes the export with it.
    ui().ckb_slice->click();
    EXPECT_FALSE(ui().ckb_save->isChecked());
    EXPECT_FALSE(ui().ckb_save->isEnabled());
    EXPECT_FALSE(ui().cmb_device_param->isEnabled());
    EXPECT_FALSE(ui().spb_slic_thick->isEnabled());

    // No parts: nothing starts.
    QSignalSpy started(panel.get(), &Layout3dCtrlUI::autoProcDone);
    ui().btn_process->click();
    EXPECT_EQ(started.count(), 0);

    add(10, 0, "tooth.stl");
    ui().ckb_layout->click();
    ui().btn_process->click();
    EXPECT_EQ(started.count(), 1);
    EXPECT_TRUE(AutoProcessRun::isActive());
    EXPECT_EQ(dent.step, 0);
    // Only the layout box was ticked, yet turn_part and fix_mesh come on with it; packing is still
    // on from the restored settings.
    EXPECT_TRUE(dent.exec_layt && dent.turn_part && dent.fix_mesh && dent.exec_pack);
    // Slicing and export were unticked earlier in this test and support was never on, so the start
    // must not bring them back.
    EXPECT_FALSE(dent.exec_slic || dent.exec_save || dent.exec_sprt);

    // Every step switched off: the job is not started and stays off.
    dent.step = 5;
    ui().ckb_layout->click();
    // Support, slicing and export are already off, so with layout and packing gone no step is
    // left.
    ui().ckb_pack->click();
    ui().btn_process->click();
    EXPECT_EQ(started.count(), 1);
    EXPECT_FALSE(dent.auto_job);
    EXPECT_EQ(dent.step, 0);
}

TEST_F(LayoutCtrl, ParamFilterFollowsTheMainWindowAndReportsTheUsersChange)
{
    UiSettings::instance().dental = true;
    make();
    QSignalSpy sync(panel.get(), &Layout3dCtrlUI::syncParamFilter);
    // The thickness arrives as a whole number of micrometres and the field shows millimetres: 30
    // becomes 0.030. The parameter lists are narrowed with both values joined, Ti64&30.
    panel->applyParamFilter(QStringLiteral("Ti64"), 30);
    // A filter that comes in from outside is not sent back, so the two sides do not keep answering
    // each other.
    EXPECT_EQ(sync.count(), 0);
    EXPECT_EQ(ui().lbl_mm_3->text(), QStringLiteral("mm"));
    EXPECT_NEAR(ui().spb_slic_thick->value(), 0.030, 1e-9);
    EXPECT_EQ(ui().cmb_slice_param->qualifier(), QStringLiteral("Ti64&30"));
    EXPECT_EQ(ui().cmb_device_param->qualifier(), QStringLiteral("Ti64&30"));

    // The way back: 0.05 mm is stored as 50, and since this counts as the user's change it is
    // reported once.
    ui().spb_slic_thick->setValue(0.05);
    EXPECT_EQ(SliceSettings::instance().thickness, 50);
    ASSERT_EQ(sync.count(), 1);
    EXPECT_TRUE(sync.at(0).at(0).toBool());
}

TEST_F(LayoutCtrl, PanelBesideAThreeLevelTreeIsKeptAsAScreenshot)
{
    UiSettings::instance().dental = true;
    Part3D* a = add(10, 0, "crown.stl");
    Part3D* b = add(10, 20, "bridge.stl");
    // Gives the tree its third level: the group, the crown in it and the support under the crown.
    addSupport(a);
    Part3D* group = PartsManager::createGroup(QStringLiteral("jaw"));
    ASSERT_TRUE(doc->moveToGroup(a->id, group->id));
    ASSERT_TRUE(doc->moveToGroup(b->id, group->id));
    doc->selectPart(a->id, true);
    waitForJobs();

    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* tree = new PartTreeCtrlUI(&window);
    // Built directly and not through make(), because the panel needs the window as its parent. The
    // window owns both widgets and deletes them when the test ends.
    auto* ctrl = new Layout3dCtrlUI(&window);
    QObject::connect(tree, &PartTreeCtrlUI::checkChanged, ctrl, &Layout3dCtrlUI::setCheckState);
    row->addWidget(tree);
    row->addWidget(ctrl);
    tree->refresh(true);
    tree->expandAll();
    // The part was selected before the tree and the panel existed, so the signal is sent again for
    // them to pick up the state.
    emit doc->selectChanged();
    window.resize(820, 620);
    window.show();
    // Lets the layout and the painting finish before the window is grabbed.
    QCoreApplication::processEvents();
    // One of the two parts in the group is selected, hence the partial check.
    EXPECT_EQ(ctrl->form().ckb_all->checkState(), Qt::PartiallyChecked);
    QDir().mkpath(QStringLiteral(LAM_SHOTS_DIR));
    const QString shot = QDir(QStringLiteral(LAM_SHOTS_DIR)).filePath(QStringLiteral("layout_ctrl.png"));
    EXPECT_TRUE(window.grab().save(shot));
    std::printf("screenshot: %s\n", qPrintable(shot));
}

} // namespace
