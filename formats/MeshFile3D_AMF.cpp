/*
 * Turns AMF text into a mesh and a mesh back into AMF text. Zipped input is unpacked first, and
 * either way the text ends in parseText, which gathers objects and constellations by id during one
 * scan and merges them into the shared mesh only after the scan has finished. Placement has to
 * wait because an instance names its object by id. Saving runs the other way: formatText fills
 * fileData, and writeBinary then packs that text through a file in the work folder.
 */
#include "formats/MeshFile3D_AMF.h"

#include "formats/FormatRegistry.h"
#include "formats/XmlMeshTags.h"
#include "formats/ZipPackage.h"
#include "foundation/KeyValueConfig.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "foundation/XmlStream.h"
#include "foundation/Zip7z.h"
#include "geometry/Math3D.h"

#include <cmath>
#include <map>

namespace bvk {

namespace {

// End of the element the cursor stands in: just past its end tag, or the end of the scan.
size_t elementLimit(const XmlStream& xml, XmlTextFinder& close)
{
    // A missing end tag gives the end of the scan, so a truncated element is read as far as the
    // text goes. With the tag found at 120 and 9 characters long, the limit is 129.
    const long long at = close.find(xml);
    return at < 0 ? xml.end : size_t(at) + close.text().size();
}

// Nothing is escaped here, so text must hold no markup characters; the callers pass formatted
// numbers only.
void appendTextElement(std::string& out, const char* name, const std::string& text)
{
    out += '<';
    out += name;
    out += '>';
    out += text;
    out += "</";
    out += name;
    out += '>';
}

} // namespace

void AmfInstance::matrix(float m[16]) const
{
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(kIdentity, kIdentity + 16, m);
    const Point<3, float> axes[3] = {{1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}};
    const float degrees[3] = {rx, ry, rz};
    for (int k = 0; k < 3; ++k) {
        // The factor is pi / 180, so 90 degrees becomes about 1.5708. The cut-off below equals
        // roughly 0.057 degrees: 0.05 is skipped, 0.06 is applied.
        const double radians = double(degrees[k]) * 0.01745329252;
        if (std::fabs(radians) < 0.001)
            continue;
        float r[16];
        gf_rotationMatrix4(r, axes[k], radians);
        gf_multMatrix4(m, r);
    }
    gf_translateMatrix(m, Point<3, float>(deltax, deltay, deltaz));
}

MeshFile3D_AMF::MeshFile3D_AMF()
{
    workDir = makeWorkFolder();
}

int MeshFile3D_AMF::formatType() const
{
    return kFormatAmf;
}

bool MeshFile3D_AMF::detectMode()
{
    mode = gf_isZipFile(filePath) ? 2 : 1;
    return true;
}

// An empty result from the unpacking counts as failure, and both its message and its fault are
// passed on. The fault starts as LoadUnreadable, so there is a value to note even if none was set.
bool MeshFile3D_AMF::readBinary()
{
    QString error;
    LoadFault fault = LoadUnreadable;
    const QString text = gf_unpackZipEntry(filePath, workDir, gf_baseName(filePath), error, fault);
    if (text.isEmpty()) {
        reportError(error);
        noteFault(fault);
        return false;
    }
    return readTextOf(text);
}

// Needs fileData already filled by formatText. The text is first written into the work folder, so
// a failure there returns before the packing step is given the target path.
bool MeshFile3D_AMF::writeBinary()
{
    if (workDir.isEmpty()) {
        reportError(QStringLiteral("No work folder (the buffer folder is missing)"));
        return false;
    }
    const QString entry = gf_fileName(filePath);
    if (!gf_writeTextFile(fileData, gf_joinPath(workDir, entry))) {
        reportError(QStringLiteral("Cannot write [%1] in [%2]").arg(entry, workDir));
        return false;
    }
    QString error;
    if (!gf_packZipEntries(filePath, workDir, {entry}, error)) {
        reportError(error);
        return false;
    }
    return true;
}

void MeshFile3D_AMF::parseText()
{
    XmlStream xml(&fileData);
    xml.normalizeQuotes();
    std::map<int32_t, Mesh3D> objects;
    std::map<int32_t, std::map<int32_t, AmfInstance>> constellations;
    // Both pointers refer to entries of the maps above. A std::map keeps its entries in place when
    // others are inserted, so they stay valid as more ids arrive.
    Mesh3D* current = nullptr;
    std::map<int32_t, AmfInstance>* constellation = nullptr;
    float coordinates[3] = {0.f, 0.f, 0.f};
    int32_t corners[3] = {-1, -1, -1};
    XmlTextFinder coordinatesTag("coordinates");
    XmlTextFinder vertexEnd(gf_xmlCloseTag("vertex"));
    XmlTextFinder triangleEnd(gf_xmlCloseTag("triangle"));
    XmlTextFinder instanceEnd(gf_xmlCloseTag("instance"));
    std::string tag;
    std::string text;
    while (gf_readElementName(xml, tag)) {
        if (tag == "amf") {
            // The scale is only set here. checkData applies it to the merged mesh, which scales
            // the instance moves together with the coordinates.
            if (gf_readTagAttribute(xml, "unit", text))
                setUnitScale(text);
        } else if (tag == "object") {
            current = &gf_objectMeshForId(objects, xml, "id");
        } else if (tag == "vertex") {
            // Stays 0 when no object is open or no coordinates are found, so such a vertex refuses
            // the file. The scan limit keeps a vertex that lacks its z from borrowing one from the
            // next vertex.
            int read = 0;
            if (current && coordinatesTag.find(xml) >= 0) {
                XmlScanLimit scope(xml, elementLimit(xml, vertexEnd));
                while (read < 3 && gf_readElementName(xml, tag))
                    read += gf_readAmfCoordinate(coordinates, xml, tag.back()) ? 1 : 0;
            }
            // Returning here skips the merge below, so no object read so far reaches mesh.
            if (read < 3) {
                reportCrashedData(true);
                return;
            }
            current->vertices.push_back(
                Mesh3D::Vertex{Point<3, float>(coordinates[0], coordinates[1], coordinates[2]), {}});
        } else if (tag == "triangle") {
            int read = 0;
            if (current) {
                XmlScanLimit scope(xml, elementLimit(xml, triangleEnd));
                while (read < 3 && gf_readElementName(xml, tag)) {
                    // The last character of the name picks the slot, so the order in the file does
                    // not matter: v3 goes to corners[2] even if it comes first.
                    const char digit = tag.back();
                    if (digit >= '1' && digit <= '3' && xml.readText(text)) {
                        corners[digit - '1'] = gf_leadingInt32(text);
                        ++read;
                    }
                }
            }
            if (read < 3) {
                reportCrashedData(false);
                return;
            }
            Mesh3D::Face face;
            // A negative index wraps to a huge one, -1 to 4294967295, which the range check after
            // the scan then drops.
            for (int k = 0; k < 3; ++k)
                face.corners[k] = uint32_t(corners[k]);
            current->faces.push_back(face);
        } else if (tag == "constellation") {
            constellation = &gf_tableEntryForId(constellations, xml, "id");
        } else if (tag == "instance" && constellation) {
            gf_readAmfInstance(gf_tableEntryForId(*constellation, xml, "objectid"), xml, &instanceEnd);
        }
    }
    // Indices are checked against their own object before any copy is moved or merged.
    for (auto& object : objects)
        removeFacesOutOfRange(object.second);
    // Without constellations the objects are merged unmoved, in ascending id order. With them, an
    // object that no instance names is left out.
    if (constellations.empty()) {
        for (const auto& object : objects) {
            if (!appendChecked(object.second))
                return;
        }
    } else {
        Mesh3D placed;
        for (const auto& c : constellations) {
            for (const auto& instance : c.second) {
                const auto object = objects.find(instance.first);
                // An instance whose object is unknown or has no mesh is passed over without a
                // message.
                if (object == objects.end() || !object->second.isPresent())
                    continue;
                // The matrix is applied to a copy, because another constellation may place the
                // same object again.
                Mesh3D::copyAssign(placed, object->second);
                float m[16];
                instance.second.matrix(m);
                placed.applyMatrix(m);
                if (!appendChecked(placed))
                    return;
            }
        }
    }
    // Runs last so that it also covers positions that became non-finite through an instance's
    // matrix.
    keepFinitePositions();
}

// The stream and the direct appends write to the same fileData, so the order of the calls is the
// order of the text. Coordinates are written as they stand in mesh, without conversion to the
// stated unit.
void MeshFile3D_AMF::formatText()
{
    XmlStream xml(&fileData);
    xml.normalizeQuotes();
    xml.addUtf8Declaration();
    xml.beginElement("amf", {{"unit", "millimeter"}, {"version", "1.0"}}, true);
    xml.beginElement("object", {{"id", "0"}}, true);
    gf_addXmlMetadata(xml, "Name", gf_baseName(filePath).toUtf8().toStdString());
    fileData += "<color><r>0.5</r><g>0.5</g><b>0.5</b><a>1.0</a></color>\n";
    xml.beginPlainElement("mesh", true);
    xml.beginPlainElement("vertices", true);
    // One line per vertex and triangle, appended directly: these are most of the file.
    static const char* const kXyz[3] = {"x", "y", "z"};
    for (const Mesh3D::Vertex& v : mesh.vertices) {
        const float c[3] = {v.position.x, v.position.y, v.position.z};
        fileData += "<vertex><coordinates>";
        for (int k = 0; k < 3; ++k) {
            char text[32];
            // The returned length bounds the string, and the buffer is filled before the
            // constructor reads it.
            appendTextElement(fileData, kXyz[k], std::string(text, gf_formatShortestFloat(text, sizeof(text), c[k])));
        }
        fileData += "</coordinates></vertex>\n";
    }
    // Closes the vertices, so that the volume becomes their sibling inside the mesh element.
    xml.endElement(true);
    xml.beginPlainElement("volume", true);
    static const char* const kV123[3] = {"v1", "v2", "v3"};
    for (const Mesh3D::Face& f : mesh.faces) {
        fileData += "<triangle>";
        // Corners are written counting from 0, just as parseText stores them.
        for (int k = 0; k < 3; ++k)
            appendTextElement(fileData, kV123[k], std::to_string(f.corners[k]));
        fileData += "</triangle>\n";
    }
    // Closes whatever is still open, from the volume outwards, until no element is left.
    while (xml.endElement(true)) {
    }
}

} // namespace bvk

bool gf_readAmfCoordinate(float values[3], XmlStream& stream, char c)
{
    if (c != 'x' && c != 'y' && c != 'z')
        return false;
    std::string text;
    if (!stream.readText(text))
        return false;
    // 'x', 'y' and 'z' map to slots 0, 1 and 2; the other two values are left untouched.
    values[c - 'x'] = gf_toFloat(text.c_str(), 0.f);
    return true;
}

void gf_readAmfInstance(bvk::AmfInstance& instance, XmlStream& stream, XmlTextFinder* instanceEnd)
{
    XmlTextFinder own(gf_xmlCloseTag("instance"));
    // Taken before the scan is narrowed, since the fallback for a missing end tag is the caller's
    // own end.
    const size_t limit = bvk::elementLimit(stream, instanceEnd ? *instanceEnd : own);
    {
        XmlScanLimit scope(stream, limit);
        float* const deltas[3] = {&instance.deltax, &instance.deltay, &instance.deltaz};
        float* const turns[3] = {&instance.rx, &instance.ry, &instance.rz};
        std::string tag;
        while (stream.cursor < limit && gf_readElementName(stream, tag)) {
            // The first letter selects moves or turns and the last one the axis: "deltay" sets
            // deltas[1], "rz" sets turns[2].
            if (tag[0] != 'd' && tag[0] != 'r')
                continue;
            float* const* target = tag[0] == 'd' ? deltas : turns;
            // Loaded with the current values because one element changes a single slot while all
            // three are copied back.
            float values[3] = {*target[0], *target[1], *target[2]};
            if (gf_readAmfCoordinate(values, stream, tag.back())) {
                for (int k = 0; k < 3; ++k)
                    *target[k] = values[k];
            }
        }
    }
    // The narrowed scan has ended by now, so stream.end is the caller's again. The cursor is left
    // on the last character of the end tag, or at the end of the scan if that tag is missing.
    stream.cursor = limit < stream.end ? limit - 1 : stream.end;
}
