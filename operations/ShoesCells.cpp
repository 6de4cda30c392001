// The evacuation cells of the shoe hollowing: cell shapes, the grid over the shrunk base
// outline and the clipping that decides which cells survive.

#include "operations/ShoesPart3D.h"

#include "external/ClipClipper.h"
#include "external/ClipPathHelpers.h"
#include "geometry/PathShapes.h"
#include "geometry/RingList2D.h"

#include <cmath>
#include <cstdlib>

namespace bvk {

namespace {

// µm per mm of the hexagon's half width (1000 * sqrt(3) / 2), as the layout rules fix it.
constexpr double kHexHalfWidth = 866.0254038;
constexpr double kSqrt3 = 1.7320508076;

// Packs a grid position into one sortable key, column in the upper 32 bits and row in the lower:
// column 2, row 3 gives 8589934595. The row must not be negative, or its sign bits would overwrite
// the column.
int64_t cellKey(int64_t column, int64_t row)
{
    return (column << 32) | row;
}

// A cheap box test that thins out the grid; layoutCells makes the exact decision by clipping.
void storeIfOverlapping(std::map<int64_t, Point64>& out, int64_t key, const Point64& centre,
                        const Primitive<2, 2, int>& cell, const Primitive<2, 2, int>& box)
{
    if (cell.overlaps(box))
        out[key] = centre;
}

} // namespace

// --- Cell shapes --------------------------------------------------------------------------------

void ShoesPart3D::EvacNode_3D::neighbourKeys(std::vector<int64_t>& out, int64_t key) const
{
    // The keys are candidates and may have no cell behind them, so the caller must look them up.
    // The tests against 0 keep column and row from going negative, which cellKey cannot pack.
    out.clear();
    const int64_t c = key >> 32;
    const int64_t r = key & 0xFFFFFFFF;
    out.push_back(cellKey(c + 1, r));
    if (c > 0)
        out.push_back(cellKey(c - 1, r));
    out.push_back(cellKey(c, r + 1));
    if (r > 0)
        out.push_back(cellKey(c, r - 1));
}

void ShoesPart3D::SqrEvacNode_3D::buildPolygon()
{
    polygon.clear();
    const Primitive<2, 2, int> b = bounds();
    polygon.emplace_back(b.x0, b.y0);
    polygon.emplace_back(b.x1, b.y0);
    polygon.emplace_back(b.x1, b.y1);
    polygon.emplace_back(b.x0, b.y1);
}

Primitive<2, 2, int> ShoesPart3D::SqrEvacNode_3D::bounds() const
{
    const int64_t e = int64_t(halfSize() * 1000.0f);
    return {int32_t(centre.x - e), int32_t(centre.y - e), int32_t(centre.x + e), int32_t(centre.y + e)};
}

// Lays centres out symmetrically about the origin at a pitch of space. With a space of 8 mm and a
// box 50 mm wide, ex is 1 + 25000 / 8000 = 4, giving nine columns from -32 to 32 mm. The extra
// step covers the rounded-down remainder.
void ShoesPart3D::SqrEvacNode_3D::layoutGrid(std::map<int64_t, Point64>& out, const Primitive<2, 2, int>& box) const
{
    out.clear();
    const int64_t p = int64_t(job->param.space * 1000.0f);
    if (p <= 0)
        return;
    // An empty box leaves these at 1, so a grid of 3 by 3 is tried.
    int64_t ex = 1;
    int64_t ey = 1;
    if (!box.isEmpty()) {
        ex = 1 + int64_t((double(box.x1) - box.x0) * 0.5) / p;
        ey = 1 + int64_t((double(box.y1) - box.y0) * 0.5) / p;
    }
    const int64_t e = int64_t(halfSize() * 1000.0f);
    for (int64_t ci = 0; ci <= 2 * ex; ++ci) {
        for (int64_t ri = 0; ri <= 2 * ey; ++ri) {
            const Point64 centre(p * (ci - ex), p * (ri - ey));
            const Primitive<2, 2, int> cell(int32_t(centre.x - e), int32_t(centre.y - e), int32_t(centre.x + e),
                                            int32_t(centre.y + e));
            // The loop indices start at 0 and serve as the key directly, while the centre
            // subtracts ex and ey.
            storeIfOverlapping(out, cellKey(ci, ri), centre, cell, box);
        }
    }
}

float ShoesPart3D::SqrEvacNode_3D::halfSize() const
{
    return job->param.size * 0.5f;
}

// Space is the distance between centres and size the full edge, so the difference is what remains
// between two cells.
float ShoesPart3D::SqrEvacNode_3D::wallThickness() const
{
    return job->param.space - job->param.size;
}

// Square cells have neighbours along X or Y only, so two angles suffice. Opposite directions share
// an angle because the hole prism reaches equally far both ways.
double ShoesPart3D::SqrEvacNode_3D::holeAngle(const Point<2, float>& dir) const
{
    return std::fabs(dir.y) < 0.001f ? 0.0 : 1.5707963268;
}

// Here size is the distance from centre to corner, not the width. A size of 4 gives dx = 3464 and
// dy = 2000, so the corners lie at (±3464, ±2000) and (0, ±4000) around the centre.
void ShoesPart3D::HexEvacNode_3D::buildPolygon()
{
    polygon.clear();
    const int64_t dx = int64_t(job->param.size * kHexHalfWidth);
    const int64_t dy = int64_t(job->param.size * 1000.0 * 0.5);
    const int64_t x = centre.x;
    const int64_t y = centre.y;
    // Corners at top and bottom, counter-clockwise.
    polygon.emplace_back(x + dx, y + dy);
    polygon.emplace_back(x, y + 2 * dy);
    polygon.emplace_back(x - dx, y + dy);
    polygon.emplace_back(x - dx, y - dy);
    polygon.emplace_back(x, y - 2 * dy);
    polygon.emplace_back(x + dx, y - dy);
}

Primitive<2, 2, int> ShoesPart3D::HexEvacNode_3D::bounds() const
{
    const double w = halfSize();
    return {int32_t(double(centre.x) - w * kHexHalfWidth), int32_t(double(centre.y) - w * 1000.0),
            int32_t(double(centre.x) + w * kHexHalfWidth), int32_t(double(centre.y) + w * 1000.0)};
}

// Columns are space * sqrt(3) apart and rows 1.5 * space, which puts touching centres at equal
// distances. For a space of 5 mm, d is 8660 and h 7500 µm, and a cell in the next row is
// sqrt(4330² + 7500²) = 8660 µm away.
void ShoesPart3D::HexEvacNode_3D::layoutGrid(std::map<int64_t, Point64>& out, const Primitive<2, 2, int>& box) const
{
    out.clear();
    const double c = job->param.space * kHexHalfWidth;
    const double d = 2.0 * c;
    const double h = job->param.space * 1500.0;
    if (!(c > 0.0))
        return;
    int64_t gx = 2;
    int64_t gy = 1;
    if (!box.isEmpty()) {
        // One column more than the square grid takes, since odd rows are shifted by half a column.
        gx = int64_t(double(int64_t((double(box.x1) - box.x0) * 0.5)) / d + 2);
        gy = int64_t(double(int64_t((double(box.y1) - box.y0) * 0.5)) / h + 1);
    }
    const double w = halfSize();
    for (int64_t l = -gx; l <= gx; ++l) {
        const int64_t t = int64_t(double(l) * d);
        for (int64_t i = -gy; i <= gy; ++i) {
            // Odd rows sit half a column to the right.
            const int64_t x = std::llabs(i) % 2 == 0 ? t : int64_t(double(t) + c);
            const int64_t y = int64_t(double(i) * h);
            const Primitive<2, 2, int> cell(int32_t(double(x) - w * kHexHalfWidth), int32_t(double(y) - w * 1000.0),
                                            int32_t(double(x) + w * kHexHalfWidth), int32_t(double(y) + w * 1000.0));
            // Adding gx and gy moves the indices to start at 0, as the key needs.
            storeIfOverlapping(out, cellKey(l + gx, i + gy), Point64(x, y), cell, box);
        }
    }
}

void ShoesPart3D::HexEvacNode_3D::neighbourKeys(std::vector<int64_t>& out, int64_t key) const
{
    // The key alone does not tell whether its row is shifted, because that depends on gy. An
    // unshifted cell in column 3 also touches column 2 of the next row; that pair is found from
    // the other cell, whose c + 1 is 3.
    EvacNode_3D::neighbourKeys(out, key);
    const int64_t c = key >> 32;
    const int64_t r = key & 0xFFFFFFFF;
    // Only cells of shifted rows touch these; the side holes reject the other pairs by distance.
    out.push_back(cellKey(c + 1, r + 1));
    if (r > 0)
        out.push_back(cellKey(c + 1, r - 1));
}

float ShoesPart3D::HexEvacNode_3D::halfSize() const
{
    return job->param.size;
}

// Centres are space * sqrt(3) apart and each cell reaches size * sqrt(3) / 2 towards the other. A
// space of 5 and a size of 4 leave a wall of 1.73 mm.
float ShoesPart3D::HexEvacNode_3D::wallThickness() const
{
    return float((job->param.space - job->param.size) * kSqrt3);
}

// Gives the angle of the wall normal as a line, between 0 and 180 degrees, by reversing directions
// that point down: (0.5, -0.866) becomes acos(-0.5), 120 degrees. The direction must have unit
// length, or acos may leave its domain.
double ShoesPart3D::HexEvacNode_3D::holeAngle(const Point<2, float>& dir) const
{
    if (std::fabs(dir.y) < 0.001f)
        return 0.0;
    return dir.y < 0.0f ? std::acos(double(-dir.x)) : std::acos(double(dir.x));
}

// --- Layout -------------------------------------------------------------------------------------

ShoesPart3D::EvacNode_3D* ShoesJob::newCell() const
{
    // The caller owns the new cell. It keeps a pointer to this job for its parameters, so it must
    // not outlive the job.
    EvacNode_3D* cell = nullptr;
    if (param.shape != 0)
        cell = new ShoesPart3D::HexEvacNode_3D();
    else
        cell = new ShoesPart3D::SqrEvacNode_3D();
    cell->job = this;
    return cell;
}

void ShoesJob::clearCells()
{
    // The map holds owning pointers, so the cells are freed before the entries go.
    for (auto& entry : cells)
        delete entry.second;
    cells.clear();
}

void ShoesJob::buildOutline(Contour<2, int>& inner)
{
    const ShoesParam& p = param;
    if (alignBase) {
        std::vector<Point<2, float>> points;
        for (const Point<3, float>& v : positions)
            if (v.z < 0.1f)
                points.emplace_back(v.x, v.y);
        Primitive<2, 2, float> box;
        double theta = gf_minAreaBoxAngle(box, points, 2.0f);
        // A box wider than deep gets another quarter turn, so that differently placed bases end up
        // lying the same way.
        if (box.x1 - box.x0 > box.y1 - box.y0)
            theta += 1.5707963268;
        if (theta > 0.001) {
            // Translation by the found box's centre first, then the turn about z.
            const float cx = (box.x0 + box.x1) * 0.5f;
            const float cy = (box.y0 + box.y1) * 0.5f;
            const float c = float(std::cos(theta));
            const float s = float(std::sin(theta));
            for (Point<3, float>& v : positions) {
                const float x = v.x - cx;
                const float y = v.y - cy;
                v.x = c * x - s * y;
                v.y = s * x + c * y;
            }
        }
    }

    // The rings are read from positions, so this has to follow the alignment above, which rewrites
    // them.
    RingList2D::FloatRings rings;
    if (mesh.isPresent())
        mesh.boundaryRingsXY(rings, faces, positions);
    RingList2D::mergeClusters(rings);

    outline.reset();
    if (!rings.empty()) {
        Paths64 paths;
        for (const auto& ring : rings) {
            paths.emplace_back();
            paths.back().reserve(ring.size());
            for (const Point<2, float>& q : ring)
                paths.back().emplace_back(int64_t(q.x * 1000.0f), int64_t(q.y * 1000.0f));
        }
        // The kept walls end on every corner of the base's boundary, those on straight runs
        // too: the floor cut from this outline must have them all.
        ClipClipper clipper;
        clipper.preserveCollinear(true);
        clipper.addSubjects(paths);
        Paths64 united;
        // If the union fails, the outline stays empty from the reset above.
        if (clipper.execUnion(united, true))
            outline.fromPaths64(united);
    }
    outline.smoothHoles(p.min_area, 0.0);

    const int32_t shell = int32_t(p.shell * 1000.0f);
    Contour<2, int> rejected;
    // The outline itself keeps its full size; the cells are clipped against inner, which leaves
    // the shell thickness standing around them.
    outline.offsetInto(inner, rejected, {shell, shell, 2, 0, 0});
}

void ShoesJob::layoutCells()
{
    Contour<2, int> inner;
    buildOutline(inner);

    // A single spare cell is tried at one grid position after another. It passes to the map when
    // kept, and a fresh one takes its place.
    EvacNode_3D* node = newCell();
    prepareHoleShapes(*node);
    std::map<int64_t, Point64> grid;
    // layoutGrid sizes the grid from this box, so it is refreshed after the offset.
    inner.refreshBox(false);
    node->layoutGrid(grid, inner.box);

    Paths64 clips;
    inner.appendPaths64(clips, true);
    for (Path64& path : clips)
        gf_clipRdpPath(path, 20);

    // Must come before the refill, since assigning over an existing entry would lose its cell.
    clearCells();
    for (const auto& entry : grid) {
        node->centre = entry.second;
        node->buildPolygon();
        Paths64 pieces;
        ClipClipper clipper;
        clipper.addSubject(node->polygon);
        clipper.addClips(clips);
        clipper.execIntersection(pieces);

        Path64* best = nullptr;
        double bestArea = 0.0;
        for (Path64& piece : pieces) {
            const double area = gf_clipPathArea(piece);
            // Starting from 0 means that pieces with no or negative area cannot win.
            if (area > bestArea) {
                best = &piece;
                bestArea = area;
            }
        }
        bool keep = false;
        // Pieces of 1 mm² or less leave no room for a pocket.
        if (best && bestArea > 1.0e6) {
            if (gf_clipPtInPath(node->centre, *best) != 0) {
                node->anchor = node->centre;
                keep = true;
            } else {
                // The clipped centre may lie outside the piece, so the centroid is the second
                // choice. A crescent can miss both, and then the cell is dropped.
                const Point64 a = gf_pathCentroid(*best);
                if (gf_clipPtInPath(a, *best) != 0) {
                    node->anchor = a;
                    keep = true;
                }
            }
        }
        if (keep) {
            // From here on the polygon is the clipped piece, so its corner count can differ from
            // that of a full cell.
            node->polygon.swap(*best);
            cells[entry.first] = node;
            node = newCell();
        } else {
            node->polygon.clear();
            node->heights.clear();
        }
    }
    // The last spare was never handed to the map.
    delete node;
}

} // namespace bvk
