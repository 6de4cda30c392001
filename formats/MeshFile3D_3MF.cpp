/*
 * Reads and writes a mesh as a zip package of XML parts. Loading goes from the zip check in
 * detectMode through readText, which unpacks the model part, to parseText, which gathers objects
 * and placements and merges the placed objects into one mesh. Saving runs the other way:
 * formatText builds the model XML in fileData, and writeText must follow it, putting that text and
 * two small fixed parts into the work folder and zipping the three. The entry names tie the parts
 * together, so renaming the model part means changing both its constant and the relationship
 * target.
 */
#include "formats/MeshFile3D_3MF.h"

#include "formats/FormatRegistry.h"
#include "formats/XmlMeshTags.h"
#include "formats/ZipPackage.h"
#include "foundation/DateUnitColor.h"
#include "foundation/KeyValueConfig.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "foundation/Zip7z.h"
#include "params/NumberLists.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <map>

namespace bvk {

namespace {

using Matrix4 = std::array<float, 16>;

// The translation sits in elements 12 to 14 and the constant 1 in element 15. readBuildItems
// relies on this layout when it fills in a placement.
constexpr Matrix4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Each of these serves both as a path below the work folder and as an entry name in the zip, so
// the parts must be written at exactly these places before packing.
const char* const kModelEntry = "3D/3dmodel.model";
const char* const kRelsEntry = "_rels/.rels";
const char* const kTypesEntry = "[Content_Types].xml";
// A relationships part is a few lines; a larger one is not read.
constexpr size_t kMaxRelsBytes = size_t(1) << 20;

void appendFloat(std::string& out, float value)
{
    // The returned length tells append how much to take, so the text needs no terminating zero.
    char text[32];
    out.append(text, gf_formatShortestFloat(text, sizeof(text), value));
}

void addMetadata(XmlStream& xml, const std::string& name, const std::string& value)
{
    // Only the value is escaped here, since the title comes from the file name and may hold an
    // ampersand or an angle bracket. The names passed in are literals.
    xml.beginElement("metadata", {{"name", name}}, false);
    *xml.text += gf_xmlEscape(value);
    xml.endElement(true);
}

// The first three attribute values of the tag; reading stops at the first empty one.
int readThreeValues(XmlStream& xml, std::string values[3])
{
    int n = 0;
    for (const auto& attribute : gf_readTagAttributes(xml)) {
        if (n == 3 || attribute.second.empty())
            break;
        values[n++] = attribute.second;
    }
    // Slots from n on keep what the caller's array held before, possibly values of an earlier tag,
    // so a caller may use only the first n.
    return n;
}

// The items of one "build" element: object id -> placement (the rows of the 4x3 matrix).
void readBuildItems(XmlStream& xml, XmlTextFinder& buildEnd, std::map<int32_t, Matrix4>& items)
{
    const long long close = buildEnd.find(xml);
    // Without a closing tag the items are searched for up to the end of the text.
    const size_t limit = close < 0 ? xml.end : size_t(close);
    {
        XmlScanLimit scope(xml, limit);
        std::string tag;
        while (xml.cursor < limit && gf_readElementName(xml, tag)) {
            if (tag != "item")
                continue;
            std::string value;
            if (!gf_readTagAttribute(xml, "objectid", value))
                continue;
            // An id met for the first time starts with the identity, so an item with a missing or
            // too short transform still leaves a valid placement.
            Matrix4& m = items.emplace(gf_leadingInt32(value), kIdentity).first->second;
            std::vector<float> t;
            if (gf_readTagAttribute(xml, "transform", value) && gf_parseRealList(t, value, ' ') && t.size() >= 12) {
                // The twelve numbers come as four groups of three, and each group fills the first
                // three elements of a group of four: t[3] goes to m[4], and the translation t[9]
                // to t[11] goes to m[12] to m[14]. Elements 3, 7, 11 and 15 are not in the text
                // and keep their identity values.
                m = kIdentity;
                for (int c = 0; c < 4; ++c)
                    for (int r = 0; r < 3; ++r)
                        m[size_t(4 * c + r)] = t[size_t(3 * c + r)];
            }
        }
    }
    // Continues at the closing tag at the earliest and never moves backwards, so the caller's loop
    // does not walk the items again.
    xml.cursor = std::max(xml.cursor, limit);
}

} // namespace

MeshFile3D_3MF::MeshFile3D_3MF()
{
    workDir = makeWorkFolder();
}

int MeshFile3D_3MF::formatType() const
{
    return kFormat3mf;
}

bool MeshFile3D_3MF::detectMode()
{
    // Only the container is checked here; whether it holds a model part comes out in readText.
    if (!gf_isZipFile(filePath)) {
        reportError(QStringLiteral("Not a zip archive [%1]").arg(filePath));
        return false;
    }
    mode = 1;
    return true;
}

bool MeshFile3D_3MF::readText()
{
    QString error;
    // Preset so that a package without a model part also has a fault to note.
    LoadFault fault = LoadUnreadable;
    Zip7z zip;
    QString model;
    if (gf_listZipPackage(zip, filePath, workDir, error, fault)) {
        const size_t index = modelEntry(zip);
        if (index < zip.entries.size())
            model = gf_unpackListedEntry(zip, index, error, fault);
        else
            error = QStringLiteral("The package names no model part [%1]").arg(filePath);
    }
    // An empty path is the common sign of failure for listing, finding and unpacking; error then
    // holds the message of the step that failed.
    if (model.isEmpty()) {
        reportError(error);
        noteFault(fault);
        return false;
    }
    return readTextOf(model);
}

// Returns an index into zip.entries, or the number of entries when there is no model part, so the
// caller must compare before using it.
size_t MeshFile3D_3MF::modelEntry(Zip7z& zip) const
{
    const size_t none = zip.entries.size();
    // Makes a relationship target comparable with the listed names: "/3D/3dmodel.model" loses its
    // leading slash and matches the entry "3D/3dmodel.model", in any letter case.
    auto entryNamed = [&zip, none](QString name) {
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
        for (size_t i = 0; i < zip.entries.size(); ++i) {
            QString listed = zip.entries[i].name;
            listed.replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (listed.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return none;
    };
    // The package relationships name the model part: the target of the 3dmodel relationship,
    // wherever other relationships (pictures) stand in the list.
    const size_t rels = entryNamed(QLatin1String(kRelsEntry));
    if (rels < none) {
        QString error;
        LoadFault fault = LoadUnreadable;
        const QString path = gf_unpackListedEntry(zip, rels, error, fault);
        std::string text;
        if (!path.isEmpty() && gf_readTextFile(text, path, kMaxRelsBytes)) {
            QFile::remove(path);
            XmlStream xml(&text);
            std::string tag;
            while (gf_readElementName(xml, tag)) {
                if (tag != "Relationship")
                    continue;
                // Both values are collected before either is judged, because the attributes may
                // stand in any order.
                std::string type, target;
                for (const auto& attribute : gf_readTagAttributes(xml)) {
                    if (attribute.first == "Type")
                        type = attribute.second;
                    else if (attribute.first == "Target")
                        target = attribute.second;
                }
                const std::string kind = "/3dmodel";
                // Only the end of the type is compared, so the address before it may differ. The
                // size test comes first because the unsigned subtraction would wrap for a type
                // shorter than the 8 characters of kind.
                if (type.size() >= kind.size() && type.compare(type.size() - kind.size(), kind.size(), kind) == 0) {
                    const size_t found = entryNamed(QString::fromStdString(target));
                    // A target that is not in the package is passed over; later relationships and
                    // then the search by name still get their chance.
                    if (found < none)
                        return found;
                }
            }
        }
    }
    // Without relationships: the entry named 3dmodel, a model part before anything else of
    // that name (a picture).
    size_t first = none;
    for (size_t i = 0; i < zip.entries.size(); ++i) {
        const QString name = zip.entries[i].pseudoPath();
        if (gf_baseName(name).compare(QLatin1String("3dmodel"), Qt::CaseInsensitive) != 0)
            continue;
        if (gf_fileSuffix(name).compare(QLatin1String("model"), Qt::CaseInsensitive) == 0)
            return i;
        // none is larger than every index, so the first match stays: with matches at 2 and 5,
        // first becomes 2 and remains 2.
        first = std::min(first, i);
    }
    return first;
}

void MeshFile3D_3MF::parseText()
{
    XmlStream xml(&fileData);
    xml.normalizeQuotes();
    std::map<int32_t, Mesh3D> objects;
    std::map<int32_t, Matrix4> items;
    // Points into the map, whose elements stay in place when others are added.
    Mesh3D* current = nullptr;
    XmlTextFinder buildEnd(gf_xmlCloseTag("build"));
    std::string tag;
    std::string values[3];
    while (gf_readElementName(xml, tag)) {
        if (tag == "model") {
            std::string unit;
            if (gf_readTagAttribute(xml, "unit", unit))
                setUnitScale(unit);
        } else if (tag == "object") {
            current = &gf_objectMeshForId(objects, xml, "id");
        } else if (tag == "vertex" || tag == "triangle") {
            const bool vertex = tag == "vertex";
            if (!current) {
                // Vertices and triangles need an object to belong to; the return comes before
                // anything is merged into the mesh.
                reportCrashedData(vertex);
                return;
            }
            const int n = readThreeValues(xml, values);
            if (vertex) {
                // Coordinates missing from the tag stay 0.
                Point<3, float> p(0.f, 0.f, 0.f);
                float* xyz[3] = {&p.x, &p.y, &p.z};
                for (int k = 0; k < n; ++k)
                    *xyz[k] = gf_toFloat(values[k].c_str(), 0.f);
                current->vertices.push_back(Mesh3D::Vertex{p, {}});
            } else {
                Mesh3D::Face face;
                for (int k = 0; k < n; ++k)
                    face.corners[k] = uint32_t(gf_leadingInt32(values[k]));
                current->faces.push_back(face);
            }
        } else if (tag == "build") {
            readBuildItems(xml, buildEnd, items);
        }
    }
    // Indices are checked against their own object before any object is moved or merged.
    for (auto& object : objects)
        removeFacesOutOfRange(object.second);
    // Placements are applied only now, when every object is complete, so it does not matter where
    // the build element stands. An item naming an unknown object is skipped.
    for (const auto& item : items) {
        const auto object = objects.find(item.first);
        if (object != objects.end())
            object->second.applyMatrix(item.second.data());
    }
    // The map hands the objects over in ascending id, not in file order; those without an item are
    // merged unmoved.
    for (const auto& object : objects) {
        if (!appendChecked(object.second))
            return;
    }
    keepFinitePositions();
}

void MeshFile3D_3MF::formatText()
{
    XmlStream xml(&fileData);
    xml.normalizeQuotes();
    const std::string title = gf_baseName(filePath).toUtf8().toStdString();
    const std::string grey = gf_colorHexText(128, 128, 128).toStdString();
    xml.addUtf8Declaration();
    xml.beginElement("model",
                     {{"unit", "millimeter"},
                      {"xml:lang", "en-US"},
                      {"xmlns", "http://schemas.microsoft.com/3dmanufacturing/core/2015/02"},
                      {"xmlns:m", "http://schemas.microsoft.com/3dmanufacturing/material/2015/02"},
                      {"requiredextensions", ""}},
                     true);
    addMetadata(xml, "Copyright", "Brenvik");
    addMetadata(xml, "Application", "Laminora by Brenvik");
    addMetadata(xml, "LicenseTerms", "All rights reserved");
    addMetadata(xml, "Title", title);
    addMetadata(xml, "Designer", "Brenvik");
    xml.beginPlainElement("resources", true);
    xml.beginElement("basematerials", {{"id", "1"}}, true);
    xml.addEmptyElement("base", {{"name", "BaseMaterial"}, {"displaycolor", grey}});
    xml.endElement(true);
    xml.beginElement("m:colorgroup", {{"id", "3"}}, true);
    xml.addEmptyElement("m:color", {{"color", grey}});
    xml.endElement(true);
    // The ids must agree: pid 3 and pindex 0 pick the first colour of the group above, and the
    // build item refers to this object as 2.
    xml.beginElement("object", {{"id", "2"}, {"name", title}, {"type", "model"}, {"pid", "3"}, {"pindex", "0"}},
                     true);
    xml.beginPlainElement("mesh", true);
    xml.beginPlainElement("vertices", true);
    // One line per vertex and triangle, appended directly: these are most of the file.
    static const char* const kXyz[3] = {"<vertex x=\"", "\" y=\"", "\" z=\""};
    for (const Mesh3D::Vertex& v : mesh.vertices) {
        const float c[3] = {v.position.x, v.position.y, v.position.z};
        for (int k = 0; k < 3; ++k) {
            fileData += kXyz[k];
            appendFloat(fileData, c[k]);
        }
        fileData += "\"></vertex>\n";
    }
    xml.endElement(true);
    xml.beginPlainElement("triangles", true);
    static const char* const kV123[3] = {"<triangle v1=\"", "\" v2=\"", "\" v3=\""};
    for (const Mesh3D::Face& f : mesh.faces) {
        for (int k = 0; k < 3; ++k) {
            fileData += kV123[k];
            fileData += std::to_string(f.corners[k]);
        }
        fileData += "\"></triangle>\n";
    }
    for (int i = 0; i < 4; ++i) // triangles, mesh, object, resources
        xml.endElement(true);
    xml.beginPlainElement("build", true);
    xml.addEmptyElement("item", {{"objectid", "2"}});
    xml.endElement(true);
    xml.endElement(true);
    fileData.pop_back();
}

bool MeshFile3D_3MF::writeText()
{
    if (workDir.isEmpty()) {
        reportError(QStringLiteral("No work folder (the buffer folder is missing)"));
        return false;
    }
    std::string part;
    gf_makeDir(gf_joinPath(workDir, QStringLiteral("3D")));
    gf_makeDir(gf_joinPath(workDir, QStringLiteral("_rels")));
    // A folder that could not be made shows up here or below as a failed write, and after one
    // failure the remaining parts are not written.
    bool written = gf_writeTextFile(fileData, gf_joinPath(workDir, QLatin1String(kModelEntry)));
    gf_write3mfRels(part);
    written = written && gf_writeTextFile(part, gf_joinPath(workDir, QLatin1String(kRelsEntry)));
    gf_write3mfContentTypes(part);
    written = written && gf_writeTextFile(part, gf_joinPath(workDir, QLatin1String(kTypesEntry)));
    if (!written) {
        reportError(QStringLiteral("Cannot write the package parts in [%1]").arg(workDir));
        return false;
    }
    QString error;
    const QStringList entries = {QLatin1String(kModelEntry), QLatin1String(kRelsEntry), QLatin1String(kTypesEntry)};
    if (!gf_packZipEntries(filePath, workDir, entries, error)) {
        reportError(error);
        return false;
    }
    return true;
}

} // namespace bvk

void gf_write3mfContentTypes(std::string& out)
{
    out.clear();
    XmlStream xml(&out);
    xml.normalizeQuotes();
    xml.addUtf8Declaration();
    xml.beginElement("Types", {{"xmlns", "http://schemas.openxmlformats.org/package/2006/content-types"}}, true);
    // The two extensions cover the relationships part and the model part; a part with another
    // extension would need an entry of its own.
    xml.addEmptyElement("Default", {{"Extension", "rels"},
                                    {"ContentType", "application/vnd.openxmlformats-package.relationships+xml"}});
    xml.addEmptyElement("Default", {{"Extension", "model"},
                                    {"ContentType", "application/vnd.ms-package.3dmanufacturing-3dmodel+xml"}});
    xml.endElement(false);
}

void gf_write3mfRels(std::string& out)
{
    out.clear();
    XmlStream xml(&out);
    xml.normalizeQuotes();
    xml.addUtf8Declaration();
    xml.beginElement("Relationships", {{"xmlns", "http://schemas.openxmlformats.org/package/2006/relationships"}},
                     true);
    // The target must name the same entry as kModelEntry, here with a leading slash, and the type
    // must end in "/3dmodel" for modelEntry to find the part again.
    xml.addEmptyElement("Relationship", {{"Target", "/3D/3dmodel.model"},
                                         {"Id", "rel0"},
                                         {"Type", "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"}});
    xml.endElement(false);
}
