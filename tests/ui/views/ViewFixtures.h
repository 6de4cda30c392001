#pragma once

// The three views over the layout document of the operation tests: mouse events sent straight
// to a view (shown or not), the message line watched, the slice camera one pixel a millimetre.

#include "foundation/TaskRunners.h"
#include "operations/Function3D.h"
#include "scene/CameraGL.h"
#include "slicing/Slicer2D.h"
#include "tests/operations/BoxMeshes.h"
#include "tests/operations/OperationFixtures.h"
#include "ui/kit/ProgressDialogUI.h"
#include "ui/views/Layout3dWidgetGL.h"
#include "ui/views/PreviewWidgetGL.h"
#include "ui/views/Slice2dWidgetGL.h"
#include "ui/views/ViewRules.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStringList>
#include <QThread>

#include <atomic>

#include <memory>

// The paint and label hooks the tests reach.
class ProbeLayoutView : public Layout3dWidgetGL
{
public:
    using Layout3dWidgetGL::paintGL;
};

// An operation that takes (or refuses) every press and counts what reached it.
class PressProbe : public bvk::Function3D
{
public:
    int presses = 0;
    int releases = 0;
    bool take = true;

    PressProbe() : bvk::Function3D(bvk::FUNC_MEASURE, 0, nullptr) {}
    bool pressLeft(bvk::CameraGL*, const QPoint&) override
    {
        ++presses;
        return take;
    }
    bool releaseButton(bvk::CameraGL*, const QPoint&) override
    {
        ++releases;
        return take;
    }
};

class ViewTest : public OperationTest
{
protected:
    QStringList messages;

    void SetUp() override
    {
        OperationTest::SetUp();
        ProgressDialogUI::instance(nullptr); // the message line's hub
        GlSettings::instance().mouse = false;
        bvk::Slicer2D::instance()->enableDist(false);
        QObject::connect(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage, &m_watch,
                         [this](const QString& text, bool) { messages << text; });
    }
    // Starts a background job that runs until release is set.
    static bool startHeldJob(std::atomic<bool>& release)
    {
        return gf_startBackgroundJob([&release] {
            while (!release)
                QThread::msleep(1);
        });
    }
    void TearDown() override
    {
        QObject::disconnect(bvk::SynchMP::instance(), nullptr, &m_watch, nullptr);
        bvk::Slicer2D::instance()->enableDist(false);
        GlSettings::instance().mouse = false;
        OperationTest::TearDown();
    }

    static void press(QWidget* w, QPoint p, Qt::MouseButton b, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(QEvent::MouseButtonPress, p, b, b, mods);
        QApplication::sendEvent(w, &e);
    }
    static void move(QWidget* w, QPoint p, Qt::MouseButtons held, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(QEvent::MouseMove, p, Qt::NoButton, held, mods);
        QApplication::sendEvent(w, &e);
    }
    static void release(QWidget* w, QPoint p, Qt::MouseButton b, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(QEvent::MouseButtonRelease, p, b, Qt::NoButton, mods);
        QApplication::sendEvent(w, &e);
    }
    static void drag(QWidget* w, QPoint from, QPoint to, Qt::MouseButton b)
    {
        press(w, from, b);
        move(w, to, b);
        release(w, to, b);
    }
    // One pixel a millimetre, looking down.
    static void topView(bvk::CameraGL* camera)
    {
        camera->resize(600, 400, 1000);
        camera->setView(0);
    }

private:
    QObject m_watch;
};
