/*
 * Stores a cell mesh and a picture as raw bytes beside the settings that describe them. Setting
 * the cell serialises it and takes the sizes and the face count from the same mesh; loading parses
 * the bytes anew on each call. The bytes travel in the third and fourth table columns, outside the
 * key table.
 */
#include "params/HollowParam.h"

#include "foundation/PathHelpers.h"
#include "foundation/SqliteTable.h"
#include "foundation/TextHelpers.h"
#include "geometry/Mesh3D.h"
#include "params/ParamKeys.h"

#include <QPixmap>

#include <climits>
#include <utility>

namespace {

const auto hollowKeys = [](auto& r, auto& v) {
    v.raw("format", r.format);
    v.fieldList("size", r.sizeX, r.sizeY, r.sizeZ);
    v.real("leaf", r.leaf, 1.f, {0.001, 99.99});
    v.integer("faces", r.faces, 100);
};

} // namespace

namespace bvk {

HollowParam::HollowParam() : Parameter(HollowMesh)
{
    readDefaults();
}

LAM_PARAM_SET_KEYS(HollowParam, Parameter, hollowKeys)

void HollowParam::describeTable(SqliteTable& table) const
{
    Parameter::describeTable(table);
    table.addColumn(6, "mesh");
    table.addColumn(6, "image");
}

std::string HollowParam::loadRow(std::vector<std::string>& row)
{
    std::string key = Parameter::loadRow(row);
    // The bytes are moved, not copied, so the caller must not rely on these two row entries
    // afterwards.
    mesh = row.size() > 2 ? std::move(row[2]) : std::string();
    image = row.size() > 3 ? std::move(row[3]) : std::string();
    return key;
}

void HollowParam::saveRow(std::vector<std::string>& row) const
{
    if (row.size() < 4)
        row.resize(4);
    Parameter::saveRow(row);
    row[2] = mesh;
    row[3] = image;
}

bool HollowParam::setImageFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    format = gf_fileSuffix(path).toStdString();
    QByteArray bytes;
    if (!gf_readBinaryFile(bytes, path))
        return false;
    image = bytes.toStdString();
    return true;
}

bool HollowParam::loadImage(QPixmap& pixmap) const
{
    // Straight from the stored bytes: a cache file named after the set would take its path
    // from a name and a suffix that arrive in other people's parameter files, and two sets of
    // one name would share one picture.
    if (image.empty() || image.size() > size_t(INT_MAX))
        return false;
    // The length parameter is a uint, so the size check above keeps this cast exact. Qt detects
    // the picture type from the bytes; format is not consulted.
    return pixmap.loadFromData(reinterpret_cast<const uchar*>(image.data()), uint(image.size()));
}

bool HollowParam::setCellMesh(Mesh3D& cell)
{
    if (!cell.toBlob(mesh))
        return false;
    // The sizes come from the box, so it is brought up to date first. A box from -2.5 to 2.5 in X
    // gives sizeX 5; an empty box gives zero sizes and still succeeds.
    cell.updateBox();
    if (!cell.box.isEmpty()) {
        sizeX = cell.box.x1 - cell.box.x0;
        sizeY = cell.box.y1 - cell.box.y0;
        sizeZ = cell.box.z1 - cell.box.z0;
    } else {
        sizeX = sizeY = sizeZ = 0.f;
    }
    faces = int32_t(cell.faces.size());
    return true;
}

bool HollowParam::loadCellMesh(Mesh3D& out) const
{
    ByteReader reader(mesh.data(), mesh.size());
    // Bytes that parse but yield no mesh also count as failure.
    return out.fromBlob(reader) && out.isPresent();
}

QString HollowParam::cellSizeText(int nx, int ny, int nz) const
{
    // With 2.5 mm cells, 2, 2 and 1 of them read 5.0×5.0×2.5; the decimal sign is a point in every
    // locale.
    const QString x = QString::number(double(float(nx) * sizeX), 'f', 1);
    const QString y = QString::number(double(float(ny) * sizeY), 'f', 1);
    const QString z = QString::number(double(float(nz) * sizeZ), 'f', 1);
    const QChar times(0x00D7);
    return x + times + y + times + z;
}

} // namespace bvk
