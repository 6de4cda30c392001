#include "slicing/ScanDataExporter.h"

#include "foundation/DateUnitColor.h"
#include "foundation/KeyValueConfig.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkFolders.h"
#include "geometry/Polyline.h"

#include <QDateTime>
#include <QTextCodec>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <utility>

const char* const kJobTextCodec = "GBK";

int32_t g_exportVersion = 0;
int32_t g_exportThickness = 30;
double g_jumpSpeed = 2000.0;
uint8_t g_fieldNumberBase = 0;
std::map<uint16_t, uint16_t> g_partIdRemap;

QByteArray gf_jobLocalText(const QString& text)
{
    static QTextCodec* const codec = QTextCodec::codecForName(kJobTextCodec);
    // Without the codec the bytes still must not follow the locale.
    return codec ? codec->fromUnicode(text) : text.toLatin1();
}

void selectRecordEncoders()
{
    g_partIdRemap.clear();
    // 20200902 writes field numbers as the ASCII digits from "1".
    g_fieldNumberBase = g_exportVersion == ScanFormat::V4 ? uint8_t('0') : uint8_t(0);
}

void setPartIdRemap(uint16_t id, uint16_t target)
{
    g_partIdRemap[id] = target;
}

uint16_t remapPartId(uint16_t id)
{
    const auto it = g_partIdRemap.find(id);
    return it == g_partIdRemap.end() ? id : it->second;
}

std::vector<uint8_t> gf_fieldNumbers(uint32_t count)
{
    std::vector<uint8_t> out(count);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = uint8_t(g_fieldNumberBase + 1 + i);
    return out;
}

namespace {

QByteArray key(const std::string& prefix, const char* name)
{
    return QByteArray::fromStdString(prefix) + name;
}

float readReal(KeyValueConfig& config, const std::string& prefix, const char* name, float fallback)
{
    return gf_toFloat(config.valueOf(key(prefix, name)), fallback);
}

int32_t readInt(KeyValueConfig& config, const std::string& prefix, const char* name, int32_t fallback)
{
    return gf_toInt(config.valueOf(key(prefix, name)), fallback);
}

void writeReal(KeyValueConfig& config, const std::string& prefix, const char* name, float value)
{
    config.valueOf(key(prefix, name)) = gf_floatText(value);
}

void writeInt(KeyValueConfig& config, const std::string& prefix, const char* name, int64_t value)
{
    config.valueOf(key(prefix, name)) = QByteArray::number(qlonglong(value));
}

// Byte count and bytes of the local 8-bit text.
size_t localTextBytes(const QString& text)
{
    return 4 + size_t(gf_jobLocalText(text).size());
}

bool writeLocalText(ByteWriter& out, const QString& text)
{
    const QByteArray bytes = gf_jobLocalText(text);
    return out.write(uint32_t(bytes.size())) && out.writeBytes(bytes.constData(), size_t(bytes.size()));
}

// min x, max x, min y, max y, min z, max z.
bool writeBoxAxes(ByteWriter& out, const JobBox& box)
{
    return out.writeBox3(box.v);
}

} // namespace

// ---- header ----

void JobHeader::reset()
{
    KeyValueConfig empty;
    read(empty, std::string());
}

void JobHeader::readDevice(KeyValueConfig& config, const std::string& prefix)
{
    const JobHeader d;
    wind_flow = readReal(config, prefix, "wind_flow", d.wind_flow);
    chamb_ap = readReal(config, prefix, "chamb_ap", d.chamb_ap);
    limit_ap = readReal(config, prefix, "limit_ap", d.limit_ap);
    alarm_O2 = readReal(config, prefix, "alarm_O2", d.alarm_O2);
    error_O2 = readReal(config, prefix, "error_O2", d.error_O2);
    pump_speed = readReal(config, prefix, "pump_speed", d.pump_speed);
    heat_temp = int16_t(readInt(config, prefix, "heat_temp", d.heat_temp));
}

void JobHeader::read(KeyValueConfig& config, const std::string& prefix)
{
    const JobHeader d;
    readDevice(config, prefix);
    g_exportVersion = readInt(config, prefix, "version", 0);
    g_exportThickness = readInt(config, prefix, "thickness", 30);
    g_jumpSpeed = double(readReal(config, prefix, "galva_jump", 2500.f));
    material = gf_decodeUnits(config.valueOf(key(prefix, "material")), ',');
    total_layers = readInt(config, prefix, "total_layers", d.total_layers);
    split_num = readInt(config, prefix, "split_num", d.split_num);
    Ti_N2 = readInt(config, prefix, "Ti_N2", 0) != 0;
}

void JobHeader::writeDevice(KeyValueConfig& config, const std::string& prefix) const
{
    writeReal(config, prefix, "wind_flow", wind_flow);
    writeReal(config, prefix, "chamb_ap", chamb_ap);
    writeReal(config, prefix, "limit_ap", limit_ap);
    writeReal(config, prefix, "alarm_O2", alarm_O2);
    writeReal(config, prefix, "error_O2", error_O2);
    writeReal(config, prefix, "pump_speed", pump_speed);
    writeInt(config, prefix, "heat_temp", heat_temp);
}

void JobHeader::write(KeyValueConfig& config, const std::string& prefix) const
{
    writeDevice(config, prefix);
    writeInt(config, prefix, "version", g_exportVersion);
    writeInt(config, prefix, "thickness", g_exportThickness);
    writeReal(config, prefix, "galva_jump", float(g_jumpSpeed));
    config.valueOf(key(prefix, "material")) = gf_encodeUnits(material, ',');
    writeInt(config, prefix, "total_layers", total_layers);
    writeInt(config, prefix, "split_num", split_num);
    writeInt(config, prefix, "Ti_N2", Ti_N2 ? 1 : 0);
}

size_t JobHeader::binarySize() const
{
    const int32_t v = g_exportVersion;
    if (!ScanFormat::hasDeviceValues(v))
        return 12;
    if (ScanFormat::hasLeadingVersion(v))
        return 42 + localTextBytes(material);
    return 38 + ByteWriter::stringBytes(material);
}

bool JobHeader::writeBinary(ByteWriter& out) const
{
    const int32_t v = g_exportVersion;
    if (ScanFormat::hasLeadingVersion(v))
        out.write(int32_t(ScanFormat::V4));
    out.write(gf_truncToInt32(double(float(g_exportThickness) * 0.5f)));
    out.write(g_exportThickness);
    out.write(total_layers);
    if (ScanFormat::hasDeviceValues(v)) {
        out.write(uint32_t(uint16_t(heat_temp)));
        out.write(gf_truncToInt32(double(pump_speed)));
        out.write(chamb_ap);
        // The printers read 5 here whatever limit_ap holds.
        out.write(5.f);
        out.write(alarm_O2);
        out.write(error_O2);
        out.write(uint8_t(0));
        out.write(uint8_t(0));
        if (ScanFormat::hasLeadingVersion(v))
            writeLocalText(out, material);
        else
            out.writeString(material);
    }
    return out.ok();
}

// ---- platform ----

void JobBench::write(KeyValueConfig& config, const std::string& prefix) const
{
    config.valueOf(key(prefix, "num")) = QByteArray::number(nx) + ',' + QByteArray::number(ny) + ',';
    config.valueOf(key(prefix, "size")) =
        gf_floatText(sizeX) + ',' + gf_floatText(sizeY) + ',' + gf_floatText(height) + ',';
    writeInt(config, prefix, "galva", galva);
    writeInt(config, prefix, "shape", shape);
    QByteArray s;
    for (const JobSegment& seg : scraps) {
        for (const float f : seg.v) {
            if (!s.isEmpty())
                s += ',';
            s += gf_floatText(f);
        }
    }
    config.valueOf(key(prefix, "scraps")) = s;
}

size_t JobBench::binarySize() const
{
    const uint32_t k = uint32_t(nx) * uint32_t(ny);
    return 24 + size_t(k) + (ScanFormat::hasShapeAndSides(g_exportVersion) ? 1 : 0);
}

bool JobBench::writeBinary(ByteWriter& out) const
{
    out.write(nx);
    out.write(ny);
    out.write(sizeX);
    out.write(sizeY);
    out.write(height);
    if (ScanFormat::hasShapeAndSides(g_exportVersion))
        out.write(shape);
    const uint32_t k = uint32_t(nx) * uint32_t(ny);
    out.write(k);
    const std::vector<uint8_t> fields = gf_fieldNumbers(k);
    out.writeBytes(fields.data(), fields.size());
    return out.ok();
}

// ---- parts ----

void JobPart::setBox(const JobBox& raw)
{
    const int32_t o = out_in;
    if (raw.isEmpty()) {
        for (int i = 0; i < 6; ++i)
            box.v[i] = i < 3 ? o : -o;
        return;
    }
    for (int i = 0; i < 6; ++i)
        box.v[i] = i < 3 ? raw.v[i] + o : raw.v[i] - o;
}

void JobPart::mergeFieldSlots(const std::set<int32_t>& used)
{
    if (used.empty())
        return;
    std::vector<int32_t> merged;
    merged.reserve(galvas.size() + used.size());
    std::set_union(galvas.begin(), galvas.end(), used.begin(), used.end(), std::back_inserter(merged));
    galvas.swap(merged);
}

QString JobPart::sideText() const
{
    return QString::number(out_in) + QLatin1Char('/') + QString::number(in_out);
}

size_t JobPart::binarySize() const
{
    const int32_t v = g_exportVersion;
    if (v == ScanFormat::V3)
        return 26 + localTextBytes(name);
    if (v == ScanFormat::V4)
        return 30 + localTextBytes(name) + localTextBytes(sideText()) + localTextBytes(param);
    const size_t texts = ByteWriter::stringBytes(name) + ByteWriter::stringBytes(param);
    if (v == ScanFormat::V5)
        return 34 + texts;
    return (v > ScanFormat::V3 ? 30 : 26) + texts;
}

bool JobPart::writeBinary(ByteWriter& out) const
{
    const int32_t v = g_exportVersion;
    out.write(id);
    if (ScanFormat::hasShapeAndSides(v)) {
        out.write(int16_t(out_in));
        out.write(int16_t(in_out));
    }
    if (v > ScanFormat::V3)
        out.write(scale);
    writeBoxAxes(out, box);
    if (v == ScanFormat::V3) {
        writeLocalText(out, name);
    } else if (v == ScanFormat::V4) {
        writeLocalText(out, name);
        writeLocalText(out, sideText());
        writeLocalText(out, param);
    } else {
        out.writeString(name);
        out.writeString(param);
    }
    return out.ok();
}

// ---- exporter ----

ScanDataExporter& ScanDataExporter::instance()
{
    static ScanDataExporter exporter;
    return exporter;
}

void ScanDataExporter::reset(bool withHeader)
{
    if (withHeader)
        header.reset();
    bench.reset();
    layoutBox.clear();
    parts.clear();
    layers.clear();
    lasers.clear();
}

void ScanDataExporter::resetLayers()
{
    layers.clear();
    for (int32_t n = 1; n <= header.total_layers; ++n) {
        JobLayer& layer = layers[n];
        layer.z = gf_layerMidHeightFor(n, g_exportThickness);
    }
}

JobPart& ScanDataExporter::partRecord(uint16_t id)
{
    return parts[id];
}

void ScanDataExporter::mergeFieldSlots(const std::map<uint16_t, std::set<int32_t>>& used)
{
    for (const auto& entry : used) {
        const auto it = parts.find(entry.first);
        if (it != parts.end())
            it->second.mergeFieldSlots(entry.second);
    }
}

void ScanDataExporter::writeJobConfig(KeyValueConfig& config, const std::string& prefix) const
{
    header.write(config, prefix + "cnfg_");
    bench.write(config, prefix + "bench_");
    QByteArray b;
    for (const int32_t value : layoutBox.v)
        b += QByteArray::number(value) + ',';
    config.valueOf(key(prefix, "box")) = b;
}

QByteArray ScanDataExporter::headerBytes() const
{
    size_t size = header.binarySize() + 24 + bench.binarySize() + 4;
    for (const auto& entry : parts)
        size += entry.second.binarySize();
    QByteArray bytes(int(size), '\0');
    ByteWriter out(bytes);
    header.writeBinary(out);
    writeBoxAxes(out, layoutBox);
    bench.writeBinary(out);
    out.write(int32_t(parts.size()));
    for (const auto& entry : parts)
        entry.second.writeBinary(out);
    // A size that disagrees with its writer would leave a short or zero-padded file.
    Q_ASSERT(out.ok() && out.atEnd());
    return bytes;
}

bool ScanDataExporter::writeJobFiles(const QString& folder)
{
    const int32_t v = g_exportVersion;
    if (!ScanFormat::hasScanHead(v)) {
        // The "scan_info" database comes with the job database tables.
        return true;
    }
    const QByteArray head = headerBytes();
    const QByteArray digits = gf_md5Hex(head.constData(), size_t(head.size()));
    bool ok = gf_writeBinaryFile(head, gf_joinPath(folder, QStringLiteral("scan_head"), QString::fromLatin1(digits)));
    if (ScanFormat::hasLaserDatabase(v)) {
        // The "scan_laser" table comes with the job database tables; the version file is written
        // whether that database opened or not.
        ok = gf_writeTextFile(QByteArray::number(v), gf_joinPath(folder, QStringLiteral("version"), QStringLiteral("txt"))) && ok;
    }
    return ok;
}

// ---- archive name ----

namespace {

std::mutex s_exportNameMutex;
std::function<int64_t()> s_exportClock;
int s_exportCounter = 0;

} // namespace

void gf_setExportClock(std::function<int64_t()> clock)
{
    std::lock_guard<std::mutex> lock(s_exportNameMutex);
    s_exportClock = std::move(clock);
}

void gf_setExportCounter(int counter)
{
    std::lock_guard<std::mutex> lock(s_exportNameMutex);
    s_exportCounter = counter;
}

QString makeScanDataPath(const QString& name, const QString& target, const QString& formatText)
{
    int n = 0;
    int64_t ms = 0;
    {
        std::lock_guard<std::mutex> lock(s_exportNameMutex);
        n = s_exportCounter++;
        ms = s_exportClock ? s_exportClock() : gf_currentMSecs();
    }
    const QString date = QDateTime::fromMSecsSinceEpoch(ms).toString(gf_dateTimeFormat(1, 0, 0, 0));
    const QString base = name + QLatin1Char('_') + gf_baseName(target) + QLatin1Char('_') + date + QLatin1Char('_') +
                         QString::number(n) + QLatin1Char('_') + formatText;
    // The platform set's name may come from another library: it must not move the archive.
    return gf_replaceBaseName(target, gf_safeFileBaseName(base));
}
