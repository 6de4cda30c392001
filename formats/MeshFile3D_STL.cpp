#include "formats/MeshFile3D_STL.h"

#include "formats/FormatRegistry.h"
#include "foundation/MemoryHints.h"
#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "foundation/XmlStream.h"
#include "params/NumberLists.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace bvk {

namespace {

constexpr size_t kHeadBytes = 1104;
constexpr size_t kCountAt = 80;
constexpr size_t kFirstFacet = 84;
constexpr size_t kFacetBytes = 50;
// Below this many facets a thread of its own costs more than it gains.
constexpr uint32_t kFacetsPerThread = 1u << 18;

bool isFinite(const Primitive<3, 3, float>& t)
{
    for (const Point<3, float>& p : t.v) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
    }
    return true;
}

float readFloat(const char* at)
{
    float v;
    gf_detail::copyLittleEndian<float>(&v, at);
    return v;
}

// body(from, to) over [0, count) in pieces of at least least items, one a thread, as many
// threads as the core setting allows; the calling thread takes the first piece.
template <class Body>
void splitRange(uint32_t count, uint32_t least, const Body& body)
{
    const uint32_t threads = std::max<uint32_t>(1, std::min<uint32_t>(SynchMP::instance()->threadCount, count / least));
    const uint32_t step = count / threads + 1;
    std::vector<std::thread> pool;
    for (uint32_t t = 1; t < threads; ++t) {
        const uint32_t from = t * step, to = std::min(count, from + step);
        try {
            pool.emplace_back([&body, from, to] { body(from, to); });
        } catch (const std::system_error&) {
            body(from, to); // no thread to be had: this one does it
        }
    }
    body(0, std::min(count, step));
    for (std::thread& thread : pool)
        thread.join();
}

void putFloats(char* at, const Point<3, float>& p)
{
    for (float v : {p.x, p.y, p.z}) {
        gf_detail::copyLittleEndian<float>(at, &v);
        at += 4;
    }
}

} // namespace

MeshFile3D_STL::MeshFile3D_STL()
{
    parseKeepsData = true;
}

int MeshFile3D_STL::formatType() const
{
    return kFormatStl;
}

const std::string& MeshFile3D_STL::headerText()
{
    static const std::string header = [] {
        std::string h = "solid Stereolithography model created from Brenvik";
        h.resize(79, ' ');
        h += '\n';
        return h;
    }();
    return header;
}

bool MeshFile3D_STL::detectMode()
{
    if (!gf_readTextFile(fileData, filePath, kHeadBytes))
        return false;
    // "solid" decides nothing: binary headers start with it too, this class's own included.
    mode = fileData.size() >= 10 && fileData.find("outer loop") != std::string::npos ? 1 : 2;
    return true;
}

void MeshFile3D_STL::parseText()
{
    const size_t end = textLength();
    XmlStream stream(&fileData);
    stream.end = end;
    TriangleSoup soup;
    std::string stretch;
    std::vector<float> values;
    // fileData stays as read (the digest may still be reading it): the line feeds of each
    // stretch become blanks in its copy.
    while (stream.readBetween(stretch, end, "outer loop", "endloop")) {
        std::replace(stretch.begin(), stretch.end(), '\n', ' ');
        gf_parseRealList(values, stretch, ' ');
        Primitive<3, 3, float> t;
        if (values.size() >= 12) {
            // Positions 0, 4 and 8 hold the "vertex" words.
            for (int k = 0; k < 3; ++k)
                t.v[k] = {values[size_t(4 * k + 1)], values[size_t(4 * k + 2)], values[size_t(4 * k + 3)]};
        }
        if (values.size() < 12 || !isFinite(t)) {
            if (values.size() >= 12)
                noteFault(LoadNonFinite);
            reportCrashedData(false);
            return;
        }
        soup.push_back(t);
        if (parseDropped())
            return;
    }
    if (!parseDropped())
        mesh.fromTriangleSoup(soup);
}

void MeshFile3D_STL::parseBinary()
{
    const size_t size = fileData.size();
    uint32_t count = 0;
    if (size >= kFirstFacet)
        gf_detail::copyLittleEndian<uint32_t>(&count, fileData.data() + kCountAt);
    // 64-bit sizes: a lying count cannot wrap past the check.
    if (size < kFirstFacet || uint64_t(size) < kFirstFacet + kFacetBytes * uint64_t(count)) {
        reportCrashedData(false);
        return;
    }
    TriangleSoup soup;
    gf_reserveLarge(soup, count);
    soup.resize(count);
    // Facets are independent: large files are gathered by several threads, each its own range.
    const char* first = fileData.data() + kFirstFacet + 12; // the corners follow the normal
    std::atomic<bool> bad{false};
    auto gather = [&](uint32_t from, uint32_t to) {
        const char* facet = first + size_t(from) * kFacetBytes;
        for (uint32_t i = from; i < to; ++i, facet += kFacetBytes) {
            Primitive<3, 3, float>& t = soup[i];
            for (int k = 0; k < 3; ++k)
                t.v[k] = {readFloat(facet + 12 * k), readFloat(facet + 12 * k + 4), readFloat(facet + 12 * k + 8)};
            if (!isFinite(t)) {
                bad.store(true, std::memory_order_relaxed);
                return;
            }
            // A known content may be found while the soup is still being gathered.
            if ((i & 0xFFFF) == 0xFFFF && (parseDropped() || bad.load(std::memory_order_relaxed)))
                return;
        }
    };
    splitRange(count, kFacetsPerThread, gather);
    if (bad.load()) {
        noteFault(LoadNonFinite);
        reportCrashedData(false);
        return;
    }
    if (!parseDropped())
        mesh.fromTriangleSoup(soup);
}

void MeshFile3D_STL::formatText()
{
    fileData = headerText();
    fileData.reserve(fileData.size() + mesh.faces.size() * 200);
    TextListWriter writer(fileData, ' ');
    for (const Mesh3D::Face& f : mesh.faces) {
        fileData += "facet normal ";
        writer.addReal(f.normal.x);
        writer.addReal(f.normal.y);
        writer.addReal(f.normal.z);
        writer.endLine();
        fileData += "outer loop\n";
        for (uint32_t corner : f.corners) {
            const Point<3, float>& p = mesh.vertices[corner].position;
            fileData += "vertex ";
            writer.addReal(p.x);
            writer.addReal(p.y);
            writer.addReal(p.z);
            writer.endLine();
        }
        fileData += "endloop\nendfacet\n";
    }
}

void MeshFile3D_STL::formatBinary()
{
    const size_t count = mesh.faces.size();
    fileData = headerText();
    gf_reserveLarge(fileData, kFirstFacet + kFacetBytes * count);
    fileData.resize(kFirstFacet + kFacetBytes * count, '\0');
    const uint32_t stored = uint32_t(count);
    gf_detail::copyLittleEndian<uint32_t>(&fileData[kCountAt], &stored);
    char* facet = &fileData[kFirstFacet];
    for (const Mesh3D::Face& f : mesh.faces) {
        putFloats(facet, f.normal);
        for (int k = 0; k < 3; ++k)
            putFloats(facet + 12 + 12 * k, mesh.vertices[f.corners[k]].position);
        facet += kFacetBytes;
    }
}

} // namespace bvk
