// The slice page as the operator sees it: the slice view above its control panel, a cube sliced
// and planned through the panel's button, the panel left on the planned-path view of a layer;
// the picture is kept for people to look at.

#include "tests/ui/views/ViewFixtures.h"

#include "foundation/SettingsSnapshot.h"
#include "foundation/UiSettings.h"
#include "params/ParamLibManager.h"
#include "scene/Bench3D.h"
#include "slicing/BuffersManager.h"
#include "ui/views/Slice2dCtrlUI.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class SlicePageGl : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "GL tests need an X display (QT_QPA_PLATFORM=xcb under Xvfb)";
        QDir().mkpath(bufferDir());
        BufferSettings::instance().dir = bufferDir();
        BufferSettings::instance().lib_db = bufferDir() + QStringLiteral("/param.db");
        SliceSettings& s = SliceSettings::instance();
        s.thickness = 100;
        s.variableThickness = 0;
        s.multiSlice = false;
        s.jobDir.clear();
        UiSettings::instance().dest_appl = 0;
        gf_publishSettings();
    }
    void TearDown() override
    {
        waitForJobs();
        bvk::Slicer2D::instance()->waitForThread();
        bvk::BuffersManager::instance()->waitForRun();
        bvk::Slicer2D::instance()->reset();
        g_partParams.clear();
        delete bvk::ParamLibManager::instance();
        ViewTest::TearDown();
    }
};

} // namespace

TEST_F(SlicePageGl, SlicedCubeLeavesThePathViewOnTheSlicePage)
{
    ASSERT_NE(addMesh(boxMesh({-30, -30, 0}, {30, 30, 2}), "cube.stl"), nullptr);
    bvk::Bench3D::instance()->checkParts();

    QWidget page;
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* view = new Slice2dWidgetGL(&page);
    view->setFixedSize(600, 400);
    auto* panel = new Slice2dCtrlUI(&page);
    column->addWidget(view);
    column->addWidget(panel);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    topView(view->camera);

    panel->form().btn_slice->click();
    waitForJobs();
    ASSERT_GT(bvk::LayersManager::lastLayerIndex(), 0);
    EXPECT_TRUE(panel->isPathView());
    EXPECT_EQ(g_sliceViewMode.load(), 2);
    panel->changeLayer(2);
    bvk::Slicer2D::instance()->waitForThread();
    // The main window's path-dot slider: every path of the layer drawn.
    bvk::Slicer2D::instance()->showScanDots();
    bvk::Slicer2D::instance()->setShownDots(1 << 30);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    EXPECT_FALSE(view->grabFramebuffer().isNull());

    const QString dir = QStringLiteral(LAM_SHOTS_DIR);
    QDir().mkpath(dir);
    const QString shot = dir + QStringLiteral("/slice_page.png");
    ASSERT_TRUE(page.grab().save(shot));
    EXPECT_TRUE(QFileInfo::exists(shot));
}
