// The dental scaffold, shoe-mould and lattice hollowing pages of the parameter dialog on a
// temporary library: a set added, edited as the user would, saved and shown again after
// reopening; the stored row differs from the added one in exactly the edited (and derived) keys,
// and the hollowing set's cell mesh and picture live in their own columns.

#include "HollowCellFixtures.h"
#include "ParamDialogHarness.h"

#include "params/HollowParam.h"

#include <QLabel>
#include <QPixmap>

#include <iterator>
#include <set>

using namespace params_test;
using namespace hollow_test;

namespace {

using Keys = std::set<std::string>;

// Fixture for the scaffold, shoe and hollowing pages. A test takes the row text right after the
// add, types into the page, saves, and compares the two row texts key by key, so a value that is
// merely shown but never stored is noticed.
class LatticeViewsDialog : public ParamDialogTest {
protected:
    void SetUp() override
    {
        ParamDialogTest::SetUp();
        // A fatal failure inside SetUp makes GoogleTest skip the test body, while TearDown still
        // runs.
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("buffer"))));
        BufferSettings::instance().setDir(path(QStringLiteral("buffer")));
        BufferSettings::instance().makeDirs(false);
        LastSettings::instance().dir = m_dir.path();
    }
    void TearDown() override
    {
        ParamDialogTest::TearDown();
        // The settings object is a singleton that outlives the fixture. Without this reset the
        // next test in the same process would start with the buffer directory of this one.
        BufferSettings::instance().setDir(QString());
    }
    // Saves without any question on the way.
    void saveQuietly(const QString& name)
    {
        // No reply is scripted: a save that raises a question shows up in the returned texts and
        // fails the check.
        ScriptedDialogAnswers answers;
        EXPECT_TRUE(saveTexts(answers, name).isEmpty());
    }
    // Reopens the dialog, turns to the page of the type and checks that the named set is chosen
    // and not being edited. A test that wants to change the set afterwards has to click btn_edit
    // first.
    void reopenOn(int type, const QString& name)
    {
        reopen();
        showType(type);
        EXPECT_EQ(list()->currentText(), name);
        EXPECT_FALSE(editing());
    }
    QDoubleSpinBox* dbox(QWidget* view, const char* name) const { return viewChild<QDoubleSpinBox>(view, name); }
};

TEST_F(LatticeViewsDialog, ScaffoldSetIsSavedAndShownAgain)
{
    const QString name = QStringLiteral("S1");
    const std::string added = addSetRow(DentalScaff, name);
    typeInto(viewChild<QSpinBox>(m_scaffold, "spb_step"), QStringLiteral("8"));
    typeInto(dbox(m_scaffold, "spb_error"), QStringLiteral("0.5"));
    typeInto(dbox(m_scaffold, "spb_height"), QStringLiteral("12.5"));
    saveQuietly(name);
    const std::string row = rowOf(DentalScaff, name);
    std::printf("S1 config:\n%s", row.c_str());
    // The keys are compared as a set, so their order is irrelevant, but one key too many fails
    // just like a missing one. The outer parentheses keep the commas of the braced list from
    // splitting the macro arguments.
    EXPECT_EQ(changedKeys(added, row), (Keys{"error", "height", "step"}));
    const auto values = keyValues(row);
    // Stored values are text, so the number format is checked too: 12.5 must come out as "12.5",
    // with no padding zeros.
    EXPECT_EQ(values.at("step"), "8");
    EXPECT_EQ(values.at("error"), "0.5");
    EXPECT_EQ(values.at("height"), "12.5");

    reopenOn(DentalScaff, name);
    EXPECT_EQ(viewChild<QSpinBox>(m_scaffold, "spb_step")->value(), 8);
    EXPECT_DOUBLE_EQ(dbox(m_scaffold, "spb_error")->value(), 0.5);
    EXPECT_DOUBLE_EQ(dbox(m_scaffold, "spb_height")->value(), 12.5);
    shot(QStringLiteral("scaffold"));
}

TEST_F(LatticeViewsDialog, ShoeSetKeepsItsLimitsAsksAboutSelfSupportAndSavesOnCancel)
{
    const QString name = QStringLiteral("H1");
    const std::string added = addSetRow(HollowShoes, name);
    // Defaults: gap 5, cell size 3, drain width 2, inner hole width 3.
    typeInto(dbox(m_shoes, "spb_space"), QStringLiteral("3"));
    // A gap of 3 brings the limit down to 2.5. Cell size and spb_side_wxy are cut from 3 to 2.5,
    // while spb_hole_wxy keeps its 2 because that lies under the new maximum; hence hole_wxy is
    // missing from the changed keys below.
    EXPECT_DOUBLE_EQ(dbox(m_shoes, "spb_size")->value(), 2.5);
    EXPECT_DOUBLE_EQ(dbox(m_shoes, "spb_side_wxy")->value(), 2.5);
    EXPECT_DOUBLE_EQ(dbox(m_shoes, "spb_hole_wxy")->maximum(), 2.5);
    typeInto(dbox(m_shoes, "spb_hole_hz"), QStringLiteral("0.9"));
    {
        ScriptedDialogAnswers answers;
        // The question is declined, yet the row read afterwards holds 0.9: declining does not stop
        // the save.
        answers.reply(false);
        EXPECT_EQ(saveTexts(answers, name), QStringList{utf8("粉孔尺寸不满足自支撑条件")});
    }
    const std::string row = rowOf(HollowShoes, name);
    std::printf("H1 config:\n%s", row.c_str());
    // Two of these keys were typed, space and hole_hz; size and side_wxy changed because the
    // smaller gap lowered them.
    EXPECT_EQ(changedKeys(added, row), (Keys{"hole_hz", "side_wxy", "size", "space"}));
    const auto values = keyValues(row);
    EXPECT_EQ(values.at("size"), "2.5");
    EXPECT_EQ(values.at("hole_hz"), "0.9");

    reopenOn(HollowShoes, name);
    EXPECT_DOUBLE_EQ(dbox(m_shoes, "spb_space")->value(), 3.0);
    EXPECT_DOUBLE_EQ(dbox(m_shoes, "spb_size")->value(), 2.5);
    EXPECT_DOUBLE_EQ(dbox(m_shoes, "spb_hole_hz")->value(), 0.9);
    shot(QStringLiteral("shoes"));

    // Drain height 1 with width 2 supports itself: no question.
    click("btn_edit");
    typeInto(dbox(m_shoes, "spb_hole_hz"), QStringLiteral("1"));
    saveQuietly(name);
    EXPECT_EQ(keyValues(rowOf(HollowShoes, name)).at("hole_hz"), "1");
}

TEST_F(LatticeViewsDialog, HollowingSetKeepsItsCellAndPictureInTheirColumns)
{
    const QString name = QStringLiteral("L1");
    const std::string added = addSetRow(HollowMesh, name);
    // Both files are written before they are picked, and each pick is prepared before the click
    // that asks for it.
    writeCellStl(path(QStringLiteral("cell.stl")));
    writePicture(path(QStringLiteral("cell.PNG")), Qt::darkCyan);
    pickAtDialog(path(QStringLiteral("cell.stl")));
    QTest::mouseClick(viewChild<QPushButton>(m_hollow, "btn_mesh_file"), Qt::LeftButton);
    pickAtDialog(path(QStringLiteral("cell.PNG")));
    QTest::mouseClick(viewChild<QPushButton>(m_hollow, "btn_image_file"), Qt::LeftButton);
    typeInto(dbox(m_hollow, "spb_leaf_size"), QStringLiteral("2.5"));
    saveQuietly(name);

    const std::string row = rowOf(HollowMesh, name);
    std::printf("L1 config:\n%s", row.c_str());
    // Just leaf was typed. The face count, the size and the picture format are taken from the two
    // picked files.
    EXPECT_EQ(changedKeys(added, row), (Keys{"faces", "format", "leaf", "size"}));
    const auto values = keyValues(row);
    EXPECT_EQ(values.at("faces"), "1200");
    // The picked file ends in upper-case PNG; the format is stored in lower case.
    EXPECT_EQ(values.at("format"), "png");
    EXPECT_EQ(values.at("size"), "10,10,5");
    EXPECT_EQ(values.at("leaf"), "2.5");
    // The bytes sit in the BLOB columns only.
    EXPECT_EQ(sql(QStringLiteral("SELECT typeof(mesh), length(mesh) > 1000, typeof(image), length(image) > 50 "
                                 "FROM HollowMesh WHERE id='l1';")),
              "blob|1|blob|1\n");
    // A mesh of 1200 faces written into the config text would go far beyond this bound.
    EXPECT_LT(row.size(), 200u);

    reopenOn(HollowMesh, name);
    auto text = [this](const char* field) { return viewChild<QLineEdit>(m_hollow, field)->text(); };
    EXPECT_EQ(text("txt_faces"), QStringLiteral("1200"));
    // The stored "10,10,5" is shown with one decimal and U+00D7 between the numbers.
    EXPECT_EQ(text("txt_total_size"), QStringLiteral("10.0") + QChar(0x00D7) + QStringLiteral("10.0") +
                                          QChar(0x00D7) + QStringLiteral("5.0"));
    // After reopening, the names shown are built from the set name: neither cell.stl nor cell.PNG
    // appears any more.
    EXPECT_EQ(text("txt_image_file"), QStringLiteral("L1.png"));
    EXPECT_EQ(text("txt_mesh_file"), QStringLiteral("L1.3d"));
    EXPECT_DOUBLE_EQ(dbox(m_hollow, "spb_leaf_size")->value(), 2.5);
    const QPixmap* picture = viewChild<QLabel>(m_hollow, "lbl_image")->pixmap();
    // QLabel::pixmap() gives a null pointer when no picture is set, so this has to stop the test
    // before the pixel is read.
    ASSERT_TRUE(picture && !picture->isNull());
    // PNG is lossless, so one pixel of the plain picture can be compared exactly.
    EXPECT_EQ(picture->toImage().pixel(1, 1), QColor(Qt::darkCyan).rgb());
    const auto* shown = static_cast<const bvk::HollowParam*>(m_hollow->workingParam());
    bvk::Mesh3D cell;
    // The mesh is loaded through the parameter of the reopened page, so the 1200 faces come from
    // the library and not from the picked file.
    ASSERT_TRUE(shown->loadCellMesh(cell));
    EXPECT_EQ(cell.faces.size(), 1200u);
    shot(QStringLiteral("hollow"));
}

TEST_F(LatticeViewsDialog, PagesFollowTheMainWindowsOrder)
{
    // The position in this array is the index of the page in the stack. A page added, removed or
    // moved needs the same change here.
    const int expected[] = {WorkBench,  PrintDevice, HollowMesh, HollowShoes,  Material,   PackFlat,
                            PackNest,   StickSuprt,  ExtraRebar, SlicePlan,    TimeEstimate, TrussSuprt,
                            TreeSuprt,  GridSuprt,   DentalScaff, DlpGooProj};
    auto* pages = child<QStackedWidget>("stkw_pages");
    // The counts must agree before the loop, which indexes the array by page number.
    ASSERT_EQ(pages->count(), int(std::size(expected)));
    for (int i = 0; i < pages->count(); ++i)
        EXPECT_EQ(qobject_cast<ParamViewUI_Interface*>(pages->widget(i))->paramType(), expected[i]) << i;
}

} // namespace
