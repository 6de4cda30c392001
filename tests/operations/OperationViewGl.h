#pragma once

// The layout view of the operation GL tests: 600 x 400 pixels looking from above, one pixel a
// millimetre (world (k + 0.5, m + 0.5) is window (300 + k, 200 - m)), painting through the
// operation dispatch as the program's layout view does.

#include "operations/OperationDispatch.h"
#include "scene/CameraGL.h"
#include "scene/MeshesManager.h"
#include "scene/WidgetGL_Interface.h"
#include "tests/operations/OperationFixtures.h"

#include <QImage>
#include <QTest>

#include <functional>
#include <memory>

class OperationLayoutView : public WidgetGL_Interface
{
public:
    OperationLayoutView() : WidgetGL_Interface(0, nullptr) {}

protected:
    void paintGL() override
    {
        camera->beginPaint();
        bvk::OperationDispatch::paint();
    }
};

class OperationViewTest : public OperationTest
{
protected:
    std::unique_ptr<OperationLayoutView> view;
    bvk::CameraGL* camera = nullptr;

    // Call with ASSERT_NO_FATAL_FAILURE: needs an X display (Xvfb in the suite).
    void openView()
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "GL tests need an X display (QT_QPA_PLATFORM=xcb under Xvfb)";
        view = std::make_unique<OperationLayoutView>();
        view->resize(600, 400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_NE(view->context(), nullptr);
        camera = view->camera;
        camera->resize(600, 400, 1000);
        camera->setView(0);
    }
    // With the view's context current: release (the test's own GL users), then every part and
    // the GL names they leave; then the view goes.
    void closeView(const std::function<void()>& release)
    {
        if (view && view->context()) {
            view->makeCurrent();
            if (release)
                release();
            PartsManager::parts().clear();
            bvk::MeshesManager::purgeUnused({});
            gf_flushGlGarbage();
            view->doneCurrent();
        }
        view.reset();
    }
    QRgb shown(int x, int y)
    {
        const QImage image = view->grabFramebuffer();
        return image.pixel(x, y);
    }
};
