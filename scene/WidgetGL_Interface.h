#pragma once

// Base of the OpenGL views: binds a view to the shared camera of its index, sets up the surface,
// starts GLEW once, and routes mouse buttons, the wheel and pinch gestures to virtual operations
// whose defaults pan (right drag), orbit (middle drag) and zoom. Dropped files become a signal.
//
// GUI thread only.

#include "geometry/Primitive.h"

#include <QOpenGLWidget>
#include <QPoint>
#include <QStringList>

#include <cstdint>

class QGestureEvent;

namespace bvk {
class CameraGL;
}

class WidgetGL_Interface : public QOpenGLWidget
{
    Q_OBJECT

public:
    uint8_t mouseEnabled = 1;
    uint8_t gesturesEnabled = 0;
    bvk::CameraGL* camera = nullptr; // shared, not owned
    QPoint lastPos;                  // at the last press or the last accepted drag step
    QPoint pressPos;                 // at the last left press: the rubber band's corner

    WidgetGL_Interface(int cameraIndex, QWidget* parent);
    ~WidgetGL_Interface() override;

    // Emits rulerChanged when the ruler step changed; returns the camera distance, which the
    // views remember in the gl settings.
    float updateRuler();
    // Five centring steps bring the box to the middle of the left visibleWidth pixels.
    void fitView(const bvk::Primitive<3, 2, float>& box, int visibleWidth);
    // left, top, width, height of the band from the left press to p; true when width + height
    // exceeds 5 (a band, not a click).
    bool dragRect(int out[4], const QPoint& p) const;
    void enableGesture(bool on);
    // The standard view in the sender's "glcam_tag" property.
    void changeCamView(QObject* sender);

signals:
    void dropFiles(QStringList filePaths);
    void rulerChanged();

protected:
    void initializeGL() override;

    virtual void initScene() {}
    virtual void pressLeft(QMouseEvent*) {}
    virtual void pressRight(QMouseEvent*) {}
    virtual void releaseButton(QMouseEvent*) {}
    virtual void dragLeft(QMouseEvent*) {}
    virtual void dragRight(QMouseEvent* event);
    virtual void dragMiddle(QMouseEvent* event);
    virtual void hoverMove(QMouseEvent*) {}
    // One zoom step without the camera's repaint; true asks for one.
    virtual bool wheelZoom(QWheelEvent* event);
    virtual void pinchZoom(QGestureEvent* event);

    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool routesMouse() const { return mouseEnabled && isEnabled(); }
    // The drag step since lastPos once it reaches 6 pixels (small moves add up).
    bool takeDragStep(QMouseEvent* event, QPoint& delta);
};

// Tags a standard-view button for changeCamView.
void gf_setGlCamTag(QObject* obj, int view);
