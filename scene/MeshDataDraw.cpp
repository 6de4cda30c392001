// Drawing of mesh store entries with the fixed-function pipeline.

#include <GL/glew.h>

#include "foundation/DateUnitColor.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/Math3D.h"
#include "scene/GlHelpers.h"
#include "scene/MeshData3D.h"

#include <climits>

namespace bvk {

namespace {

// The top byte is ignored and glColor3ub sets full alpha; 0x00FF8000 gives red 0, green 128, blue
// 255.
void setColour(int colour)
{
    const uint32_t c = uint32_t(colour);
    glColor3ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF));
}

// A scaling matrix also changes the length of the normals, which would falsify the lighting;
// GL_NORMALIZE brings them back to unit length, so callers switch it on only for scaled matrices.
void setNormalize(bool on)
{
    if (on)
        glEnable(GL_NORMALIZE);
    else
        glDisable(GL_NORMALIZE);
}

bool featureEdgesOn()
{
    return GlSettings::instance().gpu > 0;
}

} // namespace

void MeshData3D::draw(const float m[16], const int& colour, int mode, int edges)
{
    // Filled only while there is no vertex array, so a later change of the mesh is not picked up
    // by itself; repairMesh therefore releases the buffer after altering a display solid.
    if (glBuffer.vao == 0) {
        glBuffer.uploadVertices(mesh.vertices, mesh.faces, featureEdgesOn());
        glBuffer.uploadAllFaces(mesh.faces);
        glBuffer.uploadEdges(glBuffer.edgeBuffer, featureEdges);
        glBuffer.dropMaps();
    }
    // Polygon mode and lighting are not restored on return, so both branches set them. Points pop
    // their matrix and return here, before blending; wireframe goes on to the shared face drawing.
    if (mode == 1 || mode == 2) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glDisable(GL_LIGHTING);
        glDisable(GL_NORMALIZE);
        glPushMatrix();
        glMultMatrixf(m);
        if (mode == 2) {
            setColour(colour);
            glPointSize(2.0f);
            glBuffer.drawVertices();
            glPopMatrix();
            return;
        }
    } else {
        if (edges != 0) {
            glDisable(GL_NORMALIZE);
            glPushMatrix();
            glMultMatrixf(m);
            glBuffer.drawEdges();
            glPopMatrix();
        }
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glEnable(GL_LIGHTING);
        setNormalize(gf_isScaled4(m));
        glPushMatrix();
        glMultMatrixf(m);
    }
    const uint8_t t = meshTransparency;
    if (t != 0) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        const uint32_t c = uint32_t(colour);
        // Transparency is inverted into alpha: 100 gives 155, and 254 gives 1, almost invisible.
        glColor4ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF), GLubyte(~t));
    } else {
        setColour(colour);
    }
    glBuffer.drawIndexed(glBuffer.faceBuffer);
    if (t != 0)
        glDisable(GL_BLEND);
    glPopMatrix();
}

// One current colour cannot serve both sides, so the mesh is drawn twice with opposite culling.
// Two-sided lighting turns the normals for back faces, and sharp edges go with the second pass
// only, so they are drawn once.
void MeshData3D::drawTwoSided(const int& backColour, const int& frontColour, const float m[16], int mode)
{
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    draw(m, backColour, mode, 0);
    glCullFace(GL_BACK);
    draw(m, frontColour, mode, featureEdgesOn() ? 1 : 0);
    glDisable(GL_CULL_FACE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
}

void MeshData3D::drawSectioned(const float m[16], const SectionPlane planes[3])
{
    for (int i = 0; i < 3; ++i) {
        if (!planes[i].on)
            continue;
        // glClipPlane transforms the plane by the model-view matrix current at the call. Set
        // before draw multiplies in m, the planes are in the caller's frame and do not move with
        // the part.
        glClipPlane(GLenum(GL_CLIP_PLANE0 + i), planes[i].coefficients);
        glEnable(GLenum(GL_CLIP_PLANE0 + i));
    }
    const PartSettings& part = PartSettings::instance();
    drawTwoSided(int(part.back), int(part.pick), m, 0);
    for (int i = 0; i < 3; ++i)
        glDisable(GLenum(GL_CLIP_PLANE0 + i));
}

// Vertices pass through extra first, then m; scaling in either one calls for normalising.
// meshTransparency is not consulted here.
void MeshData3D::drawAt(const float m[16], const float extra[16], const int& colour)
{
    setNormalize(gf_isScaled4(m) || gf_isScaled4(extra));
    glPushMatrix();
    glMultMatrixf(m);
    glMultMatrixf(extra);
    if (featureEdgesOn())
        glBuffer.drawEdges();
    setColour(colour);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_LIGHTING);
    glBuffer.drawIndexed(glBuffer.faceBuffer);
    glPopMatrix();
}

void MeshData3D::drawLayers(const float m[16], int step)
{
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDisable(GL_LIGHTING);
    glLineWidth(1.0f);
    glDisable(GL_NORMALIZE);
    glPushMatrix();
    glMultMatrixf(m);
    // Step -5 picks layer 5, and step 0 picks layer 0; an id that is not present draws nothing.
    if (step <= 0) {
        // -INT_MIN does not fit an int, and no layer could carry it.
        const auto it = step == INT_MIN ? layers.layers.end() : layers.layers.find(-step);
        if (it != layers.layers.end())
            drawLayer(it->second);
    } else {
        // Step 3 draws ids such as 0, 3 and 6; step is positive here, so the remainder never
        // divides by zero.
        for (const auto& entry : layers.layers) {
            if (entry.first % step == 0)
                drawLayer(entry.second);
        }
    }
    glPopMatrix();
}

// Sets neither matrix nor lighting, so the caller prepares both, as drawLayers does.
void MeshData3D::drawLayer(const SliceLayers2D::Layer& layer)
{
    for (const Polyline<2, float>& line : layer.polylines) {
        setColour(int(gf_lineKindColor(line.kind)));
        // Four points give two separate segments as a hatch, four as a closed loop and three as an
        // open strip. Hatch is tested first, so its kind bits cannot turn it into a loop.
        if (line.kind == kPolylineHatch)
            glBegin(GL_LINES);
        else if (line.kind & 2)
            glBegin(GL_LINE_LOOP);
        else
            glBegin(GL_LINE_STRIP);
        for (const Point<2, float>& p : line.points)
            glVertex3f(p.x, p.y, layer.z);
        glEnd();
    }
}

// Draws from the mesh itself, so no earlier draw is needed. The counter is passed by reference so
// that entries drawn in turn can share one numbering.
void MeshData3D::drawPickFaces(int& counter, const float m[16])
{
    setNormalize(gf_isScaled4(m));
    glPushMatrix();
    glMultMatrixf(m);
    gf_glPickTriangles(counter, mesh.vertices, mesh.faces);
    glPopMatrix();
}

void MeshData3D::drawFlat(const int& colour, const float m[16])
{
    setColour(colour);
    setNormalize(gf_isScaled4(m));
    glPushMatrix();
    glMultMatrixf(m);
    gf_glTriangles(mesh.vertices, mesh.faces);
    glPopMatrix();
}

} // namespace bvk
