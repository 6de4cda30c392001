/*
 * Turns the IndexedFaceSet and IndexedTriangleSet elements of an X3D scene into one mesh and
 * writes a mesh back as a single IndexedTriangleSet. parseText takes elements in file order: a
 * face set opens a new MeshLists3D with its indices, and a Coordinate after it supplies the
 * points. Each set that has both becomes a Mesh3D of its own before all are appended to mesh.
 * Other elements, transforms among them, have no effect, so points are taken as written.
 */
#include "formats/MeshFile3D_X3D.h"

#include "formats/FormatRegistry.h"
#include "formats/MeshLists3D.h"
#include "formats/XmlMeshTags.h"
#include "foundation/PathHelpers.h"
#include "params/NumberLists.h"

#include <QString>

#include <list>

namespace bvk {

namespace {

const char* const kX3dDtd = "http://www.web3d.org/specifications/x3d-3.3.dtd";

bool sameName(const std::string& tag, const char* name)
{
    return QString::fromUtf8(tag.c_str()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Points from consecutive triples; one or two numbers left over are ignored.
void readPoints(std::vector<Point<3, float>>& points, const std::string& text)
{
    std::vector<float> values;
    gf_parseRealList(values, text, ' ');
    // Clearing makes a second Coordinate for the same set replace its points. Seven numbers give
    // two points; the loop test adds to i because size() - 2 would wrap on an empty list.
    points.clear();
    points.reserve(values.size() / 3);
    for (size_t i = 0; i + 2 < values.size(); i += 3)
        points.emplace_back(values[i], values[i + 1], values[i + 2]);
}

// coordIndex: -1 ends a polygon. index: consecutive triples.
void readIndexLists(std::vector<std::vector<int>>& lists, const std::string& text, bool polygons)
{
    std::vector<int> values;
    gf_parseIntList(values, text, ' ');
    lists.clear();
    if (polygons) {
        // One list is open from the start, so back() exists. "0 1 2 -1 0 2 3 -1" gives two
        // triangles and an empty list; a last polygon without its -1 is kept.
        lists.emplace_back();
        for (int v : values) {
            if (v == -1)
                lists.emplace_back();
            else
                lists.back().push_back(v);
        }
        return;
    }
    lists.reserve(values.size() / 3);
    for (size_t i = 0; i + 2 < values.size(); i += 3)
        lists.push_back({values[i], values[i + 1], values[i + 2]});
}

} // namespace

int MeshFile3D_X3D::formatType() const
{
    return kFormatX3d;
}

bool MeshFile3D_X3D::detectMode()
{
    if (!gf_readTextFile(fileData, filePath, 1024) || fileData.empty()) {
        reportError(QStringLiteral("Cannot read [%1]").arg(filePath));
        return false;
    }
    XmlStream xml(&fileData);
    xml.normalizeQuotes();
    std::string tag;
    while (gf_readElementName(xml, tag)) {
        // The length test spares the string conversion for other tags.
        if (tag.size() == 3 && sameName(tag, "X3D")) {
            mode = 1;
            return true;
        }
    }
    reportError(QStringLiteral("No X3D element at the start of [%1]").arg(filePath));
    return false;
}

void MeshFile3D_X3D::parseText()
{
    XmlStream xml(&fileData);
    xml.normalizeQuotes();
    std::list<MeshLists3D> sets;
    // Aims at the points of the latest set and is null before the first one, so a Coordinate with
    // no set ahead of it refuses the file.
    std::vector<Point<3, float>>* points = nullptr;
    std::string tag;
    std::string text;
    while (gf_readElementName(xml, tag)) {
        const bool faceSet = sameName(tag, "IndexedFaceSet");
        if (faceSet || sameName(tag, "IndexedTriangleSet")) {
            gf_readTagAttribute(xml, faceSet ? "coordIndex" : "index", text);
            sets.emplace_back();
            readIndexLists(sets.back().faces, text, faceSet);
            points = &sets.back().vertices;
        } else if (sameName(tag, "Coordinate")) {
            if (!points) {
                reportCrashedData(true);
                return;
            }
            gf_readTagAttribute(xml, "point", text);
            readPoints(*points, text);
        }
    }
    std::list<Mesh3D> shapes;
    size_t vertexCount = 0;
    for (const MeshLists3D& set : sets) {
        if (set.vertices.empty() || set.faces.empty())
            continue;
        // Indices outside the set's own points are dropped here, before any shape moves, and
        // counted for the report.
        countFacesOutOfRange(set);
        shapes.emplace_back();
        shapes.back().fromIndexedLists(set.vertices, set.faces);
        vertexCount += shapes.back().vertices.size();
    }
    // Tested on the sum before the shapes are joined, so no shape has reached mesh on this return
    // and joined vertex numbers stay below kNoVertex.
    if (vertexCount >= size_t(Mesh3D::kNoVertex)) {
        reportError(QStringLiteral("Too many vertices for one mesh"));
        noteFault(LoadTooLarge);
        return;
    }
    mesh.appendMeshes(shapes, 5.0f);
    keepFinitePositions();
}

void MeshFile3D_X3D::formatText()
{
    XmlStream xml(&fileData);
    xml.normalizeQuotes();
    xml.addUtf8Declaration();
    xml.addDoctype("X3D", {"ISO//Web3D//DTD X3D 3.3//EN", kX3dDtd});
    xml.beginElement("X3D",
                     {{"profile", "Interchange"},
                      {"version", "3.3"},
                      {"xmlns:xsd", "http://www.w3.org/2001/XMLSchema-instance"},
                      {"xsd:noNamespaceSchemaLocation", kX3dDtd}},
                     true);
    xml.beginPlainElement("Scene", true);
    xml.beginPlainElement("Shape", true);
    // The number texts are built straight into the attribute values: they are most of the file.
    fileData += "<IndexedTriangleSet index=\"";
    TextListWriter writer(fileData, ' ');
    for (const Mesh3D::Face& f : mesh.faces)
        for (uint32_t corner : f.corners)
            writer.addUInt(corner);
    fileData += "\">\n";
    // The tag was appended by hand, so its name has to be put on the stack for the closing loop
    // below to end it too. Coordinate is closed by hand and stays off the stack.
    xml.elements.push_back("IndexedTriangleSet");
    fileData += "<Coordinate point=\"";
    for (const Mesh3D::Vertex& v : mesh.vertices) {
        writer.addExactReal(v.position.x);
        writer.addExactReal(v.position.y);
        writer.addExactReal(v.position.z);
    }
    fileData += "\"></Coordinate>\n";
    while (xml.endElement(true)) {
    }
}

} // namespace bvk
