// The quick stretch panel: the distance box and its micrometre slider, the warning rule, the
// ranges per mode, zero on cancel and activation, and a real stretch of a 10 mm cube.

#include "operations/StretchPart3D.h"
#include "tests/operations/ResultChecks.h"
#include "tests/ui/panels/PickBench.h"
#include "ui/panels/Stretch3dFuncUI.h"

#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSlider>

#include <cmath>
#include <vector>

// One distance lives in three places, the box in millimetres, the slider in micrometres and the
// operation, and these tests change it from either control and check that the others follow. The
// warning icon and the mode buttons are checked against the same number. The last test needs a
// fixed order: select the cube, open the page, pick a face, set the distance, press Okay. Opening
// the page zeroes the distance, so a value set earlier would be lost.
class Stretch3dFuncUITest : public PanelTest
{
protected:
    bvk::StretchPart3D* op = nullptr;
    Stretch3dFuncUI* panel = nullptr;
    QDoubleSpinBox* dist = nullptr;
    QSlider* slider = nullptr;
    QLabel* status = nullptr;

    void SetUp() override
    {
        PanelTest::SetUp();
        op = bvk::StretchPart3D::instance();
        panel = addPanel<Stretch3dFuncUI>(QStringLiteral("快速拉伸"));
        dist = child<QDoubleSpinBox>(panel, "spb_dist");
        slider = child<QSlider>(panel, "sld_dist");
        status = child<QLabel>(panel, "lbl_status");
        host->choose(panel);
    }
    void TearDown() override
    {
        op->clear();
        op->type = 0;
        PanelTest::TearDown();
    }
    bool warned() const { return hasPicture(status); }
    static std::vector<float> boxSize(Part3D* part)
    {
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        // Computed afresh from the current mesh and matrix, under the lock because it overwrites
        // the part's own box.
        part->computeBox(part->box, part->trfm);
        const auto& b = part->box;
        // Rounded to micrometres, so sizes compare exactly.
        return {std::round((b.x1 - b.x0) * 1000) / 1000, std::round((b.y1 - b.y0) * 1000) / 1000,
                std::round((b.z1 - b.z0) * 1000) / 1000};
    }
    // A face of the part's mesh facing up at its top.
    static int topFace(Part3D* part)
    {
        const bvk::Mesh3D& mesh = meshOf(part);
        float best = -1e30f;
        int face = -1;
        for (size_t i = 0; i < mesh.faces.size(); ++i) {
            // Keeps faces within about 2.6 degrees of straight up. Such a face is nearly level, so
            // the height of its first corner is enough for the comparison below.
            if (mesh.faces[i].normal.z < 0.999f)
                continue;
            const float z = mesh.vertices[mesh.faces[i].corners[0]].position.z;
            // Strictly greater, so the first of several faces at the same height wins. If no face
            // points up, the result stays -1.
            if (z > best) {
                best = z;
                face = int(i);
            }
        }
        return face;
    }
};

TEST_F(Stretch3dFuncUITest, TheWarningFollowsTheSignOnlyWhenTheDistanceCrossesZero)
{
    EXPECT_FALSE(warned());
    // Going from 0 to -0.5 turns the warning on, and from -0.5 to 0.5 turns it off. The later
    // steps to 1 and 2 stay on one side of zero.
    dist->setValue(-0.5);
    EXPECT_TRUE(warned());
    EXPECT_EQ(status->toolTip(), QStringLiteral("拉伸不能保证网格数据的拓扑合理性"));
    EXPECT_FLOAT_EQ(op->distance, -0.5f);
    saveShot(panel, QStringLiteral("stretch_warning"));
    dist->setValue(0.5);
    EXPECT_FALSE(warned());
    EXPECT_TRUE(status->toolTip().isEmpty());
    // No crossing: the icon stays as it was, whatever it shows.
    dist->setValue(1.0);
    EXPECT_FALSE(warned());
    // Forces an icon that does not fit a positive distance. It has to survive the step from 1 to
    // 2, which shows that the rule is not applied again on every change.
    panel->showWarning(true);
    dist->setValue(2.0);
    EXPECT_TRUE(warned());
    EXPECT_FLOAT_EQ(op->distance, 2.0f);
}

TEST_F(Stretch3dFuncUITest, SliderCountsMicrometres)
{
    // 1234 / 1000 = 1.234 mm. The other direction is checked below, where 2.5 mm gives 2500.
    slider->setValue(1234);
    EXPECT_DOUBLE_EQ(dist->value(), 1.234);
    EXPECT_FLOAT_EQ(op->distance, 1.234f);
    dist->setValue(2.5);
    EXPECT_EQ(slider->value(), 2500);
    EXPECT_FLOAT_EQ(op->distance, 2.5f);
    dist->setValue(-1.5);
    EXPECT_EQ(slider->value(), -1500);
    EXPECT_EQ(slider->minimum(), -20000);
    EXPECT_EQ(slider->maximum(), 20000);
}

TEST_F(Stretch3dFuncUITest, ModesSetWarningsAndRanges)
{
    QSignalSpy values(dist, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
    dist->setValue(3.0);
    child<QRadioButton>(panel, "rdb_vert")->click();
    EXPECT_TRUE(warned());
    EXPECT_DOUBLE_EQ(dist->value(), 0.0);
    EXPECT_EQ(op->distance, 0.0f);

    child<QRadioButton>(panel, "rdb_piece")->click();
    EXPECT_FALSE(warned());
    EXPECT_DOUBLE_EQ(dist->minimum(), 0.0);
    EXPECT_DOUBLE_EQ(dist->maximum(), 100.0);
    EXPECT_EQ(slider->maximum(), 100000);
    // Beyond the 20 mm limit of the plane mode, so that switching back has to clamp.
    dist->setValue(60.0);
    EXPECT_EQ(slider->value(), 60000);
    saveShot(panel, QStringLiteral("stretch_sheet"));

    // Back to the plane: the range clamps the box to 20, then the slider resets it to 0.
    values.clear();
    QSignalSpy slides(slider, &QSlider::valueChanged);
    child<QRadioButton>(panel, "rdb_face")->click();
    // The box announces only the clamp to 20, although it ends at 0, so its last change is silent.
    // The slider likewise reports a single change, straight to 0.
    ASSERT_EQ(values.count(), 1);
    EXPECT_DOUBLE_EQ(values.at(0).at(0).toDouble(), 20.0);
    ASSERT_EQ(slides.count(), 1);
    EXPECT_EQ(slides.at(0).at(0).toInt(), 0);
    EXPECT_DOUBLE_EQ(dist->value(), 0.0);
    EXPECT_DOUBLE_EQ(dist->minimum(), -20.0);
    EXPECT_EQ(op->distance, 0.0f);
    EXPECT_FALSE(warned());
}

TEST_F(Stretch3dFuncUITest, CancelAndActivationZeroTheDistance)
{
    dist->setValue(4.0);
    host->btn_cancel->click();
    EXPECT_DOUBLE_EQ(dist->value(), 0.0);
    EXPECT_EQ(op->distance, 0.0f);
    dist->setValue(4.0);
    // Choosing the page that is already open counts as an activation too.
    host->choose(panel);
    EXPECT_DOUBLE_EQ(dist->value(), 0.0);
    EXPECT_EQ(op->distance, 0.0f);
    EXPECT_FLOAT_EQ(bvk::OperationState::instance().growAngle, 0.5f);
}

TEST_F(Stretch3dFuncUITest, OkayStretchesTheTopOfACubeByFive)
{
    Part3D* cube = add(10, 0, "cube.stl");
    selectOnly({cube});
    host->choose(panel);
    commitBaseline();
    gf_clickFace(cube, 2);
    // A single click takes in the whole flat side of the cube, which is two triangles.
    ASSERT_EQ(op->region.faces.size(), 2u);
    dist->setValue(5.0);
    host->btn_okay->click();
    waitForJobs();
    EXPECT_EQ(op->type, 0);
    const bvk::Mesh3D& mesh = meshOf(cube);
    EXPECT_TRUE(gf_meshBoundsVolume(mesh, nullptr));
    // 10 * 10 * 15 = 1500, so only the height has grown.
    EXPECT_NEAR(volumeOf(mesh), 1500.0, 1e-3);
    EXPECT_EQ(boxSize(cube), (std::vector<float>{10, 10, 15}));
    // The box keeps its distance after Okay (the stored result cleared the operation's): the
    // next picked top moves by it as well.
    EXPECT_DOUBLE_EQ(dist->value(), 5.0);
    // The stretch may have renumbered the faces, so the top is looked up again and the old index 2
    // is not reused.
    const int top = topFace(cube);
    ASSERT_GE(top, 0);
    gf_clickFace(cube, top);
    host->btn_okay->click();
    waitForJobs();
    EXPECT_EQ(boxSize(cube), (std::vector<float>{10, 10, 20}));
}
