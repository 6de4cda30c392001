#include "formats/PolyFile2D_SLC.h"

#include "formats/FormatRegistry.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "foundation/TsanHints.h"
#include "params/NumberLists.h"

#include <QByteArrayList>
#include <QMutex>

#include <cmath>


namespace bvk {

namespace {

constexpr size_t kDetectBytes = 2048;
constexpr char kHeaderEnd[] = "\r\n\x1a";
constexpr size_t kHeaderEndLength = 3;
constexpr size_t kReservedBytes = 256;
constexpr size_t kTableEntryBytes = 16;
constexpr uint32_t kTermination = 0xFFFFFFFFu;

QMutex& packageMutex()
{
    static QMutex mutex;
    return mutex;
}

std::string& packageName()
{
    static std::string name = "MATERIALISE C-TOOLS 2.xx";
    return name;
}

const char* typeText(int32_t type)
{
    switch (type) {
    case 1:
        return "SUPPORT";
    case 2:
        return "WEB";
    default:
        return "PART";
    }
}

bool isBoundary(const Polyline<2, float>& p)
{
    const bool closedKind = p.kind == kPolylineOuter || p.kind == kPolylineInner;
    return p.kind != kPolylineHatch && p.points.size() >= (closedKind ? 3u : 2u);
}

// An open polyline goes into the file as a thin closed boundary, out along its points and back
// (a hatch segment a, b as a, b, a): SLC readers take closed boundaries only. A line that
// already comes back to its start is closed as it is.
bool isOpenLine(const Polyline<2, float>& p)
{
    const bool closedKind = p.kind == kPolylineOuter || p.kind == kPolylineInner;
    if (closedKind || p.kind == kPolylineHatch)
        return false;
    return !(p.points.size() >= 4 && p.points.front().x == p.points.back().x && p.points.front().y == p.points.back().y);
}

// Points of a polyline's boundary.
size_t boundaryPoints(const Polyline<2, float>& p)
{
    return isOpenLine(p) ? 2 * p.points.size() - 1 : p.points.size();
}

// The points of count, then back to the first.
void writeThereAndBack(ByteWriter& out, const Point<2, float>* points, size_t count)
{
    for (size_t k = 0; k < 2 * count - 1; ++k) {
        const Point<2, float>& p = points[k < count ? k : 2 * count - 2 - k];
        out.write<float>(p.x);
        out.write<float>(p.y);
    }
}

// A boundary read that runs out and back along the same points is an open line written so.
void unfoldThereAndBack(std::vector<Point<2, float>>& points)
{
    const size_t n = points.size();
    if (n < 3 || n % 2 == 0)
        return;
    for (size_t k = 0; k < n / 2; ++k)
        if (points[k].x != points[n - 1 - k].x || points[k].y != points[n - 1 - k].y)
            return;
    points.resize(n / 2 + 1);
}

// Boundaries a polyline writes: one, or one per hatch segment.
size_t boundaryCount(const Polyline<2, float>& p, bool hatches)
{
    if (p.kind == kPolylineHatch)
        return hatches ? p.points.size() / 2 : 0;
    return isBoundary(p) ? 1 : 0;
}

} // namespace

PolyFile2D_SLC::PolyFile2D_SLC()
{
    parseKeepsData = true;
}

int PolyFile2D_SLC::formatType() const
{
    return kFormatSlc;
}

std::string PolyFile2D_SLC::slcPackageName()
{
    MutexGuard lock(packageMutex());
    return packageName();
}

void PolyFile2D_SLC::setSlcPackageName(const std::string& name)
{
    MutexGuard lock(packageMutex());
    packageName() = name;
}

void PolyFile2D_SLC::checkData()
{
    layers.classifyByOrientation();
    PolyFile2D_Interface::checkData();
}

bool PolyFile2D_SLC::detectMode()
{
    if (!gf_readBinaryFile(fileData, filePath, kDetectBytes))
        return false;
    if (fileData.find(kHeaderEnd, 0, kHeaderEndLength) == std::string::npos)
        return false;
    mode = 2;
    return true;
}

void PolyFile2D_SLC::setOptions(const std::string& options)
{
    QByteArrayList pieces;
    gf_splitText(pieces, QByteArray::fromStdString(options), ',');
    if (pieces.isEmpty())
        return;
    qint64 type = 0;
    slcType = gf_parseInt64(pieces[0], type) ? int32_t(type) : 0;
    if (pieces.size() >= 2)
        setSlcPackageName(pieces[1].toStdString());
}

bool PolyFile2D_SLC::readHeader(size_t& dataStart)
{
    size_t end = fileData.find(kHeaderEnd, 0, kHeaderEndLength);
    const bool found = end != std::string::npos;
    if (!found)
        end = fileData.size();
    QByteArray header(fileData.data(), int(end));
    header.replace('\n', ' ');
    QByteArrayList pieces;
    gf_splitText(pieces, header, ' ');
    std::string unit = "mm";
    if (pieces.size() >= 3) {
        for (int i = 0; i + 1 < pieces.size(); ++i) {
            if (pieces[i] == "-SLCVER") {
                double version = 0.0;
                if (!gf_parseDouble(pieces[i + 1], version))
                    version = 0.0;
                if (!(version + 0.001 >= 2.0))
                    return false;
            } else if (pieces[i] == "-UNIT") {
                unit = pieces[i + 1].toStdString();
            }
        }
    }
    // Without a header end there is no data start inside the file.
    dataStart = found ? end + kHeaderEndLength + kReservedBytes : fileData.size();
    setUnitScale(unit);
    return true;
}

void PolyFile2D_SLC::parseBinary()
{
    size_t start = 0;
    if (!readHeader(start))
        return refuse(QStringLiteral("Only SLC version 2.0 and later is read"), LoadNotThisFormat);
    if (start >= fileData.size())
        return refuse(QStringLiteral("The file ends inside its header: it was cut off"));
    ByteReader in(fileData.data(), fileData.size(), start);
    uint8_t entries = 0;
    if (!in.read(entries) || !in.skip(kTableEntryBytes * entries))
        return refuse(QStringLiteral("The file ends inside its sampling table: it was cut off"));

    // Counts are checked against the bytes left before anything is reserved. The file ends with
    // a termination record; a record cut short or a missing termination is a cut file, and
    // nothing of it is kept.
    int counter = 0;
    Polyline<2, float> boundary;
    for (;;) {
        const size_t record = in.position();
        float z = 0.0f;
        uint32_t count = 0;
        if (!(in.read(z) && in.read(count)))
            return refuse(record == fileData.size()
                              ? QStringLiteral("The file ends before its termination record: it was cut off")
                              : QStringLiteral("The layer record at byte %1 is cut short: the file was cut off").arg(record));
        if (count == kTermination)
            return;
        if (in.remaining() / 8 < count)
            return refuse(QStringLiteral("The layer at byte %1 counts more boundaries than the file holds").arg(record));
        SliceLayers2D::Layer* layer = addLayer(counter, z * scale);
        if (!layer)
            return;
        layer->polylines.reserve(count);
        for (uint32_t b = 0; b < count; ++b) {
            uint32_t n = 0, gaps = 0;
            if (!(in.read(n) && in.read(gaps)) || in.remaining() / 8 < n)
                return refuse(QStringLiteral("A boundary of the layer at byte %1 is cut short: the file was cut off")
                                  .arg(record));
            boundary.points.resize(n);
            for (Point<2, float>& p : boundary.points) {
                in.read(p.x);
                in.read(p.y);
            }
            unfoldThereAndBack(boundary.points);
            layer->addPolyline(boundary, scale);
            boundary = Polyline<2, float>();
        }
    }
}

void PolyFile2D_SLC::formatBinary()
{
    const bool hatches = layers.flag != 0;
    fileData = "-SLCVER 2.0 -UNIT MM -TYPE ";
    fileData += typeText(slcType);
    fileData += " -PACKAGE ";
    fileData += slcPackageName();
    fileData += " -EXTENTS ";
    // Each axis as "min,max" followed by a blank.
    TextListWriter withinAxis(fileData, ',');
    TextListWriter afterAxis(fileData, ' ');
    for (const auto& axis : {std::make_pair(box.x0, box.x1), std::make_pair(box.y0, box.y1),
                             std::make_pair(box.z0, box.z1)}) {
        withinAxis.addReal(axis.first);
        afterAxis.addReal(axis.second);
    }
    fileData.append(kHeaderEnd, kHeaderEndLength);
    fileData.append(kReservedBytes, ' ');

    size_t bytes = 1 + kTableEntryBytes + 8;
    for (const auto& entry : layers.layers) {
        bytes += 8;
        for (const Polyline<2, float>& p : entry.second.polylines) {
            if (p.kind == kPolylineHatch)
                bytes += (8 + 24) * boundaryCount(p, hatches);
            else if (isBoundary(p))
                bytes += 8 + 8 * boundaryPoints(p);
        }
    }
    const size_t headerBytes = fileData.size();
    fileData.resize(headerBytes + bytes);
    ByteWriter out(&fileData[headerBytes], bytes);

    out.write<uint8_t>(1);
    out.write<float>(layers.firstZ());
    out.write<float>(layers.thickness);
    out.write<float>(0.0f);
    out.write<float>(0.0f);
    for (const auto& entry : layers.layers) {
        const SliceLayers2D::Layer& layer = entry.second;
        size_t count = 0;
        for (const Polyline<2, float>& p : layer.polylines)
            count += boundaryCount(p, hatches);
        out.write<float>(layer.z);
        out.write<uint32_t>(uint32_t(count));
        for (const Polyline<2, float>& p : layer.polylines) {
            if (p.kind == kPolylineHatch) {
                for (size_t s = 0; s < boundaryCount(p, hatches); ++s) {
                    out.write<uint32_t>(3);
                    out.write<uint32_t>(0);
                    writeThereAndBack(out, &p.points[2 * s], 2);
                }
            } else if (isBoundary(p)) {
                out.write<uint32_t>(uint32_t(boundaryPoints(p)));
                out.write<uint32_t>(0);
                if (isOpenLine(p))
                    writeThereAndBack(out, p.points.data(), p.points.size());
                else
                    writePoints(out, p.points.data(), p.points.size());
            }
        }
    }
    // Readers take the termination's z as the top of the stack: one layer above the last.
    const float lastZ = layers.layers.empty() ? layers.firstZ() : layers.layers.rbegin()->second.z;
    out.write<float>(lastZ + layers.thickness);
    out.write<uint32_t>(kTermination);
}

bool PolyFile2D_SLC::prepareSave()
{
    if (!PolyFile2D_Interface::prepareSave())
        return false;
    // The sampling table needs a layer thickness; a stack without one takes its layer gap.
    if (!(layers.thickness > 0.0f && std::isfinite(layers.thickness)) &&
        !(layers.detectThickness() && layers.thickness > 0.0f)) {
        reportError(QStringLiteral("No layer thickness"));
        return false;
    }
    return true;
}

} // namespace bvk
