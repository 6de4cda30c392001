// The clip and section preview panels on a 10 mm cube: the position box against its micrometre
// slider, the sides sent to the operation, the cut Okay makes, the preview's planes, layer steps
// and transparency.

#include "operations/ClipPart3D.h"
#include "scene/MeshData3D.h"
#include "tests/operations/ResultChecks.h"
#include "tests/ui/panels/PanelBench.h"
#include "ui/panels/Clip3dFuncUI.h"
#include "ui/panels/PreviewFuncUI.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>

#include <algorithm>
#include <tuple>

class Clip3dFuncUITest : public PanelTest
{
protected:
    bvk::ClipPart3D* op = nullptr;
    Clip3dFuncUI* clip = nullptr;
    PreviewFuncUI* preview = nullptr;
    Part3D* cube = nullptr;

    void SetUp() override
    {
        PanelTest::SetUp();
        op = bvk::ClipPart3D::instance();
        clip = addPanel<Clip3dFuncUI>(QStringLiteral("裁剪"));
        preview = addPanel<PreviewFuncUI>(QStringLiteral("剖视"));
        cube = add(10, 0, "cube.stl");
        selectOnly({cube});
    }
    void TearDown() override
    {
        op->clear();
        bvk::meshTransparency = 0;
        PanelTest::TearDown();
    }
    QDoubleSpinBox* dist() { return child<QDoubleSpinBox>(clip, "spb_dist"); }
    QSlider* slider() { return child<QSlider>(clip, "sld_dist"); }
    QCheckBox* side(const char* name) { return child<QCheckBox>(clip, name); }
    // The plane of axis as (enabled, reverse, position).
    std::tuple<bool, bool, double> plane(int axis) const
    {
        const double* e = op->planes[axis].coefficients;
        const bool reverse = e[axis] < 0;
        return {op->planes[axis].on != 0, reverse, reverse ? e[3] : -e[3]};
    }
};

TEST_F(Clip3dFuncUITest, PositionBoxAndMicrometreSliderFollowEachOther)
{
    // Before any part: 0.005 to 0.995 mm at 0.5.
    EXPECT_DOUBLE_EQ(dist()->minimum(), 0.005);
    EXPECT_DOUBLE_EQ(dist()->maximum(), 0.995);
    EXPECT_EQ(slider()->minimum(), 5);
    EXPECT_EQ(slider()->maximum(), 995);
    EXPECT_EQ(slider()->value(), 500);

    host->choose(clip);
    // The cube along Z (the axis checked at start): 0..10.
    EXPECT_DOUBLE_EQ(dist()->minimum(), 0.005);
    EXPECT_DOUBLE_EQ(dist()->maximum(), 9.995);
    EXPECT_DOUBLE_EQ(dist()->value(), 5.0);
    EXPECT_EQ(slider()->maximum(), 9995);

    dist()->setValue(1.235);
    EXPECT_EQ(slider()->value(), 1235);
    slider()->setValue(1234);
    EXPECT_DOUBLE_EQ(dist()->value(), 1.234);
    EXPECT_NEAR(std::get<2>(plane(2)), 1.234, 1e-6);
    slider()->setValue(1235);
    EXPECT_DOUBLE_EQ(dist()->value(), 1.235);

    // A range thinner than 0.001 mm leaves the box as it was.
    const float thin[2] = {2.0f, 2.0005f};
    clip->applyPlaneRange(thin);
    EXPECT_DOUBLE_EQ(dist()->maximum(), 9.995);
    EXPECT_DOUBLE_EQ(dist()->value(), 1.235);
    EXPECT_EQ(slider()->value(), 1235);
}

TEST_F(Clip3dFuncUITest, SidesSetReverseAndBothAndOneAlwaysStays)
{
    host->choose(clip);
    struct Case {
        const char* click;
        bool posi, nega; // after the click
        bool both, reverse;
    };
    // Start: both checked.
    const Case cases[] = {{"ckb_nega", true, false, false, false},
                          {"ckb_posi", true, false, false, false}, // the last side comes back
                          {"ckb_nega", true, true, true, true},
                          {"ckb_posi", false, true, false, true},
                          {"ckb_nega", false, true, false, true}}; // the last side comes back
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        side(c.click)->click();
        EXPECT_EQ(side("ckb_posi")->isChecked(), c.posi);
        EXPECT_EQ(side("ckb_nega")->isChecked(), c.nega);
        EXPECT_EQ(op->keepBoth, c.both);
        EXPECT_EQ(std::get<0>(plane(2)), true);
        EXPECT_EQ(std::get<1>(plane(2)), c.reverse);
        EXPECT_EQ(std::get<0>(plane(0)), false);
    }
}

TEST_F(Clip3dFuncUITest, OkayCutsTheCubeAtXFourIntoClosedPiecesBySide)
{
    struct Case {
        const char* name;
        bool posi, nega;
        std::vector<double> volumes;
    };
    const Case cases[] = {{"negative", false, true, {400}},
                          {"positive", true, false, {600}},
                          {"both", true, true, {400, 600}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selectOnly({cube});
        host->choose(clip);
        side("ckb_posi")->setChecked(c.posi);
        side("ckb_nega")->setChecked(c.nega);
        child<QRadioButton>(clip, "rdb_X")->click();
        EXPECT_DOUBLE_EQ(dist()->maximum(), 9.995);
        dist()->setValue(4.0);
        ASSERT_EQ(op->keepBoth, c.posi && c.nega);
        ASSERT_EQ(std::get<1>(plane(0)), c.nega);
        ASSERT_TRUE(side("ckb_fill")->isChecked());
        host->ckb_backup->setChecked(true);
        host->btn_okay->click();
        waitForJobs();
        std::vector<Part3D*> pieces = partsNamed(QStringLiteral("clip_cube"));
        ASSERT_EQ(pieces.size(), c.volumes.size());
        // An open piece would miss the cap at x = 4, which weighs 400 / 3 in the volume sum.
        std::vector<double> volumes;
        for (Part3D* piece : pieces)
            volumes.push_back(volumeOf(meshOf(piece)));
        std::sort(volumes.begin(), volumes.end());
        for (size_t i = 0; i < volumes.size(); ++i)
            EXPECT_NEAR(volumes[i], c.volumes[i], 1e-3);
        // The backed-up cube stays.
        std::vector<int> ids;
        for (Part3D* piece : pieces)
            ids.push_back(piece->id);
        doc->removeParts(ids);
        waitForJobs();
        ASSERT_EQ(partsNamed(QStringLiteral("cube")).size(), 1u);
        cube = partsNamed(QStringLiteral("cube")).front();
    }
}

TEST_F(Clip3dFuncUITest, PreviewSliderPutsEveryPlaneAtTheSameFraction)
{
    host->choose(preview);
    EXPECT_FALSE(op->showPlane);
    QSlider* index = child<QSlider>(preview, "sld_value");
    EXPECT_EQ(index->value(), 50);
    const char* boxes[] = {"spb_distX", "spb_distY", "spb_distZ"};
    for (const char* name : boxes) {
        QDoubleSpinBox* box = child<QDoubleSpinBox>(preview, name);
        // 0.001 mm beyond the cube on both sides.
        EXPECT_NEAR(box->minimum(), -0.001, 1e-9) << name;
        EXPECT_NEAR(box->maximum(), 10.001, 1e-9) << name;
    }
    index->setValue(20);
    index->setValue(50);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(preview, boxes[axis])->value(), 5.0) << boxes[axis];
        // Only Z is on at start; its plane sits at the middle.
        EXPECT_EQ(std::get<0>(plane(axis)), axis == 2);
    }
    EXPECT_NEAR(std::get<2>(plane(2)), 5.0, 1e-6);
    index->setValue(20);
    // -0.001 + 10.002 x 0.2 at three decimals.
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(preview, "spb_distY")->value(), 1.999);
    EXPECT_NEAR(std::get<2>(plane(2)), 1.999, 1e-6);
    EXPECT_FALSE(child<QDoubleSpinBox>(preview, "spb_distX")->isEnabled());
    // The side box draws the other side of the plane.
    EXPECT_TRUE(std::get<1>(plane(2)));
    child<QCheckBox>(preview, "ckb_invZ")->click();
    EXPECT_FALSE(std::get<1>(plane(2)));
}

TEST_F(Clip3dFuncUITest, PreviewLayerChoicesSendTheirSteps)
{
    host->choose(preview);
    QSpinBox* layer = child<QSpinBox>(preview, "spb_layer");
    QSpinBox* step = child<QSpinBox>(preview, "spb_step");
    struct Case {
        const char* radio;
        int value; // typed into the box of that choice
        int sent;
        bool layerOn, stepOn;
    };
    const Case cases[] = {{"rdb_all", 0, 1, false, false},
                          {"rdb_multi", 10, 10, false, true},
                          {"rdb_single", 37, -37, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radio);
        child<QRadioButton>(preview, c.radio)->click();
        if (c.sent == 10)
            step->setValue(c.value);
        else if (c.sent < 0)
            layer->setValue(c.value);
        EXPECT_EQ(op->step, c.sent);
        EXPECT_EQ(layer->isEnabled(), c.layerOn);
        EXPECT_EQ(step->isEnabled(), c.stepOn);
    }
    // A mesh part has no layers: the height reads 0.
    EXPECT_EQ(child<QLineEdit>(preview, "txt_hz")->text(), QStringLiteral("0.000"));
    EXPECT_EQ(child<QSlider>(preview, "sld_value")->value(), 37);
}

TEST_F(Clip3dFuncUITest, OnALayerPartTheSliderPicksTheLayer)
{
    host->choose(preview);
    // The layer page as a slice part's pick sets it up; a mesh part's layer range is 0 to 100.
    emit op->syncData(2);
    QStackedWidget* pages = child<QStackedWidget>(preview, "stkw_view");
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tab_poly2d"));
    QSpinBox* layer = child<QSpinBox>(preview, "spb_layer");
    EXPECT_EQ(layer->maximum(), 100);
    EXPECT_EQ(layer->value(), 0);
    child<QSlider>(preview, "sld_value")->setValue(37);
    EXPECT_EQ(layer->value(), 37);
    EXPECT_EQ(op->step, -37);
    // Back to a mesh part: the plane page.
    emit op->syncData(3);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tab_sect3d"));
}

TEST_F(Clip3dFuncUITest, TransparencyIsAByteAndLeavingThePageClearsIt)
{
    host->choose(preview);
    QSpinBox* alpha = child<QSpinBox>(preview, "spb_alpha");
    const std::pair<int, int> cases[] = {{100, 254}, {50, 127}, {1, 2}, {0, 0}};
    for (const auto& c : cases) {
        alpha->setValue(c.first);
        EXPECT_EQ(int(bvk::meshTransparency), c.second) << c.first;
    }
    alpha->setValue(100);
    // Page switch only, with no activation that would reset it anyway.
    host->stkw_funcs->setCurrentWidget(clip);
    EXPECT_EQ(int(bvk::meshTransparency), 0);
    // Coming back sets it from the box again.
    host->choose(preview);
    EXPECT_EQ(int(bvk::meshTransparency), 254);
}

TEST_F(Clip3dFuncUITest, EachPanelIgnoresTheOthersPicks)
{
    host->choose(clip);
    child<QRadioButton>(clip, "rdb_X")->click();
    dist()->setValue(3.0);
    QDoubleSpinBox* distZ = child<QDoubleSpinBox>(preview, "spb_distZ");
    distZ->setValue(distZ->minimum());
    const double previewBefore = distZ->value();
    // A new pick while the clip page is current leaves the preview's boxes alone.
    emit op->syncData(3);
    EXPECT_DOUBLE_EQ(distZ->value(), previewBefore);
    // ...and the clip page follows it: its position goes back to the middle.
    EXPECT_DOUBLE_EQ(dist()->value(), 5.0);
    host->choose(preview);
    dist()->blockSignals(true);
    dist()->setValue(3.0);
    dist()->blockSignals(false);
    emit op->syncData(3);
    EXPECT_DOUBLE_EQ(dist()->value(), 3.0);
}

TEST_F(Clip3dFuncUITest, LanguageChangeKeepsTheFirstToolTips)
{
    QCheckBox* fill = side("ckb_fill");
    fill->setText(QStringLiteral("x"));
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(clip, &change);
    EXPECT_EQ(fill->text(), QStringLiteral("修补截面"));
    EXPECT_EQ(fill->toolTip(), QStringLiteral("修补截面"));
    EXPECT_EQ(child<QLabel>(clip, "label_2")->text(), QStringLiteral("位置"));
}
