// The GL side of the support framework: every call here runs on the GUI thread with the
// context current.

#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "scene/CameraGL.h"
#include "scene/GlHelpers.h"
#include "supports/NetsSprt3D.h"
#include "supports/SprtGenerator_.h"
#include "supports/SprtPivot_.h"
#include "supports/SprtRegion_.h"
#include "supports/SupportFrame.h"
#include "supports/TreeSprt3D.h"
#include "supports/TrussSprt3D.h"

#include <GL/glew.h>

// Leaves the matrix pushed, so each caller must call glPopMatrix once its geometry is drawn. Since
// the frame is multiplied onto the current matrix, it acts on the vertices before the camera's
// view does.
void gf_pushSupportFrame()
{
    glPushMatrix();
    glMultMatrixf(gf_supportContext().frame);
}

void bvk::SprtPivot_::draw()
{
    // The upload happens only while vao is 0, so a column rebuilt after its first draw shows only
    // once the buffer is back to 0.
    if (glBuffer.vao == 0)
        glBuffer.upload(column, true);
    const SprtSettings& s = SprtSettings::instance();
    const uint32_t c = selected ? s.actv : s.idle;
    // The lowest byte is red: 0x0000FF80 gives red 128, green 255, blue 0.
    glColor3ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF));
    if (gf_supportContext().twoSidedColumns)
        glBuffer.drawTwoSided();
    else
        glBuffer.drawIndexed(glBuffer.faceBuffer);
}

void bvk::SprtRegion_::draw()
{
    if (!isVisible())
        return;
    for (SprtPivot_* pivot : pivots)
        pivot->draw();
}

void bvk::SprtGenerator_::draw()
{
    dropMissingParts();
    if (isEmpty())
        return;
    if (overhangBuffer.vao == 0 && !overhangMesh.faces.empty()) {
        overhangBuffer.upload(overhangMesh, true);
        // The buffer is the only copy from here on.
        overhangMesh = Mesh3D();
    }
    const uint32_t c = SprtSettings::instance().face;
    glColor3ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF));
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_LIGHTING);
    gf_pushSupportFrame();
    overhangBuffer.drawIndexed(overhangBuffer.faceBuffer);
    // Popped before the supports draw, because the tree grid, for one, pushes the frame itself and
    // would otherwise be rotated twice.
    glPopMatrix();
    for (auto& entry : supportMap)
        entry.second->draw();
}

bool bvk::SprtGenerator_::drawHand()
{
    const bool polygon = ViewState::instance().supportHand == 4;
    // One placed point is enough for a polygon, since the hover point below supplies the second
    // vertex of the strip; the other modes need two placed points.
    if (polygon ? handPath.empty() : handPath.size() < 2)
        return false;
    const uint32_t c = PartSettings::instance().subj;
    glLineWidth(3.0f);
    glColor3ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF));
    glBegin(GL_LINE_STRIP);
    for (const OutlinePoint& p : handPath)
        glVertex3f(p.position.x, p.position.y, p.position.z);
    if (polygon)
        glVertex3f(hoverPoint.x, hoverPoint.y, hoverPoint.z);
    glEnd();
    return polygonClosable();
}

namespace {

void drawPivotPickColor(const bvk::SprtPivot_* pivot, uint32_t c)
{
    if (pivot == nullptr || pivot->flags == 0)
        return;
    // All four bytes of the id go into the colour, alpha included: id 0x01020304 becomes red 4,
    // green 3, blue 2, alpha 1. The triangles come from the column's own arrays, not from
    // glBuffer, so the column must be kept after its upload for picking to work.
    glColor4ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF), GLubyte(c >> 24));
    gf_glTriangles(pivot->column.vertices, pivot->column.faces);
}

// batchId 0: the region's own rule.
void drawRegionPickColors(const bvk::SprtRegion_* region, uint32_t batchId)
{
    if (!region->isVisible())
        return;
    // Decides how much one click takes: in mode 2 the pivots share their region's id, in mode 3
    // those of a hand region do too, and otherwise each pivot shows its own. A nonzero batchId
    // overrides this.
    const int h = ViewState::instance().supportMode;
    const bool whole = h == 2 || (h == 3 && (region->flags & bvk::SprtPivot_::kHand) != 0);
    for (const bvk::SprtPivot_* pivot : region->pivots)
        drawPivotPickColor(pivot, batchId != 0 ? batchId : whole ? region->id : pivot->id);
}

} // namespace

void bvk::SprtPart_::drawPickColors()
{
    // Free regions have no batch id to show, so even in mode 3 they pass 0 and fall back on the
    // region's rule.
    const bool byBatch = ViewState::instance().supportMode == 3;
    for (const SprtRegion_* region : freeRegions)
        drawRegionPickColors(region, 0);
    for (const SprtBatch_* batch : batches) {
        for (const SprtRegion_* region : batch->regions)
            drawRegionPickColors(region, byBatch ? batch->id : 0);
    }
}

void bvk::SprtGenerator_::drawPickColors()
{
    for (auto& entry : supportMap)
        entry.second->drawPickColors();
}

// Picks by colour: the supports are painted with their ids, the pixel under the cursor is read
// back as an id, and the parts are asked in turn until one accepts it.
bool bvk::SprtGenerator_::pressLeft(CameraGL* camera, const QPoint& point)
{
    const int h = ViewState::instance().supportMode;
    if (camera == nullptr || h < 1 || h > 3)
        return false;
    dropMissingParts();
    camera->beginPick();
    drawPickColors();
    // Starting from 0 makes a read that writes nothing count as background.
    uint32_t id = 0;
    const int p[2] = {point.x(), point.y()};
    camera->readPixel(id, p, true);
    // The background reads 0, which no numbered object carries.
    if (id == 0)
        return false;
    for (auto& entry : supportMap) {
        if (entry.second->pickById(id))
            return true;
    }
    return false;
}

void bvk::SprtNetsBatch::draw()
{
    SprtBatch_::draw();
    // No frame is pushed and no colour set here, so the lines take the matrix and colour left by
    // the drawing before them.
    for (const std::vector<Point<2, float>>& line : guideLines) {
        glBegin(GL_LINE_STRIP);
        for (const Point<2, float>& p : line)
            glVertex3f(p.x, p.y, 0.0f);
        glEnd();
    }
}

void bvk::SprtNetsRegion::draw()
{
    SprtRegion_::draw();
    if (!isLine)
        return;
    glLineWidth(3.0f);
    gf_pushSupportFrame();
    glBegin(GL_LINE_STRIP);
    // The strip joins the bases in list order, so reordering the pivots changes the drawn line.
    for (const SprtPivot_* pivot : pivots)
        glVertex3f(pivot->base.x, pivot->base.y, pivot->base.z);
    glEnd();
    glPopMatrix();
}

void bvk::SprtTreePart::draw()
{
    if (SprtSettings::instance().showFrame && !grid.mesh.faces.empty()) {
        if (grid.glBuffer.vao == 0)
            grid.glBuffer.upload(grid.mesh, true);
        glColor3ub(128, 128, 128);
        gf_pushSupportFrame();
        grid.glBuffer.drawIndexed(grid.glBuffer.faceBuffer);
        glPopMatrix();
    }
    bvk::SprtPart_::draw();
}

void bvk::SprtTrussGrid::draw()
{
    if (mesh.vertices.empty() || mesh.faces.empty())
        return;
    if (glBuffer.vao == 0)
        glBuffer.upload(mesh, true);
    glColor3ub(128, 128, 128);
    gf_pushSupportFrame();
    glBuffer.drawTwoSided();
    glPopMatrix();
}
