/*
 * Sends triangles, lines, points and outlines to OpenGL one vertex at a time, and starts GLEW. The
 * mesh functions differ in how they choose faces and share one routine that emits a face with its
 * normal. Several overlay helpers change the polygon mode, lighting or culling and do not restore
 * them, so a caller has to set the state its next drawing needs.
 */
#include "scene/GlHelpers.h"

#include "geometry/Math3D.h"

#include <GL/glew.h>

#include <QDebug>

using bvk::Mesh3D;
using bvk::Point;

namespace {

// The empty pick marker sits beyond any real coordinate.
bool isEmptyMarker(float x)
{
    return x > 1e20f;
}

// Corner indices are used unchecked, so the faces must belong to this vertex list.
void emitFace(const std::vector<Mesh3D::Vertex>& vertices, const Mesh3D::Face& f)
{
    gf_glTriangle(vertices[f.corners[0]], vertices[f.corners[1]], vertices[f.corners[2]], f.normal);
}

} // namespace

bool gf_initGlew()
{
    static bool started = false;
    if (started)
        return true;
    // glewInit needs a current context. A failure leaves started false, so the next call tries
    // again.
    const GLenum result = glewInit();
    if (result != GLEW_OK) {
        qDebug().noquote() << "OpenGL: GLEW failed:" << reinterpret_cast<const char*>(glewGetErrorString(result));
        return false;
    }
    started = true;
    return true;
}

void gf_glTriangle(const Mesh3D::Vertex& a, const Mesh3D::Vertex& b, const Mesh3D::Vertex& c,
                   const Point<3, float>& normal)
{
    glNormal3f(normal.x, normal.y, normal.z);
    glVertex3f(a.position.x, a.position.y, a.position.z);
    glVertex3f(b.position.x, b.position.y, b.position.z);
    glVertex3f(c.position.x, c.position.y, c.position.z);
}

void gf_glTriangles(const std::vector<Mesh3D::Vertex>& vertices, const std::vector<Mesh3D::Face>& faces)
{
    glBegin(GL_TRIANGLES);
    for (const Mesh3D::Face& f : faces)
        emitFace(vertices, f);
    glEnd();
}

void gf_glSoupAt(const bvk::TriangleSoup& soup, const float m[16])
{
    // GL_NORMALIZE stays off after the call, and any scaling in m also changes the length of the
    // normals that lighting sees. The push and multiply act on the current matrix mode, so the
    // model view has to be selected, and they come before glBegin because matrix calls are not
    // allowed inside it.
    glDisable(GL_NORMALIZE);
    glPushMatrix();
    glMultMatrixf(m);
    glBegin(GL_TRIANGLES);
    for (const bvk::Primitive<3, 3, float>& t : soup) {
        Point<3, float> n;
        gf_triangleNormal3f(n, t.v[0], t.v[1], t.v[2], true);
        glNormal3f(n.x, n.y, n.z);
        for (const Point<3, float>& p : t.v)
            glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
    glPopMatrix();
}

void gf_glTriangleSet(const std::vector<Mesh3D::Vertex>& vertices, const std::vector<Mesh3D::Face>& faces,
                      const std::set<int>& faceIds)
{
    glBegin(GL_TRIANGLES);
    for (int id : faceIds) {
        // The sign is tested before the cast, which would turn a negative id into a huge index.
        if (id >= 0 && size_t(id) < faces.size())
            emitFace(vertices, faces[size_t(id)]);
    }
    glEnd();
}

void gf_glTriangleList(const std::vector<Mesh3D::Vertex>& vertices, const std::vector<Mesh3D::Face>& faces,
                       const std::vector<uint32_t>& faceIds)
{
    glBegin(GL_TRIANGLES);
    for (uint32_t id : faceIds) {
        if (id < faces.size())
            emitFace(vertices, faces[id]);
    }
    glEnd();
}

void gf_glPickTriangles(int& counter, const std::vector<Mesh3D::Vertex>& vertices,
                        const std::vector<Mesh3D::Face>& faces)
{
    glBegin(GL_TRIANGLES);
    for (const Mesh3D::Face& f : faces) {
        // Counting before drawing keeps 0 free for the background, and a counter carried on to the
        // next mesh keeps ids distinct. Starting from 299, the first face gets 300, drawn as red
        // 44, green 1, blue 0, alpha 0. Since alpha holds the top byte, blending or lighting would
        // corrupt the id. The unsigned addition wraps instead of overflowing.
        counter = int(uint32_t(counter) + 1u);
        const uint32_t id = uint32_t(counter);
        glColor4ub(GLubyte(id & 0xFF), GLubyte((id >> 8) & 0xFF), GLubyte((id >> 16) & 0xFF), GLubyte(id >> 24));
        emitFace(vertices, f);
    }
    glEnd();
}

void gf_glTriangleBothSides(const bvk::Primitive<3, 3, float>& triangle, const Point<3, float>& normal)
{
    if (isEmptyMarker(triangle.v[0].x))
        return;
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_LIGHTING);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glBegin(GL_TRIANGLES);
    glNormal3f(normal.x, normal.y, normal.z);
    for (int i = 0; i < 3; ++i)
        glVertex3f(triangle.v[i].x, triangle.v[i].y, triangle.v[i].z);
    // The reversed corner order gives this copy the opposite winding, so back-face culling keeps
    // just one of the two coplanar triangles from either side. Without culling both would be drawn
    // at the same depth, with opposite normals.
    glNormal3f(-normal.x, -normal.y, -normal.z);
    for (int i = 2; i >= 0; --i)
        glVertex3f(triangle.v[i].x, triangle.v[i].y, triangle.v[i].z);
    glEnd();
    glDisable(GL_CULL_FACE);
}

void gf_glLine(const Point<3, float>& a, const Point<3, float>& b)
{
    // The line mode and disabled lighting outlast the call; filled drawing afterwards has to set
    // GL_FILL again. Width and colour come from the caller.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDisable(GL_LIGHTING);
    glBegin(GL_LINES);
    glVertex3f(a.x, a.y, a.z);
    glVertex3f(b.x, b.y, b.z);
    glEnd();
}

void gf_glPoint(const Point<3, float>& p)
{
    if (isEmptyMarker(p.x))
        return;
    // The point size, like the polygon mode and lighting, is left changed.
    glPointSize(8.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDisable(GL_LIGHTING);
    glBegin(GL_POINTS);
    glVertex3f(p.x, p.y, p.z);
    glEnd();
}

void gf_glMarker(const Point<2, int>& p, int z, float scale)
{
    static const std::vector<Point<2, int>> circle = [] {
        std::vector<Point<2, int>> points;
        gf_ellipsePoints2i(points, 1000.0f, 1000.0f, 12);
        return points;
    }();
    glPushMatrix();
    // The scale is applied to the vertices first and the shift second: with scale 0.5 and p at
    // (300, 0), the circle point (1000, 0) lands at (800, 0). The z coordinate is scaled as well.
    glTranslatef(float(p.x), float(p.y), 0.0f);
    glScalef(scale, scale, scale);
    glBegin(GL_POLYGON);
    for (const Point<2, int>& q : circle)
        glVertex3i(q.x, q.y, z);
    glEnd();
    glPopMatrix();
}

void gf_glSegments2f(const std::vector<std::array<Point<2, float>, 2>>& segments, float z)
{
    glBegin(GL_LINES);
    for (const auto& s : segments) {
        glVertex3f(s[0].x, s[0].y, z);
        glVertex3f(s[1].x, s[1].y, z);
    }
    glEnd();
}

void gf_glPolygon2f(const std::vector<Point<2, float>>& points, float z)
{
    // GL_POLYGON fills correctly only for a convex outline, and fewer than three points draw
    // nothing.
    glBegin(GL_POLYGON);
    for (const Point<2, float>& p : points)
        glVertex3f(p.x, p.y, z);
    glEnd();
}

void gf_drawRectAtZ(const float a[2], const float b[2], float z)
{
    // The corners run counter-clockwise when b lies above a on both axes or below it on both,
    // otherwise clockwise, which matters if culling is on.
    glBegin(GL_QUADS);
    glVertex3f(a[0], a[1], z);
    glVertex3f(b[0], a[1], z);
    glVertex3f(b[0], b[1], z);
    glVertex3f(a[0], b[1], z);
    glEnd();
}
