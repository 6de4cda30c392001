/*
 * Turns Qt input events into camera moves for an OpenGL view and leaves scene set-up and
 * left-button work to virtual hooks. A press stores the anchor positions, a move picks one handler
 * by the held button, and the pan and orbit handlers pass accepted steps to the camera, whose
 * signal repaints the view. The camera is shared and may be null, so it is tested before use.
 */
#include <GL/glew.h>

#include "scene/WidgetGL_Interface.h"

#include "scene/Bench3D.h"
#include "scene/CameraGL.h"
#include "scene/GlHelpers.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGestureEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSurfaceFormat>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace {

const char* const kCamTag = "glcam_tag";

} // namespace


WidgetGL_Interface::WidgetGL_Interface(int cameraIndex, QWidget* parent) : QOpenGLWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // The driver gives what it can; pick passes do not rely on it (they draw single-sampled).
    QSurfaceFormat surface = format();
    surface.setSamples(16);
    // The widget's context is created from this format, so it must be set before the view is first
    // shown.
    setFormat(surface);
    makeCurrent();
    camera = bvk::CameraGL::cameraFor(cameraIndex);
    if (camera)
        connect(camera, &bvk::CameraGL::updateGL, this, QOverload<>::of(&QWidget::update));
}

WidgetGL_Interface::~WidgetGL_Interface()
{
    // Only the pointer is dropped, since other views may share the camera; QObject's destructor
    // removes the connection.
    camera = nullptr;
}

float WidgetGL_Interface::updateRuler()
{
    const float distance = camera ? camera->distance : 0.0f;
    if (bvk::Bench3D::instance()->rulerStep(distance, false))
        emit rulerChanged();
    return distance;
}

void WidgetGL_Interface::fitView(const bvk::Primitive<3, 2, float>& box, int visibleWidth)
{
    if (!camera)
        return;
    for (int i = 0; i < 5; ++i)
        camera->centerOn(box, visibleWidth);
}

bool WidgetGL_Interface::dragRect(int out[4], const QPoint& p) const
{
    out[0] = std::min(p.x(), pressPos.x());
    out[1] = std::min(p.y(), pressPos.y());
    out[2] = std::abs(p.x() - pressPos.x());
    out[3] = std::abs(p.y() - pressPos.y());
    // A press at (10,10) and p at (8,14) give 8, 10, 2, 4 and the sum 6, a band; p at (12,13)
    // gives 5, still a click.
    return out[2] + out[3] > 5;
}

void WidgetGL_Interface::enableGesture(bool on)
{
    // event() tests this flag, so switching off takes effect although the pinch gesture stays
    // grabbed.
    gesturesEnabled = on ? 1 : 0;
    setAttribute(Qt::WA_AcceptTouchEvents, on);
    if (on)
        grabGesture(Qt::PinchGesture);
}

void WidgetGL_Interface::changeCamView(QObject* sender)
{
    if (!sender || !camera)
        return;
    // A sender without the tag yields an invalid QVariant, which toInt turns into view 0.
    camera->setView(sender->property(kCamTag).toInt());
}

void WidgetGL_Interface::initializeGL()
{
    gf_initGlew();
    glClearColor(0.34f, 0.36f, 0.38f, 1.0f);
    initScene();
}

bool WidgetGL_Interface::takeDragStep(QMouseEvent* event, QPoint& delta)
{
    delta = event->pos() - lastPos;
    // lastPos stays put on a short move: an offset of (3,2) is refused, and one more pixel to
    // (3,3) delivers the whole offset.
    if (delta.manhattanLength() < 6)
        return false;
    lastPos = event->pos();
    return true;
}

void WidgetGL_Interface::dragRight(QMouseEvent* event)
{
    QPoint delta;
    if (camera && takeDragStep(event, delta))
        camera->pan(delta.x(), delta.y());
}

void WidgetGL_Interface::dragMiddle(QMouseEvent* event)
{
    QPoint delta;
    if (camera && takeDragStep(event, delta))
        camera->orbit(delta.x(), delta.y());
}

bool WidgetGL_Interface::wheelZoom(QWheelEvent* event)
{
    // Only the sign of the vertical turn counts, so 240 zooms one step just as 120 does.
    return camera && camera->zoomStep(event->angleDelta().y() > 0, false);
}

void WidgetGL_Interface::pinchZoom(QGestureEvent* event)
{
    auto* pinch = static_cast<QPinchGesture*>(event->gesture(Qt::PinchGesture));
    if (!camera || !pinch || !(pinch->changeFlags() & QPinchGesture::ScaleFactorChanged))
        return;
    // The camera gets the inverse factor, 1.25 becoming 0.8, so zero must be kept out of the
    // division.
    if (pinch->scaleFactor() != 0)
        camera->zoomBy(float(1.0 / pinch->scaleFactor()));
}

bool WidgetGL_Interface::event(QEvent* event)
{
    if (gesturesEnabled && isEnabled() && event->type() == QEvent::Gesture) {
        pinchZoom(static_cast<QGestureEvent*>(event));
        return true;
    }
    return QOpenGLWidget::event(event);
}

void WidgetGL_Interface::mousePressEvent(QMouseEvent* event)
{
    if (routesMouse()) {
        lastPos = event->pos();
        // buttons() holds all buttons now down, so a right press during a left drag counts as left
        // and moves pressPos.
        if (event->buttons() & Qt::LeftButton) {
            pressPos = event->pos();
            pressLeft(event);
        } else if (event->buttons() & Qt::RightButton) {
            pressRight(event);
        }
    }
    QWidget::mousePressEvent(event);
}

void WidgetGL_Interface::mouseReleaseEvent(QMouseEvent* event)
{
    if (routesMouse())
        releaseButton(event);
    QWidget::mouseReleaseEvent(event);
}

void WidgetGL_Interface::mouseMoveEvent(QMouseEvent* event)
{
    if (routesMouse()) {
        // With several buttons held the left one wins, then the right.
        if (event->buttons() & Qt::LeftButton)
            dragLeft(event);
        else if (event->buttons() & Qt::RightButton)
            dragRight(event);
        else if (event->buttons() & Qt::MiddleButton)
            dragMiddle(event);
        else
            hoverMove(event);
    }
    QWidget::mouseMoveEvent(event);
}

void WidgetGL_Interface::wheelEvent(QWheelEvent* event)
{
    if (routesMouse() && wheelZoom(event))
        update();
    QWidget::wheelEvent(event);
}

void WidgetGL_Interface::dragEnterEvent(QDragEnterEvent* event)
{
    event->acceptProposedAction();
}

void WidgetGL_Interface::dropEvent(QDropEvent* event)
{
    QStringList paths;
    if (event->mimeData()) {
        // A URL that is no local file adds an empty string, so receivers of dropFiles must expect
        // empty paths.
        for (const QUrl& url : event->mimeData()->urls())
            paths << (url.isLocalFile() ? url.toLocalFile() : QString());
    }
    emit dropFiles(paths);
}

void gf_setGlCamTag(QObject* obj, int view)
{
    if (obj)
        obj->setProperty(kCamTag, view);
}
