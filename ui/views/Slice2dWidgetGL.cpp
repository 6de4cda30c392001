/*
 * Draws the platform fields and the slicer's current layer, and passes measuring clicks and moves
 * to the shared slicer, whose updateGL signal asks for a repaint. The camera distance lives in
 * GlSettings as cam2_dist: showing the view and each successful zoom store what updateRuler
 * returns, and resizeGL sizes the camera from that stored value.
 */
#include "ui/views/Slice2dWidgetGL.h"

#include "foundation/ViewSettings.h"
#include "scene/Bench3D.h"
#include "scene/CameraGL.h"
#include "slicing/Slicer2D.h"
#include "ui/views/ViewRules.h"

#include <QMouseEvent>

Slice2dWidgetGL::Slice2dWidgetGL(QWidget* parent) : WidgetGL_Interface(1, parent)
{
    mouseEnabled = 1;
    enableGesture(false);
    setAcceptDrops(true);
    m_slicer = bvk::Slicer2D::instance();
    connect(m_slicer, &bvk::Slicer2D::updateGL, this, QOverload<>::of(&QWidget::update));
    if (camera)
        camera->setView(0);
}

Slice2dWidgetGL::~Slice2dWidgetGL()
{
    m_slicer = nullptr;
    camera = nullptr;
}

void Slice2dWidgetGL::showEvent(QShowEvent* event)
{
    WidgetGL_Interface::showEvent(event);
    event->accept();
    GlSettings::instance().cam2_dist = updateRuler();
}

void Slice2dWidgetGL::resizeGL(int w, int h)
{
    if (!camera)
        return;
    camera->resize(w, h, GlSettings::instance().cam2_dist);
    bvk::Bench3D::instance()->rulerStep(camera->distance, true);
    emit rulerChanged();
}

void Slice2dWidgetGL::paintGL()
{
    if (!camera)
        return;
    camera->beginPaint();
    // The platform stays visible while a job rebuilds the layers.
    bvk::Bench3D::instance()->drawFields();
    if (GlSettings::instance().sceneBusy)
        return;
    // The scale follows the zoom and must be set before the slicer draws: a camera distance of 300
    // gives 3.
    AxisSettings::instance().markerScale = camera->distance * 0.01f;
    m_slicer->draw();
}

// Leaves out untouched when it returns false, so callers test the result before they use the
// point.
bool Slice2dWidgetGL::measurePoint(QMouseEvent* event, bvk::Point<3, float>& out) const
{
    if (!g_sliceDistTool.load() || !camera)
        return false;
    camera->unproject(out, event->pos().x(), event->pos().y());
    return true;
}

void Slice2dWidgetGL::pressLeft(QMouseEvent* event)
{
    bvk::Point<3, float> p;
    if (!measurePoint(event, p))
        return;
    m_slicer->addDistPoint(p);
    update();
}

void Slice2dWidgetGL::hoverMove(QMouseEvent* event)
{
    bvk::Point<3, float> p;
    if (!measurePoint(event, p))
        return;
    m_slicer->hoverDistPoint(p);
    update();
}

void Slice2dWidgetGL::dragRight(QMouseEvent* event)
{
    if (gf_cameraDrag(GlSettings::instance().mouse, true) == CameraDrag::Pan)
        WidgetGL_Interface::dragRight(event);
}

void Slice2dWidgetGL::dragMiddle(QMouseEvent* event)
{
    // A middle-button pan also goes through the base class's dragRight, so both buttons move the
    // camera the same way.
    if (gf_cameraDrag(GlSettings::instance().mouse, false) == CameraDrag::Pan)
        WidgetGL_Interface::dragRight(event);
}

bool Slice2dWidgetGL::wheelZoom(QWheelEvent* event)
{
    if (!WidgetGL_Interface::wheelZoom(event))
        return false;
    GlSettings::instance().cam2_dist = updateRuler();
    return true;
}
