/*
 * Keeps a stack of sliced layers, keyed by id, and measures it, reorients it and turns it into
 * blobs and back. Importers fill layers through addLayer, addPolyline and addHatches, then either
 * orientByKind or classifyByOrientation settles loop direction and the signed area. The measuring
 * code relies on that sign: holes carry negative area, so plain sums give net area. Thickness
 * stands for the height of the first layer, which has no layer below it to measure a gap from. The
 * blob code writes and reads fields in one fixed order, and blobSize has to agree with it byte for
 * byte.
 */
#include "geometry/SliceLayers2D.h"

#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "geometry/Mesh3D.h"
#include "geometry/MeshBlob.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace bvk {

namespace {

// First byte of a slice blob; loadBlob checks it before it reads the thickness.
constexpr uint8_t kSliceTag = 2;
// Tag, thickness and layer count.
constexpr size_t kSliceHeader = 1 + 4 + 4;
// Per layer: id, z and polyline count; per polyline: tag, kind, area, box and point count.
constexpr size_t kLayerBytes = 12;
// 27 bytes before the points. blobSize sizes the output buffer with these constants and
// readBlobBody bounds its counts with them, so a field added to writePolyline or readPolyline must
// be added here too.
constexpr size_t kPolylineBytes = 2 + 1 + 4 + 16 + 4;
// Views draw every step-th layer: about this many layers at most.
constexpr int kPreviewLayers = 200;

// Sums the stored signed areas without recomputing them: an outer loop of 100 with a hole of -20
// gives 80. Stale areas give a stale sum.
double layerArea(const SliceLayers2D::Layer& layer)
{
    double sum = 0.0;
    for (const Polyline<2, float>& p : layer.polylines)
        sum += p.area;
    return sum;
}

// Hatches and open lines count here as well as loops, since no kind is skipped.
double layerLength(const SliceLayers2D::Layer& layer)
{
    double sum = 0.0;
    for (const Polyline<2, float>& p : layer.polylines)
        sum += gf_polylineLength2f(p.points.data(), p.points.size(), p.isClosed());
    return sum;
}

bool readPolyline(ByteReader& in, Polyline<2, float>& p)
{
    uint8_t kind = 0;
    uint32_t count = 0;
    if (!(in.read(p.tag) && in.read(kind) && in.read(p.area) && in.read(p.box.x0) && in.read(p.box.y0) &&
          in.read(p.box.x1) && in.read(p.box.y1) && in.read(count)))
        return false;
    p.kind = kind;
    // A point takes 8 bytes, so 80 bytes left admit a count of at most 10. Checking before the
    // resize keeps a corrupt count from forcing a huge allocation, and dividing avoids the
    // overflow a multiplication could bring.
    if (in.remaining() / 8 < count)
        return false;
    p.points.resize(count);
    for (Point<2, float>& q : p.points) {
        in.read(q.x);
        in.read(q.y);
    }
    return in.ok();
}

void writePolyline(ByteWriter& out, const Polyline<2, float>& p)
{
    out.write(p.tag);
    out.write(p.kind);
    out.write(p.area);
    for (float f : {p.box.x0, p.box.y0, p.box.x1, p.box.y1})
        out.write(f);
    out.write(uint32_t(p.points.size()));
    for (const Point<2, float>& q : p.points) {
        out.write(q.x);
        out.write(q.y);
    }
}

// Readers leave coordinates alone for a factor that is 1 or no usable factor at all.
bool scalesBy(float factor)
{
    // A factor of 0 counts as unusable instead of collapsing the shape, while -1 does scale,
    // because its distance from 1 is 2.
    return !(std::fabs(factor) < 0.001f || std::fabs(double(factor) - 1.0) < 1e-6);
}

} // namespace

void SliceLayers2D::Layer::addPolyline(Polyline<2, float>& p, float factor)
{
    // The minimum follows the stated kind, not the geometry: a loop marked outer with two points
    // goes, a line with two points stays.
    const bool closedKind = p.kind == kPolylineOuter || p.kind == kPolylineInner;
    if (p.points.size() < (closedKind ? 3u : 2u))
        return;
    if (scalesBy(factor)) {
        for (Point<2, float>& q : p.points) {
            q.x *= factor;
            q.y *= factor;
        }
        // Sorting the scaled corners of an empty box would turn its sentinels into a box that
        // looks filled.
        if (!p.box.isEmpty()) {
            // A negative factor mirrors the box: its corners swap.
            const float x[2] = {p.box.x0 * factor, p.box.x1 * factor};
            const float y[2] = {p.box.y0 * factor, p.box.y1 * factor};
            p.box.x0 = std::min(x[0], x[1]);
            p.box.x1 = std::max(x[0], x[1]);
            p.box.y0 = std::min(y[0], y[1]);
            p.box.y1 = std::max(y[0], y[1]);
        }
    }
    polylines.push_back(std::move(p));
    // A moved-from polyline still holds its old tag, kind and area, so a fresh one is assigned
    // before the reader fills it again.
    p = Polyline<2, float>();
}

void SliceLayers2D::Layer::addHatches(std::vector<Primitive<2, 2, float>>& segments, int id, float factor)
{
    if (segments.empty())
        return;
    const bool scaled = scalesBy(factor);
    Polyline<2, float> hatch;
    hatch.kind = kPolylineHatch;
    // Going through unsigned keeps the low 16 bits for negative ids too; id 65537 is stored as 1,
    // and id 40000 as -25536.
    hatch.tag = int16_t(uint16_t(uint32_t(id) & 0xFFFFu));
    hatch.points.reserve(2 * segments.size());
    for (Primitive<2, 2, float>& s : segments) {
        if (scaled) {
            s.x0 *= factor;
            s.y0 *= factor;
            s.x1 *= factor;
            s.y1 *= factor;
        }
        // Segment i ends up at points 2i and 2i + 1, so the points must be read in pairs and not
        // as one connected line.
        hatch.points.emplace_back(s.x0, s.y0);
        hatch.points.emplace_back(s.x1, s.y1);
    }
    polylines.push_back(std::move(hatch));
}

SliceLayers2D::Layer& SliceLayers2D::addLayer(int& counter, float z)
{
    // An id already present keeps its polylines and just gets the new height. The returned
    // reference survives later insertions, as map nodes do not move.
    Layer& layer = layers[++counter];
    layer.z = z;
    return layer;
}

void SliceLayers2D::swap(SliceLayers2D& other) noexcept
{
    layers.swap(other.layers);
    std::swap(thickness, other.thickness);
    std::swap(step, other.step);
    std::swap(flag, other.flag);
}

void SliceLayers2D::updateStep()
{
    // Integer division: 399 layers give step 1, 400 give 2 and 1000 give 5. Has to run again
    // whenever the layer count changes.
    step = std::max(1, int(layers.size()) / kPreviewLayers);
}

float SliceLayers2D::firstZ() const
{
    return layers.empty() ? 0.0f : layers.begin()->second.z;
}

void SliceLayers2D::idRange(int32_t out[2]) const
{
    out[0] = layers.empty() ? 1 : layers.begin()->first;
    out[1] = layers.empty() ? 1 : layers.rbegin()->first;
}

float SliceLayers2D::layerZ(int id) const
{
    // Id 0 is reserved for the stack height, which works because addLayer counts up before it
    // inserts. A single layer gives just the thickness.
    if (id == 0) {
        if (layers.empty())
            return thickness;
        return layers.rbegin()->second.z - layers.begin()->second.z + thickness;
    }
    const auto it = layers.find(id);
    return it == layers.end() ? 0.0f : it->second.z;
}

void SliceLayers2D::box3d(Primitive<3, 2, float>& out)
{
    out.reset();
    // A map has no random access, so the layers are listed by pointer for the workers to index.
    // The map must not lose entries while the list is in use.
    std::vector<Layer*> stack;
    stack.reserve(layers.size());
    for (auto& entry : layers)
        stack.push_back(&entry.second);
    // The polylines' boxes layer by layer on the workers, then gathered in layer order.
    constexpr size_t kLayersPerPiece = 4;
    // An index stands for one layer, so separate ranges write to separate polylines and need no
    // lock.
    gf_runRanges(stack.size(), kLayersPerPiece, [&stack](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            for (Polyline<2, float>& p : stack[i]->polylines)
                p.refreshBox();
        }
    });
    for (const Layer* layer : stack) {
        for (const Polyline<2, float>& p : layer->polylines) {
            if (p.box.isEmpty())
                continue; // its sentinels would spread the box
            out.extend({p.box.x0, p.box.y0, layer->z});
            out.extend({p.box.x1, p.box.y1, layer->z});
        }
    }
}

uint8_t SliceLayers2D::dataKind(const Mesh3D& mesh) const
{
    if (!layers.empty())
        return 2;
    return mesh.isPresent() ? 3 : 0;
}

// Trusts the kind and corrects the points: an inner loop with signed area 4 is reversed and stored
// with area -4. Closed loops of other kinds keep their direction and signed area. The reverse
// case, trusting the points, is classifyByOrientation.
void SliceLayers2D::orientByKind()
{
    for (auto& entry : layers) {
        for (Polyline<2, float>& p : entry.second.polylines) {
            if (p.kind == kPolylineHatch || p.kind == kPolylineUnset || p.kind == kPolylineLine) {
                p.area = 0.0f;
            } else if (p.isClosed()) {
                const double a = p.signedArea();
                if (p.kind == kPolylineOuter) {
                    if (a < 0)
                        std::reverse(p.points.begin(), p.points.end());
                    p.area = float(std::fabs(a));
                } else if (p.kind == kPolylineInner) {
                    if (a > 0)
                        std::reverse(p.points.begin(), p.points.end());
                    p.area = -float(std::fabs(a));
                } else {
                    p.area = float(a);
                }
            }
            p.refreshBox();
        }
        entry.second.polylines.shrink_to_fit();
    }
}

// Trusts the direction of the points and derives the kind: a positive area makes an outer loop,
// and a closed loop of zero area falls to inner. Hatches keep their kind and area.
void SliceLayers2D::classifyByOrientation()
{
    for (auto& entry : layers) {
        for (Polyline<2, float>& p : entry.second.polylines) {
            if (p.kind != kPolylineHatch) {
                bool closed = false;
                const double a = p.signedArea(&closed);
                if (closed) {
                    p.kind = a > 0 ? kPolylineOuter : kPolylineInner;
                    p.area = float(a);
                } else {
                    p.kind = kPolylineLine;
                    p.area = 0.0f;
                }
            }
            p.refreshBox();
        }
        entry.second.polylines.shrink_to_fit();
    }
}

void SliceLayers2D::closeAll()
{
    for (auto& entry : layers) {
        for (Polyline<2, float>& p : entry.second.polylines) {
            if (p.isClosed())
                p.close();
        }
    }
}

// Counts the gaps between neighbouring layers in whole micrometres and takes the most frequent
// one, so a few odd gaps do not shift the result as an average would.
bool SliceLayers2D::detectThickness()
{
    thickness = 0.0f;
    // Done ahead of the early return so that the preview step is right for short stacks too.
    updateStep();
    if (layers.size() < 2)
        return false;
    std::map<int, int> counts;
    float previous = layers.begin()->second.z;
    for (auto it = std::next(layers.begin()); it != layers.end(); ++it) {
        // Micrometres; the small lift keeps a gap of 0.03 from truncating to 29.
        const float gap = (it->second.z - previous + 0.0001f) * 1000.0f;
        // Converting an out-of-range float to int is undefined, hence the clamp to a range int can
        // hold; infinite or NaN gaps are counted under 0. A gap of 0.03 becomes 30.1 and is
        // counted under 30.
        counts[std::isfinite(gap) ? int(std::max(-2e9f, std::min(gap, 2e9f))) : 0] += 1;
        previous = it->second.z;
    }
    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        // The strict comparison lets the smaller gap win a tie, as the map runs in ascending
        // order.
        if (it->second > best->second)
            best = it;
    }
    thickness = float(best->first * 0.001);
    return true;
}

// The solid case multiplies a layer's area by its gap to the layer below, and the first layer's by
// the thickness. Two layers of area 10 at 0.03 and 0.06 with thickness 0.03 give 0.3 + 0.3 = 0.6.
// The shell case scales the surface estimate instead.
double SliceLayers2D::volume(bool shell) const
{
    if (layers.empty())
        return 0.0;
    if (shell)
        return 0.2 * gf_layersAreaAndLength(*this);
    double sum = layerArea(layers.begin()->second) * thickness;
    for (auto prev = layers.begin(), it = std::next(prev); it != layers.end(); prev = it++)
        sum += (double(it->second.z) - prev->second.z) * layerArea(it->second);
    return sum;
}

// Exact, not an upper bound, since toBlob allocates this much and saveBlobFile passes it on as the
// file size. One layer with one polyline of 4 points takes 9 + 12 + 27 + 32 = 80 bytes.
size_t SliceLayers2D::blobSize() const
{
    size_t size = kSliceHeader;
    for (const auto& entry : layers) {
        size += kLayerBytes;
        for (const Polyline<2, float>& p : entry.second.polylines)
            size += kPolylineBytes + 8 * p.points.size();
    }
    return size;
}

bool SliceLayers2D::writeBlobBody(ByteWriter& out) const
{
    out.write(uint32_t(layers.size()));
    for (const auto& entry : layers) {
        out.write(int32_t(entry.first));
        out.write(entry.second.z);
        out.write(uint32_t(entry.second.polylines.size()));
        for (const Polyline<2, float>& p : entry.second.polylines)
            writePolyline(out, p);
    }
    return out.ok();
}

bool SliceLayers2D::toBlob(std::string& out) const
{
    out.assign(blobSize(), '\0');
    ByteWriter writer(&out[0], out.size());
    writer.write(kSliceTag);
    writer.write(thickness);
    // An empty stack still leaves a 9-byte header in out but returns false, so callers must look
    // at the result and not at the string's length.
    return writeBlobBody(writer) && !layers.empty();
}

bool SliceLayers2D::readBlobBody(ByteReader& in)
{
    uint32_t layerCount = 0;
    if (!in.read(layerCount) || in.remaining() / kLayerBytes < layerCount)
        return false;
    // Layers are gathered aside and swapped in after the last one is read, so a failure halfway
    // leaves the member untouched.
    std::map<int, Layer> read;
    for (uint32_t i = 0; i < layerCount; ++i) {
        int32_t id = 0;
        Layer layer;
        uint32_t polylineCount = 0;
        if (!(in.read(id) && in.read(layer.z) && in.read(polylineCount)) ||
            in.remaining() / kPolylineBytes < polylineCount)
            return false;
        layer.polylines.resize(polylineCount);
        for (Polyline<2, float>& p : layer.polylines) {
            if (!readPolyline(in, p))
                return false;
        }
        read[id] = std::move(layer); // a repeated id replaces the earlier layer
    }
    layers.swap(read);
    return true;
}

// Tries the bytes as a mesh first and as a slice stack second. The failed mesh attempt may have
// filled part of the mesh, so it is emptied before the second try.
uint8_t SliceLayers2D::loadBlob(Mesh3D& mesh, const char* data, size_t size)
{
    {
        ByteReader in(data, size);
        // A blob is one record: bytes left over mean it is not what it claims to be.
        if (mesh.fromBlob(in) && in.atEnd())
            return 3;
        mesh.reset();
        mesh.faces.clear();
    }
    layers.clear();
    // The mesh attempt has moved its own reader, so the slice attempt starts again at the first
    // byte.
    ByteReader in(data, size);
    uint8_t tag = 0;
    float readThickness = 0.0f;
    if (in.read(tag) && tag == kSliceTag && in.read(readThickness)) {
        // Thickness changes only together with a complete set of layers; a failed read keeps the
        // old value.
        if (readBlobBody(in) && in.atEnd())
            thickness = readThickness;
        else
            layers.clear();
    }
    updateStep();
    return layers.empty() ? 0 : 2;
}

uint8_t SliceLayers2D::loadBlobFile(Mesh3D& mesh, const std::string& name)
{
    QByteArray bytes;
    if (!gf_loadBlobFile(bytes, name))
        return 0;
    const uint8_t kind = loadBlob(mesh, bytes.constData(), size_t(bytes.size()));
    // A file that does not load would stay: the next save keeps a file of its size.
    if (kind == 0)
        gf_removeFile(gf_bufferFilePath(name));
    return kind;
}

bool SliceLayers2D::saveBlobFile(const std::string& name, bool force) const
{
    if (layers.empty())
        return false;
    // The size is known without building the blob; the bytes are made when the callback runs.
    return gf_saveBlobFile(name, blobSize(), force, [this](const BlobPieceFn& take) {
        std::string bytes;
        toBlob(bytes);
        return take(bytes.data(), bytes.size());
    });
}

} // namespace bvk

using bvk::Point;
using bvk::Polyline;
using bvk::SliceLayers2D;

// One offset for the whole stack leaves the gaps, and with them the thickness, as they were apart
// from rounding.
float gf_shiftLayerHeights(std::map<int, SliceLayers2D::Layer>& layers, float dz)
{
    float last = 0.001f;
    if (std::fabs(dz) < 0.001f)
        return last;
    for (auto& entry : layers) {
        entry.second.z += dz;
        last = entry.second.z;
    }
    return last;
}

// Adds the first and last layers' areas as bottom and top, and outline length times height as
// walls. A 10 mm square in two layers at 0.5 and 1.0 with thickness 0.5 gives 100 + 20 + 100 + 20
// = 240, the surface of a 10 x 10 x 1 box.
double gf_layersAreaAndLength(const SliceLayers2D& stack)
{
    if (stack.layers.empty())
        return 0.0;
    const SliceLayers2D::Layer& first = stack.layers.begin()->second;
    double sum = bvk::layerArea(first) + stack.thickness * bvk::layerLength(first) +
                 bvk::layerArea(stack.layers.rbegin()->second);
    for (auto prev = stack.layers.begin(), it = std::next(prev); it != stack.layers.end(); prev = it++)
        sum += (double(it->second.z) - prev->second.z) * bvk::layerLength(it->second);
    return sum;
}

void gf_extrudeLayers(const SliceLayers2D& stack, std::vector<Point<3, float>>& out, int every)
{
    out.clear();
    if (stack.layers.empty())
        return;
    const float half = stack.thickness * 0.5f;
    // emplace keeps an entry that exists, so the end layers go in first and the loop below cannot
    // replace their shifted heights.
    std::map<int, float> selected;
    selected.emplace(stack.layers.begin()->first, stack.layers.begin()->second.z - half);
    selected.emplace(stack.layers.rbegin()->first, stack.layers.rbegin()->second.z + half);
    if (every >= 1) {
        for (const auto& entry : stack.layers) {
            if (entry.first % every == 0)
                selected.emplace(entry.first, entry.second.z);
        }
    }
    for (const auto& pick : selected) {
        for (const Polyline<2, float>& p : stack.layers.at(pick.first).polylines) {
            if (p.kind == bvk::kPolylineHatch)
                continue;
            for (const Point<2, float>& q : p.points)
                out.emplace_back(q.x, q.y, pick.second);
        }
    }
}

void gf_layersToContours(SliceLayers2D::Layer& layer, const PartScanPath& path)
{
    std::vector<Point<2, float>> piece;
    std::vector<Point<2, float>> hatch;
    // Ends the current piece. With flag 0 a two-point piece joins the shared hatch list; other
    // pieces become polylines of their own, with the kind taken from closure and direction as in
    // classifyByOrientation.
    auto closePiece = [&]() {
        if (path.flag == 0 && piece.size() == 2) {
            hatch.insert(hatch.end(), piece.begin(), piece.end());
        } else {
            Polyline<2, float> p;
            p.tag = path.tag;
            p.points.swap(piece);
            bool closed = false;
            const double a = p.signedArea(&closed);
            if (closed) {
                p.kind = a > 0 ? bvk::kPolylineOuter : bvk::kPolylineInner;
                p.area = float(a);
            } else {
                p.kind = bvk::kPolylineLine;
                p.area = 0.0f;
            }
            p.refreshBox();
            layer.polylines.push_back(std::move(p));
        }
        // Needed for the hatch branch, which copies the points; the other branch has already
        // swapped them out.
        piece.clear();
    };
    for (const PartScanPath::PathPoint& q : path.points) {
        if (q.code != 1 && piece.size() >= 2)
            closePiece();
        // Micrometres to millimetres: 1500 becomes 1.5.
        piece.emplace_back(float(q.x * 0.001), float(q.y * 0.001));
    }
    // No further start code follows the last piece, so it is ended here.
    if (piece.size() >= 2)
        closePiece();
    // The collected two-point pieces form one polyline of point pairs, like the one addHatches
    // builds, placed after the part's other pieces.
    if (!hatch.empty()) {
        Polyline<2, float> p;
        p.kind = bvk::kPolylineHatch;
        p.tag = path.tag;
        p.points.swap(hatch);
        layer.polylines.push_back(std::move(p));
    }
}
