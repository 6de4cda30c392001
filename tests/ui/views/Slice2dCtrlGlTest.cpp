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
        // The program starts from the default settings (shown paths on, the region colours); the
        // bare group draws no exposed segment and paints every region black.
        s.resetDefaults();
        PartSettings::instance().resetDefaults();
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

    // The cube's hatch, in its region colour, fills the cube's square (one pixel a millimetre,
    // the platform centre in the middle of the view); the platform between the cube and the
    // platform outline, away from the axes, stays clear.
    const QImage image = view->grabFramebuffer();
    ASSERT_FALSE(image.isNull());
    ASSERT_FALSE(bvk::LayersManager::displayList().empty());
    const uint32_t c = bvk::LayersManager::displayList().front()->colour;
    const QRgb hatch = qRgb(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
    const auto hatchPixels = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += (image.pixel(x, y) & 0xffffff) == (hatch & 0xffffff) ? 1 : 0;
        return n;
    };
    const QPoint centre(image.width() / 2, image.height() / 2);
    const QRect square(centre - QPoint(28, 28), QSize(56, 56));
    EXPECT_GT(hatchPixels(square), square.width() * square.height() / 2);
    EXPECT_EQ(hatchPixels(QRect(centre + QPoint(-55, 40), QSize(12, 12))), 0);

    const QString dir = QStringLiteral(LAM_SHOTS_DIR);
    QDir().mkpath(dir);
    const QString shot = dir + QStringLiteral("/slice_page.png");
    ASSERT_TRUE(page.grab().save(shot));
    EXPECT_TRUE(QFileInfo::exists(shot));
}
