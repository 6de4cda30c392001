/*
 * Answers every question about a file format from one constant table, kFormats, which is read by
 * id through entryOf or walked in id order to find a suffix or build a dialog filter. Each row
 * stores instances of the templates loadWith and saveWith as plain function pointers, so callers
 * work with a MeshFileData record and an id and never see a format class. A load swaps the parsed
 * data into the record, and a save swaps the record's data out of it. The remaining functions
 * build export option texts and the scale that fits a box into a picture.
 */
#include "formats/FormatRegistry.h"

#include "formats/MeshFile3D_3DS.h"
#include "formats/MeshFile3D_3MF.h"
#include "formats/MeshFile3D_AMF.h"
#include "formats/MeshFile3D_OBJ.h"
#include "formats/MeshFile3D_OFF.h"
#include "formats/MeshFile3D_PLY.h"
#include "formats/MeshFile3D_STL.h"
#include "formats/MeshFile3D_VTK.h"
#include "formats/MeshFile3D_X3D.h"
#include "formats/MeshFileData.h"
#include "formats/PolyFile2D_CLI.h"
#include "formats/PolyFile2D_GOO.h"
#include "formats/PolyFile2D_JPG.h"
#include "formats/PolyFile2D_SLC.h"
#include "formats/PolyFile2D_SVG.h"
#include "foundation/PathHelpers.h"
#include "params/NumberLists.h"

#include <algorithm>

namespace {

// What a format object reads or writes: the mesh of a mesh format, the layers of a slice
// format, which also takes the export options before its layers.
void takeData(MeshFileData& record, bvk::MeshFile3D_Interface& file)
{
    // What the record held before goes into the format object and is destroyed with it when
    // loadWith returns.
    record.mesh.swap(file.mesh);
}

void takeData(MeshFileData& record, bvk::PolyFile2D_Interface& file)
{
    record.layers.swap(file.layers);
}

void giveData(MeshFileData& record, bvk::MeshFile3D_Interface& file)
{
    // The record is left with whatever the fresh format object held, so a caller that needs the
    // mesh after the save must keep its own copy.
    file.mesh.swap(record.mesh);
}

void giveData(MeshFileData& record, bvk::PolyFile2D_Interface& file)
{
    file.setOptions(record.options);
    file.layers.swap(record.layers);
}

// One load; the object lives only inside this call. A slice format starts with the hatch
// flag cleared, so slice files bring outlines and open polylines only.
template <class Format>
void loadWith(MeshFileData& record, const QString& path)
{
    Format file;
    if (file.loadFile(path))
        takeData(record, file);
    // Copied whatever loadFile returned: it also gives false for content already in the mesh
    // cache, and then the digest, which is the cache key, is the useful result.
    record.digest = file.digest;
    record.fault = file.loadFault;
    record.facesLeftOut = file.facesLeftOut;
    record.leftOutReason = file.leftOutReason;
}

template <class Format>
bool saveWith(MeshFileData& record, const QString& path, int mode)
{
    Format file;
    giveData(record, file);
    // Set before the save runs, so the record has this path even when saveFile fails; formats that
    // don't override workFolder give an empty one.
    record.workFolder = file.workFolder();
    return file.saveFile(path, mode);
}

// A null read or write is the only mark of a missing direction. Readable and writable are derived
// from the pointers, so they don't belong in kind.
struct FormatEntry {
    FileFormatType id;
    const char* suffix;
    const char* name;
    unsigned kind;     // kMeshFormat or kSliceFormat, with kWholeStack where it applies
    int encodings;     // FormatEncoding flags the writer offers
    FormatReader read; // null: not read
    FormatWriter write; // null: not written
};

constexpr unsigned kSliceWhole = kSliceFormat | kWholeStack;

// The one table of formats, in id order.
const FormatEntry kFormats[kFormatCount] = {
    {kFormatStl, "stl", "STereo-Lithography", kMeshFormat, kEncodeBinary | kEncodeText,
     loadWith<bvk::MeshFile3D_STL>, saveWith<bvk::MeshFile3D_STL>},
    {kFormatObj, "obj", "OBJect", kMeshFormat, kEncodeText, loadWith<bvk::MeshFile3D_OBJ>,
     saveWith<bvk::MeshFile3D_OBJ>},
    {kFormatAmf, "amf", "Additive Manufacturing File", kMeshFormat, kEncodeBinaryZip | kEncodeText,
     loadWith<bvk::MeshFile3D_AMF>, saveWith<bvk::MeshFile3D_AMF>},
    {kFormat3mf, "3mf", "3d Manufacturing Format", kMeshFormat, kEncodeTextZip, loadWith<bvk::MeshFile3D_3MF>,
     saveWith<bvk::MeshFile3D_3MF>},
    {kFormatOff, "off", "Object File Format", kMeshFormat, kEncodeText, loadWith<bvk::MeshFile3D_OFF>,
     saveWith<bvk::MeshFile3D_OFF>},
    {kFormatPly, "ply", "PoLYgon", kMeshFormat, kEncodeBinary | kEncodeText, loadWith<bvk::MeshFile3D_PLY>,
     saveWith<bvk::MeshFile3D_PLY>},
    {kFormatX3d, "x3d", "Xml 3D", kMeshFormat, kEncodeText, loadWith<bvk::MeshFile3D_X3D>,
     saveWith<bvk::MeshFile3D_X3D>},
    // Read only: a save leaves the record its mesh.
    {kFormat3ds, "3ds", "3D Studio", kMeshFormat, 0, loadWith<bvk::MeshFile3D_3DS>, nullptr},
    {kFormatVtk, "vtk", "Visualization ToolKit", kMeshFormat, kEncodeBinary | kEncodeText,
     loadWith<bvk::MeshFile3D_VTK>, saveWith<bvk::MeshFile3D_VTK>},
    {kFormatSlc, "slc", "SLiCe", kSliceFormat, kEncodeBinary, loadWith<bvk::PolyFile2D_SLC>,
     saveWith<bvk::PolyFile2D_SLC>},
    {kFormatCli, "cli", "Common Layer Interface", kSliceFormat, kEncodeBinary | kEncodeBinary16 | kEncodeText,
     loadWith<bvk::PolyFile2D_CLI>, saveWith<bvk::PolyFile2D_CLI>},
    {kFormatSvg, "svg", "Scalable Vector Graphics", kSliceWhole, kEncodeTextZip, nullptr,
     saveWith<bvk::PolyFile2D_SVG>},
    {kFormatJpg, "jpg", "Grayscale Images", kSliceWhole, kEncodeBinaryZip, nullptr, saveWith<bvk::PolyFile2D_JPG>},
    {kFormatGoo, "goo", "GOO for DLP", kSliceWhole, kEncodeBinary, nullptr, saveWith<bvk::PolyFile2D_GOO>},
};

// Indexes by position, so the row at index i must carry id i. A surplus row fails to compile, but
// a forgotten one compiles and leaves a last entry of zeros and null pointers.
const FormatEntry* entryOf(int id)
{
    return id >= 0 && id < kFormatCount ? &kFormats[id] : nullptr;
}

} // namespace

bool gf_formatHas(int id, unsigned trait)
{
    const FormatEntry* e = entryOf(id);
    if (!e)
        return false;
    // Every bit asked for must be present. 3DS has 1 | 4 = 5, so asking for a writable mesh
    // format, 1 | 8 = 9, leaves 5 & 9 = 1 and gives false.
    const unsigned traits = e->kind | (e->read ? kReadable : 0u) | (e->write ? kWritable : 0u);
    return (traits & trait) == trait;
}

FormatReader gf_formatReader(int id)
{
    const FormatEntry* e = entryOf(id);
    return e ? e->read : nullptr;
}

FormatWriter gf_formatWriter(int id)
{
    const FormatEntry* e = entryOf(id);
    return e ? e->write : nullptr;
}

std::vector<int> gf_formatEncodings(int id)
{
    std::vector<int> out;
    const FormatEntry* e = entryOf(id);
    // Walks the single-bit flags 1, 2, 4, 8, 16, which gives the ascending order; an unknown id
    // ends the loop at once. CLI holds 1 | 2 | 8 = 11 and yields 1, 2, 8.
    for (int flag = kEncodeBinary; e && flag <= kEncodeTextZip; flag <<= 1) {
        if (e->encodings & flag)
            out.push_back(flag);
    }
    return out;
}

FileFormatType gf_formatTypeOfPath(const QString& path)
{
    const QString suffix = gf_fileSuffix(path);
    for (const FormatEntry& e : kFormats) {
        // The comparison is exact and the table's suffixes are lower case, so accepting any letter
        // case rests on gf_fileSuffix. Write-only formats such as SVG match too, so a result here
        // doesn't mean the file can be read.
        if (suffix == QLatin1String(e.suffix))
            return e.id;
    }
    return kFormatNone;
}

QString gf_formatSuffix(int id)
{
    const FormatEntry* e = entryOf(id);
    return e ? QString::fromLatin1(e->suffix) : QString();
}

QString gf_formatDisplayName(int id)
{
    const FormatEntry* e = entryOf(id);
    return e ? QString::fromLatin1(e->name) : QString();
}

QString gf_formatFilterText(int id)
{
    return gf_fileFilter(gf_formatDisplayName(id), gf_formatSuffix(id));
}

QStringList gf_openFileFilter(bool compact)
{
    QString all = QStringLiteral("2D/3D Files (");
    for (const FormatEntry& e : kFormats) {
        if (e.read)
            all += QStringLiteral("*.%1 ").arg(QLatin1String(e.suffix));
    }
    // Drops the space after the last pattern; with no readable row it would cut the opening
    // parenthesis instead.
    all.chop(1);
    all += QLatin1Char(')');
    QStringList out{all};
    if (!compact) {
        for (const FormatEntry& e : kFormats) {
            if (e.read)
                out.append(gf_formatFilterText(e.id));
        }
    }
    return out;
}

bool gf_isWritableFormat(int id)
{
    const FormatEntry* e = entryOf(id);
    // Differs from gf_formatHas with kWritable for ids outside the table: -1 gives true here and
    // false there.
    return e ? e->write != nullptr : id != kFormatNone;
}


QStringList gf_meshWriteFormatNames()
{
    QStringList out;
    for (const FormatEntry& e : kFormats) {
        if ((e.kind & kMeshFormat) != 0 && e.write)
            out.append(gf_formatFilterText(e.id));
    }
    return out;
}

QString gf_sliceImageSuffix(int kind)
{
    switch (kind) {
    case 0:
        return QStringLiteral("bin");
    case 1:
        return QStringLiteral("jpg");
    case 2:
        return QStringLiteral("bmp");
    default:
        return QString();
    }
}

void gf_cliOptionText(std::string& out, float scale, float originX, float originY)
{
    // The text carries values without names, so the order of the calls below is its layout;
    // reordering them changes what each position means.
    out.clear();
    TextListWriter writer(out, ',');
    writer.addReal(scale);
    writer.addReal(originX);
    writer.addReal(originY);
}

void gf_svgOptionText(std::string& out, int offsetX, int offsetY, float scale)
{
    out.clear();
    TextListWriter writer(out, ',');
    writer.addInt(offsetX);
    writer.addInt(offsetY);
    writer.addReal(scale);
}

void gf_imageOptionText(std::string& out, uint32_t fill, uint32_t background, int width, int height, float dpi,
                        float pixelsPerMm, int supersampling, uint8_t kind, uint8_t greyLevels)
{
    out.clear();
    // The colours are written as unsigned numbers: 4278190080 keeps its value, where a 32-bit
    // signed int would turn negative.
    for (uint32_t colour : {fill, background}) {
        out += std::to_string(colour);
        out += ',';
    }
    TextListWriter writer(out, ',');
    writer.addInt(width);
    writer.addInt(height);
    writer.addReal(dpi);
    writer.addReal(pixelsPerMm);
    writer.addInt(supersampling);
    writer.addInt(kind);
    writer.addInt(greyLevels);
}

// The smaller of the two axis scales wins, so the whole extent fits. A 100 x 50 box in 1920 x 1080
// gives 19.2 and 21.6; 19.2 is returned and the box covers 1920 x 960 pixels.
float gf_fitImageScale(int width, int height, const bvk::Primitive<3, 2, float>& box)
{
    if (box.isEmpty())
        return 1.0f;
    // A flat box (one point, one line) fits along the axis that has an extent; a zero extent
    // would make the scale infinite.
    const float dx = box.x1 - box.x0;
    const float dy = box.y1 - box.y0;
    float scale = 0.0f;
    bool fitted = false;
    if (dx > 0.0f) {
        scale = float(width) / dx;
        fitted = true;
    }
    if (dy > 0.0f) {
        const float sy = float(height) / dy;
        // Without an x extent, scale is still 0 and would win the minimum, so the y scale is taken
        // alone.
        scale = fitted ? std::min(scale, sy) : sy;
        fitted = true;
    }
    return fitted ? scale : 1.0f;
}
