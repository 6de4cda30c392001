/*
 * Pushes a picked region of faces along its normal by a signed distance and stores the result as
 * the part's new mesh. Picking fills the region and its outline, the distance is set separately,
 * and draw() previews the move from these members. execute() copies them into a job, where
 * stretchMesh() builds the mesh: type 1 moves shared vertices, type 0 lifts the region off the
 * remaining faces and walls the gap, and other types make a separate body from the region alone.
 */
#include "operations/StretchPart3D.h"

#include <GL/glew.h>

#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/Mesh3D.h"
#include "geometry/TriangleSoup.h"
#include "scene/FacePick3D.h"
#include "scene/Layout3D.h"
#include "scene/Part3D.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <utility>

namespace bvk {

namespace {

using P3 = Point<3, float>;

// Below this a distance counts as no stretch.
constexpr float kMinDistance = 0.001f;

P3 plus(const P3& a, const P3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

void glColour(uint32_t c)
{
    // Red sits in the lowest byte: 0xFF8040 gives red 64, green 128, blue 255.
    glColor3ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF));
}

} // namespace

StretchPart3D::StretchPart3D(QObject* parent) : Function3D(FUNC_STRETCH, FollowClicks, parent) {}

StretchPart3D* StretchPart3D::instance(QObject* parent)
{
    static StretchPart3D* object = new StretchPart3D(parent);
    return object;
}

void StretchPart3D::setDistance(float mm)
{
    distance = mm;
    if (!region.isEmpty(8))
        emit Layout3D::instance()->updateGL();
}

void StretchPart3D::prepareJob(StretchJob& job) const
{
    job.region = region;
    job.outline = outline;
    job.distance = distance;
    job.type = type;
}

bool StretchPart3D::stretchMesh(const StretchJob& job, Mesh3D& out)
{
    out.clear();
    const PickRecord& pick = job.region;
    if (pick.isEmpty(8))
        return false;
    const P3 d(job.distance * pick.normal.x, job.distance * pick.normal.y, job.distance * pick.normal.z);
    const float* m = pick.matrix;
    TriangleSoup moved;
    TriangleSoup rest;
    {
        // The source mesh is read only under this lock; the soups built from it are private to the
        // job, so the rest runs unlocked.
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        const Mesh3D& source = *pick.mesh;
        if (job.type == 1) {
            std::vector<P3> positions;
            source.transformedPositions(positions, m);
            // Without these flags a vertex used by six region faces would move six times, 12
            // instead of 2. The face list is reused unchanged, so neighbouring faces slant to
            // follow and no walls are needed.
            std::vector<bool> done(positions.size(), false);
            // A vertex shared by several region faces moves once.
            for (uint32_t f : pick.faces) {
                if (f >= source.faces.size())
                    continue;
                for (uint32_t c : source.faces[f].corners)
                    if (c < positions.size() && !done[c]) {
                        done[c] = true;
                        positions[c] = plus(positions[c], d);
                    }
            }
            out.assignLists(positions, source.faces);
            out.updateBox();
            return out.isPresent();
        }
        source.copyFaces(moved, pick.faces, m, false);
        if (job.type == 0)
            source.copyFaces(rest, pick.faces, m, true);
    }
    if (job.type != 0) {
        // The copy must be taken before the shift below, since it forms the cap at the original
        // place. Swapping two corners reverses its winding, so it faces away from the moved cap.
        rest = moved;
        for (Primitive<3, 3, float>& t : rest)
            std::swap(t.v[0], t.v[2]);
    }
    for (Primitive<3, 3, float>& t : moved)
        for (P3& v : t.v)
            v = plus(v, d);
    for (const std::vector<LoopEntry>& ring : job.outline) {
        // Each pair of neighbouring outline points gives a wall quad cut into two triangles with
        // the same winding, so 5 entries give 4 quads and 8 triangles. The last entry is not
        // joined to the first; a closed wall needs the first point repeated at the end.
        for (size_t i = 0; i + 1 < ring.size(); ++i) {
            const P3& g = ring[i].position;
            const P3& a = ring[i + 1].position;
            Primitive<3, 3, float> t;
            t.v[0] = plus(a, d);
            t.v[1] = plus(g, d);
            t.v[2] = a;
            moved.push_back(t);
            t.v[0] = plus(g, d);
            t.v[1] = g;
            t.v[2] = a;
            moved.push_back(t);
        }
    }
    rest.insert(rest.end(), moved.begin(), moved.end());
    out.fromTriangleSoup(rest);
    return out.isPresent();
}

void StretchPart3D::resetData()
{
    region.reset();
    outline.clear();
    // A zero distance makes isEmpty() true, so nothing runs until a new one is set.
    distance = 0.0f;
}

void StretchPart3D::updateFaces(bool)
{
    // Cleared first, so a failed pick leaves no outline of an earlier region behind.
    outline.clear();
    if (!region.pick(8, true))
        return;
    OperationState::instance().pickedPart = PartsManager::findPart(FacePick3D::instance().part);
    // The outline uses the same matrix as the faces in stretchMesh(), which makes the walls meet
    // the caps.
    region.mesh->selectFacesFromList(outline, region.faces, region.matrix);
}

void StretchPart3D::activate()
{
    Function3D::activate();
    ViewState::instance().facePick = 1;
    setAngle(0.5f);
}

void StretchPart3D::draw()
{
    const PartSettings& colours = PartSettings::instance();
    const bool picked = OperationState::instance().pickedPart != nullptr;
    const bool moved = std::fabs(distance) >= kMinDistance;
    const P3 d(distance * region.normal.x, distance * region.normal.y, distance * region.normal.z);
    if (picked) {
        region.draw(colours.subj, 8);
        if (moved) {
            glPushMatrix();
            glTranslatef(d.x, d.y, d.z);
            region.draw(colours.face, 8);
            glPopMatrix();
        }
    }
    Layout3D::instance()->drawScene();
    if (!moved || outline.empty() || !picked)
        return;
    // With the depth cleared, the lines joining each outline point to its shifted place show over
    // the part.
    glClear(GL_DEPTH_BUFFER_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDisable(GL_LIGHTING);
    glLineWidth(2.0f);
    glColour(colours.subj);
    glBegin(GL_LINES);
    for (const std::vector<LoopEntry>& ring : outline)
        for (const LoopEntry& e : ring) {
            const P3 q = plus(e.position, d);
            glVertex3f(e.position.x, e.position.y, e.position.z);
            glVertex3f(q.x, q.y, q.z);
        }
    glEnd();
}

bool StretchPart3D::isEmpty()
{
    // Only the size of the distance is tested: 0.0005 counts as none, while -2 is accepted and
    // moves the region against its normal.
    return !OperationState::instance().pickedPart || region.isEmpty(8) || std::fabs(distance) < kMinDistance;
}

void StretchPart3D::execute(bool)
{
    if (isEmpty())
        return;
    const int partId = OperationState::instance().pickedPart->id;
    // The clear queued behind the job resets the members, and the panel may set the distance
    // again meanwhile: the job works on its own copies.
    const std::shared_ptr<StretchJob> job = std::make_shared<StretchJob>();
    prepareJob(*job);
    startJob(
        [job, partId] {
            Mesh3D work;
            // An empty result is never stored, and the scene is told of a change only after
            // storing has worked.
            const bool stored = stretchMesh(*job, work) && gf_storeWorldMesh(partId, work);
            if (stored)
                emit Layout3D::instance()->partsChanged(true);
            return stored;
        },
        0, false);
}

} // namespace bvk
