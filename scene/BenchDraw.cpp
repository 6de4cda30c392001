// OpenGL drawing of the build platform, fixed-function pipeline. GUI thread, context current,
// camera already applied.

#include "scene/Bench3D.h"

#include "foundation/ViewSettings.h"
#include "geometry/Polyline.h"
#include "geometry/PrimitiveMeshes.h"
#include "geometry/RingTools.h"
#include "scene/GlHelpers.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace {

using bvk::Segment2f;

// Colours are packed with red in the lowest byte: 0x00336699 gives red 0x99, green 0x66 and blue
// 0x33. The top byte is ignored here; setColourWithAlpha uses it as alpha.
void setColour(uint32_t c)
{
    glColor3ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF));
}

void setColourWithAlpha(uint32_t c)
{
    glColor4ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF), GLubyte(c >> 24));
}

void drawSegments(const std::vector<Segment2f>& segments, float z)
{
    if (segments.empty())
        return;
    glBegin(GL_LINES);
    for (const Segment2f& s : segments) {
        glVertex3f(s.x0, s.y0, z);
        glVertex3f(s.x1, s.y1, z);
    }
    glEnd();
}

// GL_LINE_LOOP joins the last point to the first, so the ring is passed open, without a repeated
// end point.
void drawLineLoop(const std::vector<bvk::Point<2, float>>& points, float z)
{
    glBegin(GL_LINE_LOOP);
    for (const bvk::Point<2, float>& p : points)
        glVertex3f(p.x, p.y, z);
    glEnd();
}

// Triangles with merged corners, uploaded with per-face normals.
void uploadSoup(bvk::GlMeshBuffer& buffer, const bvk::TriangleSoup& soup)
{
    bvk::Mesh3D mesh;
    mesh.fromTriangleSoup(soup);
    buffer.upload(mesh, true);
}

void drawMesh(const bvk::GlMeshBuffer& buffer)
{
    buffer.drawIndexed(buffer.faceBuffer);
}

} // namespace

namespace bvk {

// Holds the shared lock for the whole frame. drawHighlights and drawPlate read the same state
// without locking, so they rely on this lock. They must not take it again: a writer waiting in
// between would block the second request while itself waiting for the first.
void Bench3D::draw()
{
    std::shared_lock<PlatformLock> lock(m_lock);
    const BaseSettings& base = BaseSettings::instance();
    const float height = plateBox.z1;

    // Polygon mode and lighting are set afresh here because drawOriginAxes, the last step of a
    // frame, can leave line mode on and lighting off.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDisable(GL_LIGHTING);
    if (checkResult) {
        glColor3ub(255, 0, 0);
        glLineWidth(3);
    } else {
        glColor3ub(0, 0, 0);
        glLineWidth(1);
    }
    drawSegments(outline, 0);
    glLineWidth(2);
    drawSegments(boundaryLines, 0);
    if (!bands.empty()) {
        glColor3ub(255, 0, 0);
        for (const BenchBand& band : bands) {
            drawSegments({band.edges[0], band.edges[1]}, 0);
        }
    }
    if (GridSettings::instance().showRuler) {
        glLineWidth(1);
        setColour(GridSettings::instance().color);
        drawSegments(layoutGrid, 0);
    }

    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    for (const auto& entry : fields) {
        const ScanField& f = entry.second;
        // A field with belowFlag set takes the warning colour even if touchFlag is set too. The
        // fill lies 0.05 under the plate plane so that it does not fight in depth with the outline
        // and grid lines at z = 0.
        setColour(f.belowFlag ? base.warn : f.touchFlag ? base.actv : base.idle);
        gf_glPolygon2f(f.cell, -0.05f);
        if (f.tallFlag) {
            setColour(base.warn);
            gf_glPolygon2f(f.cell, height);
        }
        setColour(base.bid);
        drawSegments(f.label, height);
    }
    glDisable(GL_CULL_FACE);

    if (base.logoTexture != 0) {
        // The strip is computed once and kept while it is non-empty, so a change of logo size or
        // plate has to empty it to take effect.
        if (logoStrip.empty()) {
            const float t = base.logoSize;
            // Half the strip's width: a size of 20 with an aspect of 4 gives e = 40, so the strip
            // runs from x = -40 to 40 and from z = 0 down to -20.
            const float e = t * base.logoAspect * 0.5f;
            std::vector<TexVertex> strip;
            if (m_taken.circular) {
                const float r = m_taken.depth / 2;
                // Front edge of the round plate at x, moved 0.1 outwards to clear the slab's side.
                // With r = 150 and x = 90 the root is 120, so y = -120.1. The clamp keeps the root
                // real where the strip is wider than the plate.
                const auto frontY = [r](float x) { return -std::sqrt(std::max(0.f, r * r - x * x)) - 0.1f; };
                strip.reserve(80);
                float x0 = -e;
                float u0 = 0;
                // Twenty quads follow the curve. Each starts at the x and u where the previous one
                // ended, so no gaps open between them.
                for (int i = 1; i <= 20; ++i) {
                    const float x1 = float(i) * (2 * e / 20) - e;
                    const float u1 = float(i) * 0.05f;
                    strip.push_back({u0, 1, x0, frontY(x0), 0});
                    strip.push_back({u0, 0, x0, frontY(x0), -t});
                    strip.push_back({u1, 0, x1, frontY(x1), -t});
                    strip.push_back({u1, 1, x1, frontY(x1), 0});
                    x0 = x1;
                    u0 = u1;
                }
            } else {
                const float y = -m_taken.depth / 2 - 0.1f;
                strip = {{0, 1, -e, y, 0}, {0, 0, -e, y, -t}, {1, 0, e, y, -t}, {1, 1, e, y, 0}};
            }
            logoStrip.swap(strip);
        }
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, base.logoTexture);
        setColour(base.idle);
        glBegin(GL_QUADS);
        for (const TexVertex& v : logoStrip) {
            glTexCoord2f(v.u, v.v);
            glVertex3f(v.x, v.y, v.z);
        }
        glEnd();
        glDisable(GL_TEXTURE_2D);
    }

    // Runs after culling is switched off, since the highlight walls must show from both sides, and
    // before lighting is switched on, since they carry no normals.
    drawHighlights();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_LIGHTING);
    drawPlate();
    // Reading param instead of the taken copy is allowed here because the GUI thread is the one
    // that changes it.
    for (const BenchBolt& bolt : bolts)
        bolt.draw(param.radius);
    for (BenchCorner& corner : corners)
        corner.draw();
    if (AxisSettings::instance().showAxes)
        drawOriginAxes();
}

// Draws the translucent markings of the last check. The caller holds the lock and has set fill
// mode with lighting off.
void Bench3D::drawHighlights()
{
    const float t = BaseSettings::instance().logoSize;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4ub(255, 0, 0, 127);
    if (outsideFlag) {
        glPushMatrix();
        // The slab mesh lies below z = 0 by its thickness t, so lifting it by t makes it fill the
        // layer from 0 to t above the plate.
        glTranslatef(0, 0, t);
        drawMesh(slabBuffer);
        glPopMatrix();
    }
    // Boundary lines are marked only on a plate without bands, in the active colour if it has a
    // single field and in red otherwise. With bands present, crossedBands is used instead and
    // stays red.
    if (bands.empty()) {
        if (m_taken.single)
            setColourWithAlpha(BaseSettings::instance().actv);
        // Indices outside the current list are skipped rather than trusted to match it.
        for (int32_t i : crossedLines)
            if (i >= 0 && size_t(i) < boundaryLines.size())
                gf_glSegmentWall(boundaryLines[size_t(i)], 0, t);
    }
    for (int32_t i : crossedBands) {
        if (i < 0 || size_t(i) >= bands.size())
            continue;
        gf_glSegmentWall(bands[size_t(i)].edges[0], 0, t);
        gf_glSegmentWall(bands[size_t(i)].edges[1], 0, t);
    }
    glDisable(GL_BLEND);
}

void Bench3D::drawPlate()
{
    // The slab's missing vertex array stands for both meshes: slab and cage are built together, so
    // whoever resets one has to reset the slab to get either rebuilt.
    if (slabBuffer.vao == 0) {
        const float w = m_taken.width;
        const float h = m_taken.depth;
        const float height = plateBox.z1;
        const float t = BaseSettings::instance().logoSize;
        const int sides = m_taken.circular ? 180 : 4;
        TriangleSoup slab;
        makePrismMesh(slab, w, h, t, sides, false, false);
        slab.translate({0, 0, -t});
        uploadSoup(slabBuffer, slab);

        // Bar thickness is 0.5 % of the shorter side: a 250 by 300 plate gives e = 1.25. Posts
        // then sit at x = ±124.375, and their outer sides end at 125, flush with the plate.
        const float e = std::min(w, h) * 0.005f;
        TriangleSoup cage;
        makeTubeMesh(cage, w - e, h - e, e, sides, 18);
        cage.translate({0, 0, height});
        TriangleSoup post;
        makePrismMesh(post, e, e, height, 18, false, false);
        float g = (w - e) / 2;
        float f = (h - e) / 2;
        // On a round plate the posts stand on the diagonals. Dividing by the root of 2 keeps them
        // on the circle: 124.375 becomes about 87.95 in x and y, which is again 124.375 from the
        // centre.
        if (m_taken.circular) {
            g /= 1.4142135624f;
            f /= 1.4142135624f;
        }
        const float at[4][2] = {{-g, -f}, {-g, f}, {g, f}, {g, -f}};
        for (const auto& p : at) {
            TriangleSoup moved = post;
            moved.translate({p[0], p[1], 0});
            cage.insert(cage.end(), moved.begin(), moved.end());
        }
        uploadSoup(cageBuffer, cage);
    }
    setColour(BaseSettings::instance().idle);
    drawMesh(cageBuffer);
    drawMesh(slabBuffer);
}

void Bench3D::drawOriginAxes()
{
    const AxisSettings& axes = AxisSettings::instance();
    // The line version is half as long as the scaled axis length, and it returns with lighting off
    // and line mode set by gf_glAxes.
    if (!axes.arrows) {
        const float a = axes.markerScale * axes.axisLength * 0.5f;
        gf_glAxes(a, 0, 0, 0);
        return;
    }
    // axisLength is baked into the mesh when it is first built, while markerScale is applied on
    // every draw through the matrix.
    if (arrowBuffer.vao == 0) {
        TriangleSoup arrow;
        makeArrowMesh(arrow, 1.5f, axes.axisLength, 10);
        uploadSoup(arrowBuffer, arrow);
    }
    // The scaling below also changes the length of the normals; without renormalising, the arrows'
    // brightness would vary with markerScale.
    glEnable(GL_NORMALIZE);
    glPushMatrix();
    const float s = axes.markerScale;
    glScalef(s, s, s);
    setColour(axes.clrX);
    glPushMatrix();
    // The mesh points along +Z, as the unrotated Z arrow shows. 90 degrees about Y turns it to +X,
    // and -90 degrees about X turns it to +Y.
    glRotatef(90, 0, 1, 0);
    drawMesh(arrowBuffer);
    glPopMatrix();
    setColour(axes.clrY);
    glPushMatrix();
    glRotatef(-90, 1, 0, 0);
    drawMesh(arrowBuffer);
    glPopMatrix();
    setColour(axes.clrZ);
    drawMesh(arrowBuffer);
    glPopMatrix();
}

// Draws the flat plan at z = 0, with sliceGrid where draw uses layoutGrid. It takes the lock
// itself, so it must not be called with the lock already held.
void Bench3D::drawFields()
{
    std::shared_lock<PlatformLock> lock(m_lock);
    glLineWidth(2);
    // A rectangular plate with several fields shows just the field cells; a round one shows its
    // outline as well as the cells.
    if (m_taken.single || m_taken.circular) {
        glColor3ub(0, 0, 0);
        drawSegments(outline, 0);
        drawSegments(boundaryLines, 0);
    }
    const bool showAxes = AxisSettings::instance().showAxes;
    for (const auto& entry : fields) {
        const ScanField& f = entry.second;
        if (!m_taken.single) {
            glColor3ub(0, 0, 0);
            drawLineLoop(f.cell, 0);
        }
        if (showAxes) {
            glDisable(GL_NORMALIZE);
            setColour(BaseSettings::instance().idle);
            glPushMatrix();
            // axisSymbol is stored around the origin and moved to each field's centre by the
            // matrix, as boltOutline is for the bolts below.
            glTranslatef(f.centre.x, f.centre.y, 0);
            drawSegments(axisSymbol, 0);
            glPopMatrix();
        }
    }
    glColor3ub(0, 0, 0);
    for (const BenchCorner& corner : corners)
        if (!corner.cutRegion.empty())
            drawLineLoop(corner.cutRegion, 0);
    glLineWidth(1);
    for (const BenchBolt& bolt : bolts) {
        setColour(BaseSettings::instance().bolt);
        glPushMatrix();
        glTranslatef(bolt.position.x, bolt.position.y, 0);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        gf_glPolygon2f(boltOutline, 0);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glPopMatrix();
    }
    if (GridSettings::instance().showRuler) {
        setColour(GridSettings::instance().color);
        drawSegments(sliceGrid, 0);
    }
}

// Builds the mesh on the first draw and keeps it, so a new cutRegion or plate thickness needs a
// fresh mesh.
void BenchCorner::draw()
{
    if (cutRegion.empty())
        return;
    const float t = BaseSettings::instance().plateThickness;
    if (mesh.vao == 0) {
        // The ring is closed on a copy; cutRegion itself stays open because drawFields draws it as
        // a line loop.
        std::vector<Point<2, float>> ring = cutRegion;
        gf_closeRing2f(ring);
        TriangleSoup soup;
        gf_extrudeRing(soup, ring, t);
        gf_capRing(soup, ring, t, true, false);
        uploadSoup(mesh, soup);
    }
    setColour(hit ? BaseSettings::instance().warn : BaseSettings::instance().bolt);
    drawMesh(mesh);
}

void BenchBolt::draw(float discRadius) const
{
    // Shared by every bolt, kept until exit.
    static GlMeshBuffer* disc = new GlMeshBuffer;
    if (disc->vao == 0) {
        TriangleSoup soup;
        // A prism of size 2 has radius 1, so scaling x and y by discRadius gives exactly that
        // radius. The z scale stays 1, which keeps the plate thickness.
        makePrismMesh(soup, 2, 2, BaseSettings::instance().plateThickness, 18, false, true);
        uploadSoup(*disc, soup);
    }
    setColour(hit ? BaseSettings::instance().warn : BaseSettings::instance().bolt);
    glDisable(GL_NORMALIZE);
    glPushMatrix();
    glTranslatef(position.x, position.y, 0);
    glScalef(discRadius, discRadius, 1);
    drawMesh(*disc);
    glPopMatrix();
}

} // namespace bvk

// Leaves line mode, disabled lighting and line width 2 behind; callers that go on drawing have to
// set their own state.
void gf_glAxes(float length, float x, float y, float z)
{
    const AxisSettings& axes = AxisSettings::instance();
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDisable(GL_LIGHTING);
    glLineWidth(2);
    glBegin(GL_LINES);
    setColour(axes.clrX);
    glVertex3f(x, y, z);
    glVertex3f(x + length, y, z);
    setColour(axes.clrY);
    glVertex3f(x, y, z);
    glVertex3f(x, y + length, z);
    setColour(axes.clrZ);
    glVertex3f(x, y, z);
    glVertex3f(x, y, z + length);
    glEnd();
}

// Sets neither colour nor normals: both ends are joined at z0 and then at z1, in whatever colour
// and blending the caller has chosen.
void gf_glSegmentWall(const bvk::Primitive<2, 2, float>& s, float z0, float z1)
{
    glBegin(GL_QUADS);
    glVertex3f(s.x0, s.y0, z0);
    glVertex3f(s.x1, s.y1, z0);
    glVertex3f(s.x1, s.y1, z1);
    glVertex3f(s.x0, s.y0, z1);
    glEnd();
}
