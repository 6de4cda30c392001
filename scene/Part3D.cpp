/*
 * Keeps one part's record: its binding to a mesh-store entry, the placement matrix with the box
 * that matches it, the parent and child ids, and the row text that stores them. Binding goes
 * through setMesh, which then fills the box and the cached measures; later moves change matrix and
 * box together. The entry pointer only caches a lookup by mesh id, so after readConfig or swap has
 * replaced the id, meshEntry(true) is needed to bring it in line. Two free functions at the end
 * fold item check states into one.
 */
#include "scene/Part3D.h"

#include "foundation/KeyValueConfig.h"
#include "foundation/PathHelpers.h"
#include "geometry/Math3D.h"
#include "params/NumberLists.h"
#include "params/ParamKeys.h"
#include "scene/MeshesManager.h"
#include "scene/PartsManager.h"

#include <algorithm>
#include <utility>

namespace bvk {

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Values above 127 come out negative: the default digit 255 is written as "-1".
QByteArray signedByteText(uint8_t v)
{
    return QByteArray::number(int(int8_t(v)));
}

} // namespace

void Part3D::reset()
{
    mesh.clear();
    volumeValue = 0;
    areaValue = 0;
    volumeDirty = 1;
    areaDirty = 1;
    // Clearing the id alone frees the part from its parent, because hangsUnderMesh needs both a
    // nonzero root id and a nonzero root dim.
    root.id = 0;
    childs.clear();
    std::copy(kIdentity, kIdentity + 16, trfm);
    box.reset();
    count = 0;
    draw = 0;
    slct = 0;
    hide = 0;
    digit = 255;
    bench = 0;
    tool = 0;
    colorMode = 0;
}

// The mesh id moves but entry stays, so each record may still point at the other's geometry until
// meshEntry(true) looks it up again.
void Part3D::swap(Part3D& other) noexcept
{
    using std::swap;
    swap(id, other.id);
    swap(dim, other.dim);
    swap(tag, other.tag);
    swap(mesh, other.mesh);
    swap(volumeValue, other.volumeValue);
    swap(areaValue, other.areaValue);
    swap(areaDirty, other.areaDirty);
    swap(volumeDirty, other.volumeDirty);
    swap(name, other.name);
    swap(childs, other.childs);
    swap(box, other.box);
    swap(trfm, other.trfm);
    swap(param, other.param);
    swap(root, other.root);
    swap(count, other.count);
    swap(draw, other.draw);
    swap(slct, other.slct);
    swap(hide, other.hide);
    swap(digit, other.digit);
    swap(bench, other.bench);
    swap(tool, other.tool);
    swap(colorMode, other.colorMode);
}

void Part3D::setMesh(MeshData3D* boundEntry, bool resetAll)
{
    if (resetAll) {
        reset();
        entry = nullptr;
        copyNo = 0;
    } else {
        // The values are zeroed as well as marked dirty, since area() and volume() return the
        // stored number as it is while no entry is cached.
        volumeValue = 0;
        areaValue = 0;
        volumeDirty = 1;
        areaDirty = 1;
    }
    // A group leaves before a name, box or measure is derived, so these stay as they were or as
    // reset left them.
    if (!boundEntry) {
        mesh = MeshesManager::kEmptyMeshId;
        entry = MeshesManager::findMesh(mesh);
        dim = DimGroup;
        tag = 0;
        return;
    }
    entry = boundEntry;
    mesh = boundEntry->id;
    if (resetAll) {
        // dim has to be set before setName, which chooses the suffix by it.
        dim = uint8_t(boundEntry->kind());
        tag = boundEntry->meshType;
        setName(boundEntry->name);
    }
    computeBox(box, trfm);
    area();
    volume();
}

void Part3D::setName(const QString& path)
{
    const QString base = gf_baseName(path);
    // The kind decides before the path does: a group from "frame.stl" becomes "frame.asm", while a
    // slice part from plain "frame" becomes "frame.2d".
    const QString suffix = dim == DimGroup ? QStringLiteral("asm") : gf_fileSuffix(path);
    if (!suffix.isEmpty())
        name = base + QLatin1Char('.') + suffix;
    else
        name = base + (dim == DimSlice ? QStringLiteral(".2d") : QStringLiteral(".3d"));
}

MeshData3D* Part3D::meshEntry(bool refresh)
{
    if (refresh || !entry)
        entry = MeshesManager::findMesh(mesh);
    return entry;
}

void Part3D::attachChild(Part3D* child)
{
    if (!child)
        return;
    // The parent header is rewritten even when the child is already listed; only the id list is
    // guarded against duplicates. A former parent's list is not touched, so moving a child also
    // takes a detachChild there.
    child->root = {id, dim, tag};
    if (isTopMesh())
        child->slct = slct;
    if (std::find(childs.begin(), childs.end(), child->id) == childs.end())
        childs.push_back(child->id);
}

// Only the list entry goes; the child's own root header still names this part until someone
// changes it.
bool Part3D::detachChild(uint16_t childId)
{
    const auto it = std::find(childs.begin(), childs.end(), childId);
    if (it == childs.end())
        return false;
    childs.erase(it);
    return true;
}

// With copy 2, "arm.stl" gives "arm_2.stl", and "arm_2.stl" stays as it is.
QString Part3D::displayName(uint16_t copy) const
{
    if (copy == 0)
        return name;
    // A name that already carries this copy's mark keeps it, so renumbering is idempotent.
    const QString stem = gf_ensureSuffix(gf_baseName(name), QLatin1Char('_') + QString::number(copy));
    return stem + QLatin1Char('.') + gf_fileSuffix(name);
}

QString Part3D::fileName(bool withCopy) const
{
    // The two forms differ in more than the number: the copy form keeps the suffix, the other
    // drops it, so "arm.stl" gives "arm".
    return withCopy ? displayName(copyNo) : gf_baseName(name);
}

void Part3D::computeBox(Primitive<3, 2, float>& out, const float m[16]) const
{
    out.reset();
    if (!entry)
        return;
    // Without a placement the vertices are read where they lie, which saves the temporary list of
    // transformed points.
    if (gf_isIdentity4(m)) {
        for (const Mesh3D::Vertex& v : entry->mesh.vertices)
            out.extend(v.position);
        return;
    }
    std::vector<Point<3, float>> points;
    entry->mesh.transformedPositions(points, m);
    for (const Point<3, float>& p : points)
        out.extend(p);
}

// The box is rebuilt from the vertices because turning the old box would not give a tight one. The
// cached measures are not marked dirty, so a matrix that scales needs the caller to set areaDirty
// and volumeDirty.
void Part3D::applyMatrix(const float m[16])
{
    if (dim == DimGroup || gf_isIdentity4(m))
        return;
    gf_multMatrix4(trfm, m);
    computeBox(box, trfm);
}

void Part3D::translate(const Point<3, float>& t)
{
    if (dim == DimGroup)
        return;
    // A shift moves the box exactly, so no vertex has to be visited, and area and volume do not
    // change.
    box.shift(t);
    gf_translateMatrix(trfm, t);
}

double Part3D::volume()
{
    // Without an entry the flag stays set, so the volume is worked out on the first call after an
    // entry is cached. Slice parts are measured from their layers without trfm, mesh parts under
    // it.
    if (entry && volumeDirty) {
        volumeDirty = 0;
        const bool sheet = tag == MeshData3D::TypeSheet;
        volumeValue = dim == DimSlice ? entry->layers.volume(sheet) : entry->mesh.volume(trfm, sheet);
    }
    return volumeValue;
}

double Part3D::area()
{
    if (entry && areaDirty) {
        areaDirty = 0;
        areaValue = dim == DimSlice ? gf_layersAreaAndLength(entry->layers) : entry->mesh.surfaceArea(trfm);
    }
    return areaValue;
}

bool Part3D::isGroupEmpty() const
{
    if (dim == DimGroup)
        return childs.empty();
    // Asks the store instead of the cached entry, so the answer follows the mesh id even when the
    // pointer is out of date.
    return MeshesManager::findMesh(mesh) == nullptr;
}

bool Part3D::hasOpenEdges() const
{
    // Tag 0, the value isRootedSheet tests for, reports no open edges whatever the mesh check
    // counted.
    return dim == DimMesh && tag != 0 && entry && entry->check.openEdges != 0;
}

// Bits combine as "and": 20 (FilterNoGroup and FilterVisible) passes mesh and slice parts that are
// not hidden, 0 passes every part, and 12 passes none, since it rejects both groups and
// non-groups.
bool Part3D::matches(int filter) const
{
    if ((filter & FilterNoParent) && root.id != 0)
        return false;
    if ((filter & FilterTopMesh) && !isTopMesh())
        return false;
    if ((filter & FilterNoGroup) && dim == DimGroup)
        return false;
    if ((filter & FilterGroupOnly) && dim != DimGroup)
        return false;
    if ((filter & FilterVisible) && hide)
        return false;
    if ((filter & FilterSelected) && !slct)
        return false;
    if ((filter & Filter3DOnly) && dim != DimMesh)
        return false;
    // The cached address only: an entry not looked up yet passes.
    if ((filter & FilterProblem) && entry && entry->problemFlags == 0)
        return false;
    return true;
}

bool Part3D::hasTallChild() const
{
    if (!isTopMesh())
        return false;
    for (uint16_t c : childs) {
        const Part3D* child = PartsManager::findPart(c);
        // Listed ids that the part map does not know are skipped, and a child exactly as high as
        // this part does not count.
        if (child && child->box.z1 > box.z1)
            return true;
    }
    return false;
}

void Part3D::writeHeader(const PartHeader& header, KeyValueConfig& cfg, const std::string& prefix, bool withId)
{
    cfg.valueOf(QByteArray::fromStdString(prefix + "dim")) = signedByteText(header.dim);
    cfg.valueOf(QByteArray::fromStdString(prefix + "tag")) = signedByteText(header.tag);
    if (withId)
        cfg.valueOf(QByteArray::fromStdString(prefix + "id")) = QByteArray::number(uint(header.id));
}

void Part3D::readHeader(PartHeader& header, KeyValueConfig& cfg, const std::string& prefix, bool withId)
{
    ParamReader v(cfg, prefix);
    v.integer("dim", header.dim, 0);
    v.integer("tag", header.tag, 0);
    if (withId)
        v.integer("id", header.id, 0);
}

void Part3D::writeConfig(KeyValueConfig& cfg, const std::string& prefix) const
{
    // The part's own id is left out because writeRow stores it as the row's first text. Measures,
    // colour mode, copy number and pick range are not stored either.
    writeHeader({id, dim, tag}, cfg, prefix, false);
    ParamWriter v(cfg, prefix);
    v.raw("mesh", mesh);
    v.text("name", name);
    const std::vector<int> ids(childs.begin(), childs.end());
    v.raw("childs", gf_joinIntList(ids, ','));
    v.fieldList("box", box.x0, box.y0, box.z0, box.x1, box.y1, box.z1);
    v.fixedList("trfm", trfm);
    v.text("param", param);
    writeHeader(root, cfg, prefix + "root_", true);
    v.flag("slct", slct != 0);
    v.flag("hide", hide != 0);
    cfg.valueOf(QByteArray::fromStdString(prefix + "digit")) = signedByteText(digit);
    cfg.valueOf(QByteArray::fromStdString(prefix + "bench")) = signedByteText(bench);
    cfg.valueOf(QByteArray::fromStdString(prefix + "tool")) = signedByteText(tool);
    v.integer("count", count, 0);
    cfg.valueOf(QByteArray::fromStdString(prefix + "draw")) = signedByteText(draw);
}

void Part3D::readConfig(KeyValueConfig& cfg, const std::string& prefix)
{
    // The header starts from the current id, which is not read here; only dim and tag are taken
    // back from it.
    PartHeader own{id, dim, tag};
    readHeader(own, cfg, prefix, false);
    dim = own.dim;
    tag = own.tag;
    ParamReader v(cfg, prefix);
    v.raw("mesh", mesh);
    // Only a well-formed id may reach a store lookup or a cache file path.
    if (!gf_isMeshId(mesh))
        mesh.clear();
    v.text("name", name);
    std::vector<int> ids;
    gf_parseIntList(ids, cfg.valueOf(QByteArray::fromStdString(prefix + "childs")).toStdString(), ',');
    childs.assign(ids.begin(), ids.end());
    v.fieldList("box", box.x0, box.y0, box.z0, box.x1, box.y1, box.z1);
    v.fixedList("trfm", trfm);
    v.text("param", param);
    readHeader(root, cfg, prefix + "root_", true);
    bool on = false;
    v.flag("slct", on);
    slct = on ? 1 : 0;
    v.flag("hide", on);
    hide = on ? 1 : 0;
    v.integer("digit", digit, 255);
    v.integer("bench", bench, 0);
    v.integer("tool", tool, 0);
    v.integer("count", count, 0);
    v.integer("draw", draw, 0);
}

void Part3D::writeRow(std::vector<std::string>& row) const
{
    KeyValueConfig cfg;
    writeConfig(cfg, std::string());
    QByteArray text;
    cfg.format(text);
    row.clear();
    row.push_back(std::to_string(id));
    row.push_back(text.toStdString());
}

int Part3D::readRow(const std::vector<std::string>& row)
{
    // A short row still gives a usable record: no first text means id 0, and no second text means
    // an empty config, so the fields take their defaults.
    id = row.empty() ? 0 : uint16_t(gf_toInt(row[0].c_str(), 0));
    QByteArray text = row.size() > 1 ? QByteArray::fromStdString(row[1]) : QByteArray();
    KeyValueConfig cfg;
    cfg.parse(text);
    readConfig(cfg, std::string());
    return id;
}

} // namespace bvk

// The states match Qt::CheckState: 0 unchecked, 1 partial, 2 checked. The caller clears both flags
// before the first item and can stop at the first true, as the parent is then partial.
bool gf_tallyCheckItem(int state, bool flags[2])
{
    if (state == 0)
        flags[0] = true;
    else if (state == 2)
        flags[1] = true;
    return state == 1;
}

int gf_tallyCheckState(const bool flags[2])
{
    // Items 0 and 2 together set both flags and give 1; with no items at all the result is 0.
    if (flags[0] && flags[1])
        return 1;
    return flags[1] ? 2 : 0;
}
