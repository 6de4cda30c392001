#include "formats/MeshFile3D_STL.h"

#include "formats/FormatRegistry.h"
#include "foundation/MemoryHints.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "foundation/XmlStream.h"
#include "params/NumberLists.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace bvk {

namespace {

constexpr size_t kHeadBytes = 1104;
constexpr size_t kCountAt = 80;
constexpr size_t kFirstFacet = 84;
constexpr size_t kFacetBytes = 50;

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
    const char* facet = fileData.data() + kFirstFacet + 12; // the corners follow the normal
    for (uint32_t i = 0; i < count; ++i, facet += kFacetBytes) {
        Primitive<3, 3, float> t;
        for (int k = 0; k < 3; ++k)
            t.v[k] = {readFloat(facet + 12 * k), readFloat(facet + 12 * k + 4), readFloat(facet + 12 * k + 8)};
        if (!isFinite(t)) {
            noteFault(LoadNonFinite);
            reportCrashedData(false);
            return;
        }
        soup.push_back(t);
        // A known content may be found while the soup is still being gathered.
        if ((i & 0xFFFF) == 0xFFFF && parseDropped())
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
