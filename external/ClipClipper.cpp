/*
 * Runs polygon booleans by handing stored paths to Clipper and copying the loops back. The add
 * calls only collect copies of the paths; an exec call then feeds them to a fresh Clipper object,
 * so the same inputs can serve several operations until clear() drops them. A result comes back
 * either as a flat list of loops or as a ClipPolyTree that groups loops into outers and holes. An
 * exception from Clipper is printed and turned into a false return with an empty result.
 */
#include "external/ClipClipper.h"

#include "external/ClipConvert.h"

#include <cstdio>

namespace bvk {

namespace {

// Clipper rejects coordinates beyond its range by throwing; that must not leave this layer.
// added tells whether any path had an edge to work with.
bool addAll(ClipperLib::Clipper& c, const Paths64& paths, ClipperLib::PolyType type, bool& added)
{
    try {
        // AddPaths must stand left of the ||: with added first, a true value from the subjects
        // would short-circuit the call and the clips would never go in.
        added = c.AddPaths(gf_toClipperPaths(paths), type, true) || added;
        return true;
    } catch (const std::exception& e) {
        std::printf("ClipClipper: %s\n", e.what());
        return false;
    }
}

bool addInputs(ClipperLib::Clipper& c, const Paths64& subjects, const Paths64& clips, bool& added)
{
    added = false;
    return addAll(c, subjects, ClipperLib::ptSubject, added) && addAll(c, clips, ClipperLib::ptClip, added);
}

// Stores one outer loop with its direct holes, as indexes into paths. An outer with two holes and
// an island in the first gives paths 0 outer, 1 and 2 holes, 3 island, and polygons (0, {1, 2})
// and (3, {}).
void collectPolygons(const ClipperLib::PolyNode& outer, std::vector<Path64>& paths,
                     std::vector<std::pair<size_t, std::vector<size_t>>>& polygons)
{
    size_t outerIndex = paths.size();
    paths.push_back(gf_fromClipperPath(outer.Contour));
    std::vector<size_t> holes;
    for (const ClipperLib::PolyNode* hole : outer.Childs) {
        holes.push_back(paths.size());
        paths.push_back(gf_fromClipperPath(hole->Contour));
    }
    polygons.emplace_back(outerIndex, std::move(holes));
    // Islands inside the holes are polygons of their own.
    for (const ClipperLib::PolyNode* hole : outer.Childs)
        for (const ClipperLib::PolyNode* island : hole->Childs)
            collectPolygons(*island, paths, polygons);
}

} // namespace

// The keys and values point into m_paths, so clear() or another difference into this tree
// invalidates them. An outer without holes still gets an entry, with an empty list.
void ClipPolyTree::output(std::unordered_map<Path64*, std::vector<Path64*>>& map)
{
    map.clear();
    for (const auto& polygon : m_polygons) {
        std::vector<Path64*>& holes = map[&m_paths[polygon.first]];
        holes.reserve(polygon.second.size());
        for (size_t h : polygon.second)
            holes.push_back(&m_paths[h]);
    }
}

void ClipPolyTree::clear()
{
    m_paths.clear();
    m_polygons.clear();
}

void ClipClipper::addSubject(const Path64& path) { m_subjects.push_back(path); }

void ClipClipper::addSubjects(const Paths64& paths)
{
    m_subjects.insert(m_subjects.end(), paths.begin(), paths.end());
}

void ClipClipper::addClip(const Path64& path) { m_clips.push_back(path); }

void ClipClipper::addClips(const Paths64& paths)
{
    m_clips.insert(m_clips.end(), paths.begin(), paths.end());
}

void ClipClipper::clear()
{
    m_subjects.clear();
    m_clips.clear();
}

bool ClipClipper::execUnion(Paths64& out, bool strictlySimple)
{
    return execute(ClipperLib::ctUnion, out, strictlySimple);
}

bool ClipClipper::execIntersection(Paths64& out)
{
    return execute(ClipperLib::ctIntersection, out, false);
}

bool ClipClipper::execDifference(Paths64& out)
{
    return execute(ClipperLib::ctDifference, out, false);
}

bool ClipClipper::execute(int op, Paths64& out, bool strictlySimple)
{
    out.clear();
    ClipperLib::Clipper c;
    c.StrictlySimple(strictlySimple);
    // Set before the paths go in, because Clipper drops collinear vertices while adding them.
    c.PreserveCollinear(m_preserveCollinear);
    bool added = false;
    if (!addInputs(c, m_subjects, m_clips, added))
        return false;
    // Clipper reports nothing to do as a failure; it is an empty result.
    if (!added)
        return true;
    ClipperLib::Paths result;
    bool ok = false;
    try {
        // Non-zero winding makes orientation count: a clockwise loop inside a counter-clockwise
        // one gives 1 - 1 = 0 and so a hole, while a second counter-clockwise loop gives 2 and
        // merges.
        ok = c.Execute(static_cast<ClipperLib::ClipType>(op), result, ClipperLib::pftNonZero,
                       ClipperLib::pftNonZero);
    } catch (const std::exception& e) {
        std::printf("ClipClipper: %s\n", e.what());
        return false;
    }
    if (ok)
        gf_fromClipperPaths(out, result);
    return ok;
}

bool ClipClipper::execDifference(ClipPolyTree& tree)
{
    tree.clear();
    ClipperLib::Clipper c;
    bool added = false;
    if (!addInputs(c, m_subjects, m_clips, added))
        return false;
    if (!added)
        return true;
    ClipperLib::PolyTree result;
    try {
        if (!c.Execute(ClipperLib::ctDifference, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
            return false;
    } catch (const std::exception& e) {
        std::printf("ClipClipper: %s\n", e.what());
        return false;
    }
    // Reserved up front so that the pointers handed out by output() stay put.
    tree.m_paths.reserve(static_cast<size_t>(result.Total()));
    for (const ClipperLib::PolyNode* outer : result.Childs)
        collectPolygons(*outer, tree.m_paths, tree.m_polygons);
    return true;
}

} // namespace bvk
