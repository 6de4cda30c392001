#pragma once

// The orthographic camera of the OpenGL views: one per view index (0 layout, 1 slice, 2 part
// preview), made on first use, shared by every view of that index and never deleted.
//
// Window pixels run x from the left and y from the top; a window y and a GL row r of the
// viewport relate as y = viewportHeight - r, for projection and pixel reads alike.
//
// GUI thread only. The matrices need no GL context; applyMatrices, the paint and pick set-ups and
// the pixel reads need the view's context current.

#include "geometry/Point.h"
#include "geometry/Primitive.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <vector>

class QOpenGLContext;
class QOpenGLFramebufferObject;

namespace bvk {

class CameraGL : public QObject
{
    Q_OBJECT

public:
    Point<3, float> centre;
    Point<3, float> up;
    Point<3, float> direction; // from the eye towards the centre
    Point<3, float> eye;
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t viewportX = 0;
    int32_t viewportY = 0;
    int32_t viewportWidth = 600;
    int32_t viewportHeight = 400;
    float halfWidth = 0;
    float halfHeight = 0;
    float scale = 400;
    float distance = 1000;
    float nearPlane = -500;
    float farPlane = 5000; // also the largest distance

    // The camera of a view index 0-3, made when its slot is empty; null for another index.
    static CameraGL* cameraFor(int index);

    // Index 0 looks isometrically, 1 and 2 from above; another index sets no orientation and
    // does not update.
    explicit CameraGL(int index, QObject* parent = nullptr);
    ~CameraGL() override;

    // Unit direction and up, eye and matrices; emits changed, and updateGL when asked and the
    // scene is not busy.
    void update(bool emitUpdate);
    // One pixel spans distance / 1000 mm; a kept distance of 0 or 1000 gives 1000.
    void resize(int w, int h, float keptDistance);
    void applyMatrices();
    void beginPaint();
    // Pushes all attributes and draws into the single-sample pick target, cleared to 0, until a
    // pixel read pops them. Views are multisampled, and ids need exact values.
    void beginPick();

    // The camera orbits the world origin (the platform centre).
    void orbit(int dx, int dy);
    // Composes onto m the rotation orbit would apply at the given speed; the camera stays.
    void orbitMatrix(float m[16], int dx, int dy, double speed);
    void pan(int dx, int dy);
    // Pinch: false for a factor within 0.001 of 1 or a distance outside [0.25, farPlane].
    bool zoomBy(float factor);
    // Wheel step by GlSettings::zoom: false, nothing changed, outside [0.25, farPlane].
    bool zoomStep(bool multiply, bool emitUpdate);
    void roll(int degrees);
    // 0 above, 1 below, 2 front, 3 back, 4 left, 5 right, 6 isometric, 7 and 8 roll by -90
    // and 90 degrees, 9 nothing at all; other values only update.
    void setView(int view);
    void syncView(const float* otherDirection, const float* otherUp);
    // Moves the centre so that the box sits in the middle of the left visibleWidth pixels; an
    // empty box counts as sitting at pixel (0, 0).
    void centerOn(const Primitive<3, 2, float>& box, int visibleWidth);

    // World point to window pixel through a product cached for all cameras, rebuilt on refresh;
    // a projected w below 1e-6 gives (0, viewportHeight).
    void project(int out[2], const Point<3, float>& p, bool refresh);
    void projectWith(int out[2], const Point<3, float>& p, const float m[16]) const;
    // Window pixel to the near plane; in an axis view the coordinate along the axis is 0.
    void unproject(Point<3, float>& out, int x, int y) const;
    // The triangle's point under the pixel; outside the projected triangle its first corner.
    void unprojectOnTriangle(Point<3, float>& out, const Point<3, float> tri[3], int x, int y);

    // Pixel reads of a pick pass (red in the lowest byte). readPixel leaves 0xFF000000 outside
    // the viewport and ends the pass when popAttrib is set; the others always end it.
    void readPixel(uint32_t& out, const int p[2], bool popAttrib);
    // rect: left, bottom (the larger window y), width, height. The distinct non-zero values in
    // ascending order; true when some pixel read 0 (background).
    bool pickColorsInRect(std::vector<uint32_t>& out, const int rect[4]);
    // The smallest non-zero value in the GlSettings::bit square centred on p, else 0xFF000000.
    void pickColorAt(uint32_t& out, const int p[2]);

signals:
    void updateGL();
    void changed(const float* pCamDir, const float* pCamUp);

private:
    void setIsometric();
    void endPick();

    std::unique_ptr<QOpenGLFramebufferObject> m_pickTarget;
    QPointer<QOpenGLContext> m_pickContext; // the target belongs to this context
    uint32_t m_savedFramebuffer = 0;
    bool m_picking = false;
};

} // namespace bvk
