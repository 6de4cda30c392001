#include "formats/FormatRegistry.h"

#include "foundation/PathHelpers.h"
#include "params/NumberLists.h"

#include <algorithm>

namespace {

struct FormatEntry {
    const char* suffix;
    const char* name;
};

const FormatEntry kFormats[kFormatNone] = {
    {"stl", "STereo-Lithography"},
    {"obj", "OBJect"},
    {"amf", "Additive Manufacturing File"},
    {"3mf", "3d Manufacturing Format"},
    {"off", "Object File Format"},
    {"ply", "PoLYgon"},
    {"x3d", "Xml 3D"},
    {"3ds", "3D Studio"},
    {"vtk", "Visualization ToolKit"},
    {"slc", "SLiCe"},
    {"cli", "Common Layer Interface"},
    {"svg", "Scalable Vector Graphics"},
    {"jpg", "Grayscale Images"},
    {"goo", "GOO for DLP"},
};

// Formats up to CLI can be read.
constexpr int kLastReadable = kFormatCli;

bool isKnown(int id)
{
    return id >= 0 && id < kFormatNone;
}

} // namespace

FileFormatType gf_formatTypeOfPath(const QString& path)
{
    const QString suffix = gf_fileSuffix(path);
    for (int id = 0; id < kFormatNone; ++id) {
        if (suffix == QLatin1String(kFormats[id].suffix))
            return FileFormatType(id);
    }
    return kFormatNone;
}

QString gf_formatSuffix(int id)
{
    return isKnown(id) ? QString::fromLatin1(kFormats[id].suffix) : QString();
}

QString gf_formatDisplayName(int id)
{
    return isKnown(id) ? QString::fromLatin1(kFormats[id].name) : QString();
}

QString gf_formatFilterText(int id)
{
    return gf_fileFilter(gf_formatDisplayName(id), gf_formatSuffix(id));
}

QStringList gf_openFileFilter(bool compact)
{
    QString all = QStringLiteral("2D/3D Files (");
    for (int id = 0; id <= kLastReadable; ++id)
        all += QStringLiteral("*.%1 ").arg(gf_formatSuffix(id));
    all.chop(1);
    all += QLatin1Char(')');
    QStringList out{all};
    if (!compact) {
        for (int id = 0; id <= kLastReadable; ++id)
            out.append(gf_formatFilterText(id));
    }
    return out;
}

bool gf_isWritableFormat(int id)
{
    return id != kFormat3ds && id != kFormatNone;
}

QStringList gf_meshWriteFormatNames()
{
    QStringList out;
    for (int id = 0; id <= kFormatVtk; ++id) {
        if (gf_isWritableFormat(id))
            out.append(gf_formatFilterText(id));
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

void gf_appendDecimal(TextListWriter& writer, uint64_t value)
{
    writer.target() += std::to_string(value);
    writer.target() += writer.separator();
}

void gf_imageOptionText(std::string& out, uint32_t fill, uint32_t background, int width, int height, float dpi,
                        float pixelsPerMm, int supersampling, uint8_t kind, uint8_t greyLevels)
{
    out.clear();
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
        scale = fitted ? std::min(scale, sy) : sy;
        fitted = true;
    }
    return fitted ? scale : 1.0f;
}
