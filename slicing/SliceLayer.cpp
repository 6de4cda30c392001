/*
 * Reads one layer's contours and scan paths from bytes, plays the paths up to a dot count, and
 * exports a single part's geometry in millimetres. load() reads a file into memory and hands it to
 * readContours() or readScanPaths(), which keep the records before a damaged one. Reading paths
 * also derives what is not stored: boxes, colours and the largest dot count. Playback does not
 * walk the layer's own list but the display list shared through LayersManager, whose pointers
 * refer to scan paths and must not outlive them.
 */
#include "slicing/SliceLayer.h"

#include "foundation/DateUnitColor.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkFolders.h"
#include "slicing/LayersManager.h"

using bvk::Contour;
using bvk::LayersManager;
using bvk::Polyline;

namespace {

// tag and point count
constexpr size_t kPathHead = 8 + 4;
// Two 4-byte coordinates and a flag byte, read field by field; sizeof(LayerScanPoint) would
// include padding.
constexpr size_t kPointBytes = 9;

} // namespace

void LayerScanPath::updateBox()
{
    box.reset();
    for (const LayerScanPoint& p : points)
        box.extend(p.x, p.y);
}

SliceLayer::~SliceLayer()
{
    // The display list may point at paths that die with this layer. A scratch layer must not touch
    // it, or a worker would empty the list of the layer on show.
    if (!scratch)
        LayersManager::displayList().clear();
}

void SliceLayer::clear()
{
    // Emptied before the paths, so that it holds no pointers to freed ones.
    LayersManager::displayList().clear();
    contours.clear();
    paths.clear();
}

void SliceLayer::resizePaths(size_t n)
{
    paths.resize(n);
}

// Sums over all paths with the same field and slot, whatever their part: paths of 100 and 50
// points in one group and 120 in another give 150. The sum is 64-bit and capped at INT32_MAX.
int32_t SliceLayer::countMaxDots()
{
    std::map<uint16_t, int64_t> sums;
    for (const LayerScanPath& p : paths)
        sums[ScanTag::slotGroup(p.tag)] += int64_t(p.points.size());
    int64_t most = 0;
    for (const auto& s : sums)
        most = std::max(most, s.second);
    maxDots = int32_t(std::min<int64_t>(most, INT32_MAX));
    return maxDots;
}

int32_t SliceLayer::refreshColours(bool recount)
{
    for (LayerScanPath& p : paths)
        p.colour = gf_tagColor(p.tag);
    return recount ? countMaxDots() : maxDots;
}

std::vector<LayerScanPoint> SliceLayer::playScanDots(size_t dots) const
{
    std::map<uint16_t, int64_t>& counters = LayersManager::dotCounters();
    for (auto& c : counters)
        c.second = 0;
    std::map<uint16_t, LayerScanPoint> positions;
    const ScanSegmentPainter paint = LayersManager::segmentPainter;
    const int64_t n = int64_t(std::min<size_t>(dots, INT64_MAX));
    for (const LayerScanPath* path : LayersManager::displayList()) {
        const uint16_t group = ScanTag::slotGroup(path->tag);
        int64_t& c = counters[group];
        // A group that has reached n is finished and its later paths are skipped; with n = 0 this
        // holds for every group at once.
        if (c >= n)
            continue;
        const std::vector<LayerScanPoint>& pts = path->points;
        const int64_t count = int64_t(pts.size());
        // Each laser advances by itself: a group stops inside the path that reaches n dots.
        const int64_t last = c + count < n ? count : n - c;
        if (paint)
            for (int64_t i = 1; i < last; ++i)
                paint(pts[size_t(i - 1)], pts[size_t(i)], path->colour, midHeight);
        // With n = 10 and paths of 6 and 8 points, the first sets c to 6, the second stops at last
        // = 4 and reports its fourth point. The second test catches a path ending exactly on n,
        // where last equals count. In both cases last is at least 1, so the index is valid even
        // when empty paths occur.
        if (last < count || c + count == n) {
            positions[group] = pts[size_t(last - 1)];
            c = n;
        } else {
            c += count;
        }
    }
    std::vector<LayerScanPoint> out;
    out.reserve(positions.size());
    for (const auto& p : positions)
        out.push_back(p.second);
    return out;
}

bool SliceLayer::exportPart(bvk::SliceLayers2D::Layer& out, uint16_t partId, int flags) const
{
    bool found = false;
    if (flags & 1) {
        auto it = contours.find(partId);
        if (it != contours.end()) {
            found = true;
            // forEachPolyline is not const; a copy keeps the layer untouched.
            Contour<2, int> copy;
            Contour<2, int>::copyAssign(copy, it->second);
            copy.forEachPolyline([&out, partId](Polyline<2, int>& p) {
                if (!p.isUsable())
                    return;
                Polyline<2, float> f;
                f.tag = int16_t(partId);
                f.kind = p.kind;
                f.area = p.area;
                f.points.reserve(p.points.size() + 1);
                // Micrometres to millimetres: 12500 becomes 12.5.
                for (const bvk::Point<2, int>& q : p.points)
                    f.points.emplace_back(float(q.x * 0.001), float(q.y * 0.001));
                if (f.isClosed())
                    f.close();
                f.refreshBox();
                out.polylines.push_back(std::move(f));
            });
        }
    } else {
        for (const LayerScanPath& p : paths) {
            if (ScanTag::part(p.tag) != partId)
                continue;
            found = true;
            // Each path is converted separately, so the exposed runs of different paths are not
            // joined.
            PartScanPath runs;
            runs.tag = int16_t(partId);
            runs.points.reserve(p.points.size());
            for (const LayerScanPoint& q : p.points)
                runs.points.push_back({q.x, q.y, q.flag});
            gf_layersToContours(out, runs);
        }
    }
    // The height is set as soon as the part is found, even if none of its polylines was usable.
    // The result below looks at the whole of out, including polylines from earlier calls.
    if (found)
        out.z = float(midHeight * 0.001);
    return !out.polylines.empty();
}

bool SliceLayer::load(int flags, int layer)
{
    if (layer == 0)
        layer = gf_layerAtHeightFor(midHeight, gf_settingsSnapshot().layerThickness);
    if ((flags & 1) && !loadContours(gf_contourLayerFile(layer)))
        return false;
    if (!(flags & 2))
        return true;
    // Emptied before the file is read, so a missing file does not leave the previous layer's paths
    // behind.
    maxDots = 0;
    paths.clear();
    std::string bytes;
    if (!gf_readBinaryFile(bytes, gf_scanLayerFile(layer)))
        return false;
    return readScanPaths(bytes.data(), bytes.size());
}

bool SliceLayer::loadContours(const QString& path)
{
    contours.clear();
    std::string bytes;
    if (!gf_readBinaryFile(bytes, path))
        return false;
    return readContours(bytes.data(), bytes.size());
}

bool SliceLayer::readContours(const char* data, size_t size)
{
    contours.clear();
    ByteReader in(data, size);
    while (!in.atEnd()) {
        int16_t part = 0;
        Contour<2, int> contour;
        if (!in.read(part) || !contour.readBinary(in))
            break; // a record cut short ends the file; the records before it stay
        // Swapped in only after a complete read, so a truncated record leaves no half-filled
        // contour. The cast restores ids above 32767, which the signed read yields as negatives:
        // -1 becomes 65535.
        contours[uint16_t(part)].swap(contour);
    }
    return !contours.empty();
}

bool SliceLayer::readScanPaths(const char* data, size_t size)
{
    maxDots = 0;
    paths.clear();
    ByteReader in(data, size);
    uint32_t count = 0;
    if (!in.read(count))
        return false;
    // Keeps a damaged count from forcing a huge allocation: 100 bytes left allow at most 8 paths
    // of 12 head bytes each.
    if (count > in.remaining() / kPathHead)
        count = uint32_t(in.remaining() / kPathHead); // no more paths than the bytes can hold
    resizePaths(count);
    size_t read = 0;
    for (LayerScanPath& p : paths) {
        uint32_t points = 0;
        // Dividing the bytes left, rather than multiplying the count by 9, rules out overflow.
        if (!in.read(p.tag) || !in.read(points) || points > in.remaining() / kPointBytes)
            break;
        p.points.resize(points);
        for (LayerScanPoint& q : p.points)
            if (!(in.read(q.x) && in.read(q.y) && in.read(q.flag)))
                break; // cannot happen: the count was checked against the bytes left
        p.updateBox();
        ++read;
    }
    // Drops the path that failed and those never reached; without this they would remain as empty
    // paths.
    resizePaths(read);
    refreshColours(true);
    return !paths.empty();
}
