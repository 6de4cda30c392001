/*
 * Keeps an orthographic camera for each of up to four views, turns mouse and menu actions into
 * camera moves, and identifies objects by drawn colour. The moves change centre, direction, up,
 * distance or the half extents and then call update, which rebuilds both matrices and signals the
 * change. Distance and the half extents are scaled together, so that after resize one pixel spans
 * about distance / 1000 mm. For picking, beginPick redirects drawing to an offscreen target, the
 * caller draws ids as colours, and a read function fetches them before endPick restores the state.
 * Projection to pixels goes through one matrix cache shared by the cameras.
 */
#include "scene/CameraGL.h"

#include "foundation/ViewSettings.h"
#include "geometry/Math3D.h"
#include "geometry/RayTests.h"

// Qt's GL headers rather than GLEW's: the framebuffer calls go through the context's functions.
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <algorithm>
#include <cmath>
#include <set>

namespace bvk {

namespace {

constexpr double kRadians = 0.01745329252;

// Filled on demand by cameraFor; the cameras are never deleted here, so the pointers handed out
// stay valid.
CameraGL* cameraTable[4] = {nullptr, nullptr, nullptr, nullptr};

// projection x view of the camera that refreshed last; shared by every camera.
float* projectionCache()
{
    static float cache[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return cache;
}

Point<3, float> plus(const Point<3, float>& a, const Point<3, float>& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Point<3, float> times(const Point<3, float>& a, float f)
{
    return {a.x * f, a.y * f, a.z * f};
}

// Gives window pixels with y counted downwards from the top. In an 800 by 600 viewport at (0, 0),
// a point at clip position (0.5, 0) lands at x = 0.75 * 800 = 600 and y = 600 - 300 = 300.
void projectThrough(int out[2], const Point<3, float>& p, const float m[16], const CameraGL& camera)
{
    float h[4] = {p.x, p.y, p.z, 1.0f};
    gf_transformPoint4(h, m);
    // Dividing by a w near zero would blow up, so such a point is reported at the lower left
    // corner.
    if (std::fabs(h[3]) < 1e-6f) {
        out[0] = 0;
        out[1] = camera.viewportHeight;
        return;
    }
    // Far outside the window (or a camera without extent yet) stays a representable pixel.
    const auto pixel = [](float v) { return std::isfinite(v) ? int(std::max(-1e8f, std::min(1e8f, v))) : int(1e8f); };
    out[0] = pixel((0.5f / h[3] * h[0] + 0.5f) * float(camera.viewportWidth) + float(camera.viewportX));
    out[1] = camera.viewportHeight -
             pixel((0.5f / h[3] * h[1] + 0.5f) * float(camera.viewportHeight) + float(camera.viewportY));
}

} // namespace

// Returns null outside 0 to 3; otherwise the same camera each time, created on the first request.
CameraGL* CameraGL::cameraFor(int index)
{
    if (index < 0 || index > 3)
        return nullptr;
    if (!cameraTable[index])
        cameraTable[index] = new CameraGL(index);
    return cameraTable[index];
}

// Camera 0 starts isometric, 1 and 2 look straight down with +Y up. Any other index returns before
// update, so its matrices are first computed by a later call such as resize or setView.
CameraGL::CameraGL(int index, QObject* parent) : QObject(parent)
{
    if (index == 0) {
        setIsometric();
    } else if (index == 1 || index == 2) {
        direction = {0, 0, -1};
        up = {0, 1, 0};
    } else {
        return;
    }
    update(true);
}

CameraGL::~CameraGL() = default;

void CameraGL::setIsometric()
{
    direction = {1.0f, 0.9f, -0.8f};
    direction.normalize(1.0f);
    const Point<3, float> down(0, 0, -1);
    // Crossing twice gives the vector perpendicular to the view that leans towards +Z. The method
    // fails when looking almost straight down, hence the fallback to +Y. For the direction set
    // above the dot product is about 0.51, so the cross products are used.
    if (std::fabs(gf_dot3f(direction, down)) > 0.95f)
        up = {0, 1, 0};
    else
        up = gf_cross3f(gf_cross3f(down, direction), direction);
}

// Has to follow every change of the camera's fields, since the matrices are derived here alone.
// Normalising each time stops rounding errors from building up over many small rotations.
void CameraGL::update(bool emitUpdate)
{
    direction.normalize(1.0f);
    up.normalize(1.0f);
    eye = centre - times(direction, distance);
    gf_orthoMatrix(projection, -halfWidth, halfWidth, -halfHeight, halfHeight, nearPlane, farPlane);
    gf_lookAtMatrix(view, eye, centre, up);
    // Sent even when no repaint is wanted. The pointers lead into this camera's own vectors, three
    // floats each, in the form syncView takes. syncView ends in update and so sends this signal
    // again, so two cameras directly linked both ways would call each other endlessly.
    emit changed(&direction.x, &up.x);
    if (emitUpdate && !GlSettings::instance().sceneBusy)
        emit updateGL();
}

// Resets the zoom to 1 mm per pixel at distance 1000, then reapplies keptDistance unless it is
// about 0 or 1000. For 800 by 600 and a kept distance of 500, f = 0.5 and the half extents become
// 200 and 150, so a pixel spans 0.5 mm.
void CameraGL::resize(int w, int h, float keptDistance)
{
    viewportWidth = w;
    viewportHeight = h;
    halfWidth = float(std::trunc(w * 0.5));
    halfHeight = float(std::trunc(h * 0.5));
    distance = 1000;
    scale = float(std::min(w, h));
    if (std::fabs(keptDistance - 1000.0f) > 0.001f && std::fabs(keptDistance) > 0.001f) {
        const float f = keptDistance / 1000.0f;
        distance = f * 1000.0f;
        halfWidth *= f;
        halfHeight *= f;
    }
    update(true);
}

// Leaves the modelview matrix selected, so that transforms pushed by the drawing code act on top
// of the view.
void CameraGL::applyMatrices()
{
    glViewport(viewportX, viewportY, viewportWidth, viewportHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMultMatrixf(projection);
    glRenderMode(GL_RENDER);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMultMatrixf(view);
}

void CameraGL::beginPaint()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // Lets glColor drive the material, so the drawing code's plain colour calls also work under
    // lighting.
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_MULTISAMPLE);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_LIGHT0);
    glDisable(GL_CULL_FACE);
    applyMatrices();
}

// Each call has to be paired with one endPick, which pickColorsInRect and pickColorAt make
// themselves and readPixel makes on request.
void CameraGL::beginPick()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // Includes the viewport's offset, so pixel coordinates in the target equal those in the
    // window.
    const QSize size(viewportX + viewportWidth, viewportY + viewportHeight);
    // Framebuffer objects are not shared between contexts, so a new context needs a new target
    // even at the same size.
    if (!m_pickTarget || m_pickContext != context || m_pickTarget->size() != size) {
        // A target of another (possibly gone) context is freed by Qt through its share group.
        m_pickTarget.reset();
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::Depth);
        // Multisampling would mix neighbouring ids at the edges into colours that belong to no
        // object.
        format.setSamples(0);
        format.setInternalTextureFormat(GL_RGBA8);
        m_pickTarget = std::make_unique<QOpenGLFramebufferObject>(size, format);
        m_pickContext = context;
    }
    GLint bound = 0;
    // The binding is not part of the attribute stack, and it need not be 0, as a Qt widget may
    // draw into a framebuffer of its own. It is therefore saved separately.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    m_savedFramebuffer = uint32_t(bound);
    context->functions()->glBindFramebuffer(GL_FRAMEBUFFER, m_pickTarget->handle());
    m_picking = true;

    // Ids are read back exactly: 0 is the background, and nothing may alter a drawn colour.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_COLOR_MATERIAL);
    glShadeModel(GL_FLAT);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glDisable(GL_MULTISAMPLE);
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_FOG);
    glDisable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    applyMatrices();
}

// The attribute stack is popped on every call; m_picking protects only the framebuffer binding
// from being restored twice.
void CameraGL::endPick()
{
    glPopAttrib();
    if (m_picking && QOpenGLContext::currentContext())
        QOpenGLContext::currentContext()->functions()->glBindFramebuffer(GL_FRAMEBUFFER, m_savedFramebuffer);
    m_picking = false;
}

// The centre is turned along with the direction and up vectors, so the view orbits the world
// origin, which keeps its place on the screen.
void CameraGL::orbit(int dx, int dy)
{
    float r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    orbitMatrix(r, dx, dy, GlSettings::instance().turn);
    centre = gf_transformPoint4(r, centre);
    direction = gf_transformPoint4(r, direction);
    up = gf_transformPoint4(r, up);
    update(true);
}

// Multiplies the rotations into m, which the caller must have initialised. Vertical movement turns
// about up x direction, horizontal movement about up. Angles under 0.001 radians are dropped: at
// speed 0.05 one pixel is about 0.00087 and does nothing, two pixels turn the view.
void CameraGL::orbitMatrix(float m[16], int dx, int dy, double speed)
{
    const Point<3, float> right = gf_cross3f(up, direction);
    float rotation[16];
    const double a = dy * speed * kRadians;
    if (std::fabs(a) >= 0.001) {
        gf_rotationMatrix4(rotation, right, a);
        gf_multMatrix4(m, rotation);
    }
    const double b = dx * speed * kRadians;
    if (std::fabs(b) >= 0.001) {
        gf_rotationMatrix4(rotation, up, -b);
        gf_multMatrix4(m, rotation);
    }
}

void CameraGL::pan(int dx, int dy)
{
    // Millimetres per mouse pixel: distance 1000, move 2 and a shorter side of 500 give 1. up x
    // direction points to the screen's left, so a drag to the right shifts the camera left and the
    // scene follows the mouse.
    const float l = distance / (GlSettings::instance().move * scale);
    centre = plus(centre, plus(times(gf_cross3f(up, direction), dx * l), times(up, dy * l)));
    update(true);
}

// A factor above 1 shows more of the scene. Returns false and changes nothing when the factor is
// within 0.001 of 1 or the new distance would leave 0.25 to farPlane.
bool CameraGL::zoomBy(float factor)
{
    if (std::fabs(factor - 1.0f) < 0.001f)
        return false;
    const float next = factor * distance;
    if (next > farPlane || next < 0.25f)
        return false;
    distance *= factor;
    halfWidth *= factor;
    halfHeight *= factor;
    update(true);
    return true;
}

bool CameraGL::zoomStep(bool multiply, bool emitUpdate)
{
    const float z = GlSettings::instance().zoom;
    const float next = multiply ? distance * z : distance / z;
    if (next > farPlane || next < 0.25f)
        return false;
    // In an orthographic view the extents set the visible size, so they must change by the same
    // factor as the distance. With zoom 1.25 and division, 1000 becomes 800 and a half width of
    // 400 becomes 320.
    const float f = next / distance;
    halfWidth *= f;
    distance *= f;
    halfHeight *= f;
    update(emitUpdate);
    return true;
}

// Turns up about the viewing direction by combining the three matrix vectors weighted with its
// components; centre and direction stay.
void CameraGL::roll(int degrees)
{
    Point<3, float> r[3];
    gf_rotationMatrix3(r, direction, degrees * kRadians);
    up = plus(plus(times(r[0], up.x), times(r[1], up.y)), times(r[2], up.z));
    update(true);
}

void CameraGL::setView(int which)
{
    // Each row holds the viewing direction, then the up vector; row 0 looks down along -Z with +Y
    // up.
    static const float axes[6][6] = {
        {0, 0, -1, 0, 1, 0}, {0, 0, 1, 0, 1, 0},  {0, 1, 0, 0, 0, 1},
        {0, -1, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1}, {-1, 0, 0, 0, 0, 1},
    };
    if (which == 9)
        return;
    // roll calls update itself, so these two cases return early.
    if (which == 7 || which == 8) {
        roll(which == 7 ? -90 : 90);
        return;
    }
    if (which >= 0 && which < 6) {
        const float* a = axes[which];
        direction = {a[0], a[1], a[2]};
        up = {a[3], a[4], a[5]};
    } else if (which == 6) {
        setIsometric();
    }
    update(true);
}

// Takes over the orientation alone; this camera keeps its own centre and zoom.
void CameraGL::syncView(const float* otherDirection, const float* otherUp)
{
    direction = {otherDirection[0], otherDirection[1], otherDirection[2]};
    up = {otherUp[0], otherUp[1], otherUp[2]};
    update(true);
}

// Moves the centre so that the middle of the box's projection lands at visibleWidth / 2 across and
// half the viewport height down. A visibleWidth below the viewport's width centres the box in the
// left part.
void CameraGL::centerOn(const Primitive<3, 2, float>& box, int visibleWidth)
{
    int cx = 0;
    int cy = 0;
    if (!box.isEmpty()) {
        std::vector<Point<3, float>> corners;
        gf_boxCorners(corners, box);
        int lo[2] = {0, 0};
        int hi[2] = {0, 0};
        for (size_t i = 0; i < corners.size(); ++i) {
            int w[2];
            // The first corner refreshes the shared cache, which another camera may have filled
            // last; the other corners reuse it.
            project(w, corners[i], i == 0);
            for (int k = 0; k < 2; ++k) {
                lo[k] = i == 0 ? w[k] : std::min(lo[k], w[k]);
                hi[k] = i == 0 ? w[k] : std::max(hi[k], w[k]);
            }
        }
        cx = int(std::trunc((lo[0] + hi[0]) * 0.5));
        cy = int(std::trunc((lo[1] + hi[1]) * 0.5));
    }
    // One window pixel spans distance / 1000 mm. The pan factor would overshoot by more than
    // the offset itself in views under 500 pixels, and repeated calls would then diverge.
    const float l = distance / 1000.0f;
    // With distance 1000, visibleWidth 800 and cx = 500 the factor is -100 along the screen's
    // left, so the camera moves 100 mm right and the box arrives at pixel 400.
    centre = plus(centre, times(gf_cross3f(up, direction), float(visibleWidth / 2 - cx) * l));
    centre = plus(centre, times(up, float(viewportHeight / 2 - cy) * l));
    update(true);
}

// Pass refresh for the first point after this camera moved or another camera projected; without it
// the matrix of whichever camera refreshed last is applied.
void CameraGL::project(int out[2], const Point<3, float>& p, bool refresh)
{
    float* cache = projectionCache();
    if (refresh)
        gf_matrixProduct4(cache, view, projection);
    projectThrough(out, p, cache, *this);
}

// Uses the caller's combined matrix, view times projection as project builds it, and leaves the
// shared cache alone.
void CameraGL::projectWith(int out[2], const Point<3, float>& p, const float m[16]) const
{
    projectThrough(out, p, m, *this);
}

void CameraGL::unproject(Point<3, float>& out, int x, int y) const
{
    float m[16];
    float n[16];
    gf_matrixProduct4(m, view, projection);
    gf_matrixInverse4(m, n);
    // Reverses the pixel mapping at the near plane, z = -1. In an 800 by 600 viewport at (0, 0),
    // pixel (400, 150) becomes (0, 0.5).
    float h[4] = {float(x - viewportX) * 2.0f / float(viewportWidth) - 1.0f,
                  float((viewportHeight - y) - viewportY) * 2.0f / float(viewportHeight) - 1.0f, -1.0f, 1.0f};
    gf_transformPoint4(h, n);
    if (std::fabs(h[3]) >= 1e-6f)
        out = {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
    else
        out = {0, 0, 0};
    // When looking along an axis, the coordinate on that axis has no effect on the pixel, so it is
    // set to 0 and the point falls in the plane through the origin. In oblique views the result
    // stays on the near plane.
    const bool flatX = std::fabs(direction.x) < 0.001f;
    const bool flatY = std::fabs(direction.y) < 0.001f;
    const bool flatZ = std::fabs(direction.z) < 0.001f;
    if (flatX && flatY)
        out.z = 0;
    else if (flatX && !flatY && flatZ)
        out.y = 0;
    else if (!flatX && flatY && flatZ)
        out.x = 0;
}

void CameraGL::unprojectOnTriangle(Point<3, float>& out, const Point<3, float> tri[3], int x, int y)
{
    Point<2, float> w[3];
    for (int i = 0; i < 3; ++i) {
        int p[2];
        project(p, tri[i], i == 0);
        w[i] = {float(p[0]), float(p[1])};
    }
    float weights[2] = {0, 0};
    // The weights found in the window also hold on the 3D triangle because an orthographic
    // projection is affine. If the pixel misses the triangle, both weights are 0 and the result is
    // tri[0].
    if (!gf_pointInTriangle2f(weights, Point<2, float>(float(x), float(y)), w[0], w[1], w[2])) {
        weights[0] = 0;
        weights[1] = 0;
    }
    const float m = weights[0];
    const float o = weights[1];
    out = plus(plus(times(tri[0], 1.0f - m - o), times(tri[1], m)), times(tri[2], o));
}

// Leaves 0xFF000000 in out when the pixel lies outside the viewport. Pass popAttrib as false to
// read further pixels from the same pick drawing.
void CameraGL::readPixel(uint32_t& out, const int p[2], bool popAttrib)
{
    out = 0xFF000000u;
    const int x = p[0];
    const int row = viewportHeight - p[1];
    if (x >= viewportX && x < viewportX + viewportWidth && row >= viewportY && row < viewportY + viewportHeight)
        glReadPixels(x, row, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &out);
    if (popAttrib)
        endPick();
}

// rect holds the left edge, the lower edge in window coordinates, the width and the height. With a
// viewport height of 600, a lower edge of 110 and a height of 5, rows 490 to 494 are read. Fills
// out with the distinct ids in ascending order and returns whether any background was found, which
// includes parts outside the viewport.
bool CameraGL::pickColorsInRect(std::vector<uint32_t>& out, const int rect[4])
{
    out.clear();
    const int width = std::max(rect[2], 0);
    const int height = std::max(rect[3], 0);
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0u);
    // Only the part inside the viewport is read; the rest stays 0 (background).
    const int left = rect[0];
    const int row = viewportHeight - rect[1];
    const int x0 = std::max(left, viewportX);
    const int y0 = std::max(row, viewportY);
    const int x1 = std::min(left + width, viewportX + viewportWidth);
    const int y1 = std::min(row + height, viewportY + viewportHeight);
    if (x0 < x1 && y0 < y1) {
        std::vector<uint32_t> inside(size_t(x1 - x0) * size_t(y1 - y0), 0u);
        glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, inside.data());
        // Each row is placed at its offset within the full rectangle: with left = -2 and a
        // viewport starting at 0, copying begins at column 2.
        for (int y = y0; y < y1; ++y)
            std::copy_n(&inside[size_t(y - y0) * size_t(x1 - x0)], x1 - x0,
                        &pixels[size_t(y - row) * size_t(width) + size_t(x0 - left)]);
    }
    endPick();

    std::set<uint32_t> values;
    bool background = false;
    for (uint32_t v : pixels) {
        if (v == 0)
            background = true;
        else
            values.insert(v);
    }
    out.assign(values.begin(), values.end());
    return background;
}

void CameraGL::pickColorAt(uint32_t& out, const int p[2])
{
    out = 0xFF000000u;
    const int s = GlSettings::instance().bit;
    const int b = int(std::trunc(s * 0.5));
    // A square of s pixels around p: with s = 5, b is 2 and the columns run from p[0] - 2 to p[0]
    // + 2.
    const int rect[4] = {p[0] - b, p[1] + b, s, s};
    std::vector<uint32_t> found;
    pickColorsInRect(found, rect);
    // The ids are sorted, so the smallest one in the square wins, not the one nearest to p; with
    // none found, out stays 0xFF000000.
    if (!found.empty())
        out = found.front();
}

} // namespace bvk
