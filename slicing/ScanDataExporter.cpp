/*
 * Turns the records of a print job into the files or database tables of a chosen format version. A
 * run fills the shared exporter and the process-wide version, thickness and remap settings;
 * selectRecordEncoders() then derives the record codes and field-number base, so it has to follow
 * the version and precede the first encoded layer. The binary header records pair a size method
 * with a writer that branches on the same version, and both must change together. Newer versions
 * put the job records into one SQLite database, older ones into a binary header file. Header,
 * layer and length files carry the MD5 of their content as suffix.
 */
#include "slicing/ScanDataExporter.h"

#include "foundation/DateUnitColor.h"
#include "foundation/KeyValueConfig.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkFolders.h"
#include "geometry/Polyline.h"
#include "params/NumberLists.h"
#include "params/TimingParam.h"
#include "slicing/SliceLayer.h"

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
// This start value lasts only until the first header read, which stores 2500 when "galva_jump" is
// missing.
double g_jumpSpeed = 2000.0;
uint8_t g_fieldNumberBase = 0;
std::map<uint16_t, uint16_t> g_partIdRemap;
// Never called unset: a run chooses it, and the default is the table of most versions.
RecordCodeFn g_recordCodeOf = recordCode;

QByteArray gf_jobLocalText(const QString& text)
{
    static QTextCodec* const codec = QTextCodec::codecForName(kJobTextCodec);
    // Without the codec the bytes still must not follow the locale.
    return codec ? codec->fromUnicode(text) : text.toLatin1();
}

// Regions 0, 1 and 5 give 5 whatever the kind; elsewhere the kind alone decides. Region 2 with
// kind 6 gives 1, region 3 with kind 10 gives 2, region 2 with kind 0 gives 4. Many tags therefore
// share a code, and a tag cannot be recovered from it.
uint8_t recordCodeV1(uint64_t tag)
{
    const uint8_t region = ScanTag::region(tag);
    if (region == 0 || region == 1 || region == 5)
        return 5;
    switch (ScanTag::kind(tag)) {
    case 6: return 1;
    case 10: return 2;
    default: return 4;
    }
}

// The region picks the row and the kind splits it, mostly into kind 0 and the rest: region 1 gives
// 7 for kind 0 and 5 otherwise. Region 2 has three outcomes: 11 for kind 0, 9 for kind 6, 10 for
// other kinds. Regions above 5 share 11 with region 2, kind 0. All codes stay below 128, so the
// signed-byte casts in the group and parameter ids leave them unchanged.
uint8_t recordCode(uint64_t tag)
{
    const uint8_t kind = ScanTag::kind(tag);
    switch (ScanTag::region(tag)) {
    case 0: return 3;
    case 1: return kind == 0 ? 7 : 5;
    case 2: return kind == 0 ? 11 : kind == 6 ? 9 : 10;
    case 3: return kind == 0 ? 15 : 13;
    case 4: return kind == 0 ? 19 : 17;
    case 5: return 1;
    default: return 11;
    }
}

// Reads g_exportVersion once, so a later change of the version needs another call or the codes and
// the base stay those of the old one. Because the remap table is emptied here, setPartIdRemap()
// calls belong after it.
void selectRecordEncoders()
{
    g_partIdRemap.clear();
    g_recordCodeOf = g_exportVersion == ScanFormat::V3 ? recordCodeV1 : recordCode;
    // 20200902 writes field numbers as the ASCII digits from "1".
    g_fieldNumberBase = g_exportVersion == ScanFormat::V4 ? uint8_t('0') : uint8_t(0);
}

void setPartIdRemap(uint16_t id, uint16_t target)
{
    g_partIdRemap[id] = target;
}

// One lookup only, mappings are not chained: with 1 to 2 and 2 to 3 in the table, id 1 gives 2.
uint16_t remapPartId(uint16_t id)
{
    const auto it = g_partIdRemap.find(id);
    return it == g_partIdRemap.end() ? id : it->second;
}

std::vector<uint8_t> gf_fieldNumbers(uint32_t count)
{
    std::vector<uint8_t> out(count);
    // With base 0 four fields give 1, 2, 3, 4; with base 48 they give 49 to 52, the characters "1"
    // to "4".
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
    // The 4 is the uint32 byte count that writeLocalText() puts first. The length must be taken
    // after encoding, since characters and bytes differ: two Chinese characters are 4 bytes in
    // GBK, so 8 in all.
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
    // Reading an empty configuration makes every lookup take its fallback, so reset and read share
    // one set of defaults. read() also stores into the globals: afterwards the version is 0, the
    // thickness 30 and the jump speed 2500, so a run has to set its version after this call.
    KeyValueConfig empty;
    read(empty, std::string());
}

void JobHeader::readDevice(KeyValueConfig& config, const std::string& prefix)
{
    // The fallbacks come from a fresh header, not from the current members, so a missing key
    // resets its value rather than keeping what an earlier read left.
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

// Must mirror writeBinary() field by field. Half thickness, thickness and layer count make 12
// bytes; the device values add six 4-byte values and two single bytes, 26 more, which gives 38;
// the leading version of 20200902 makes it 42. The material text comes on top, with its own length
// prefix.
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
    // Half the layer thickness, cut toward zero: 30 gives 15, and 25 gives 12.5, written as 12.
    out.write(gf_truncToInt32(double(float(g_exportThickness) * 0.5f)));
    out.write(g_exportThickness);
    out.write(total_layers);
    if (ScanFormat::hasDeviceValues(v)) {
        // Passing through uint16_t keeps a negative temperature from being sign-extended: -1 is
        // written as 65535, with the upper two bytes zero.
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
    // The results of the single writes are dropped above, so this relies on ok() still reporting a
    // failure of an earlier one.
    return out.ok();
}

// ---- platform ----

void JobBench::write(KeyValueConfig& config, const std::string& prefix) const
{
    // "num" and "size" end with a comma, unlike "scraps" below: a platform of 2 by 1 fields gives
    // "2,1,".
    config.valueOf(key(prefix, "num")) = QByteArray::number(nx) + ',' + QByteArray::number(ny) + ',';
    config.valueOf(key(prefix, "size")) =
        gf_floatText(sizeX) + ',' + gf_floatText(sizeY) + ',' + gf_floatText(height) + ',';
    writeInt(config, prefix, "galva", galva);
    writeInt(config, prefix, "shape", shape);
    // The segments are flattened into one list without a mark between them; a reader has to take
    // the numbers in fours, as x and y of the two points. Without segments the value is empty.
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

// The 24 are six 4-byte values: nx, ny, the three sizes and the field count. One byte per field
// follows, and the shape byte for 20210702 only. A platform of 2 by 2 fields takes 28 bytes, or 29
// with the shape.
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
    // out_in must be set before this call, because the stored box is not adjusted when it changes
    // later. A positive value shrinks: with 50, an x range of 1000 to 9000 becomes 1050 to 8950. A
    // negative one grows the box.
    const int32_t o = out_in;
    if (raw.isEmpty()) {
        // The large marker values of an empty box are replaced here, so they never reach a part
        // record. The stored box then no longer answers true to isEmpty(); with out_in 0 it is six
        // zeros.
        for (int i = 0; i < 6; ++i)
            box.v[i] = i < 3 ? o : -o;
        return;
    }
    for (int i = 0; i < 6; ++i)
        box.v[i] = i < 3 ? raw.v[i] + o : raw.v[i] - o;
}

// std::set_union needs both inputs ascending, which the set guarantees and galvas keeps only as
// long as nothing appends to it unsorted. Merging {256, 257} with {257, 513} gives {256, 257,
// 513}, so calling this for layer after layer adds no repeats.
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

// The id takes 2 bytes and the box 24, which is the 26. The scale, written after 20180516, makes
// it 30, and the two int16 sides of 20210702 make it 34. The texts differ too: 20180516 has only
// the name, 20200902 adds the side text and the parameter name in the local code page, and the
// others write name and parameter through writeString().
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
    // Without the header, total_layers and the global thickness survive, and resetLayers() needs
    // both.
    if (withHeader)
        header.reset();
    bench.reset();
    layoutBox.clear();
    parts.clear();
    layers.clear();
    lasers.clear();
}

// Needs the header and g_exportThickness filled first. Records are keyed by layer number from 1,
// not by height; the height is stored in z. A total of 0 or less leaves the map empty.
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
    // A new record's own id member stays 0 until the caller sets it. writeBinary(), fillRow() and
    // takeContour() use that member, not the map key.
    return parts[id];
}

void ScanDataExporter::mergeFieldSlots(const std::map<uint16_t, std::set<int32_t>>& used)
{
    for (const auto& entry : used) {
        // A plain find, because partRecord() would insert an empty part and so raise the part
        // count that headerBytes() writes.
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
    // The 24 is the layout box of six int32 and the 4 is the part count. Sizes and writers both
    // consult g_exportVersion, so it must not change in between.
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

int ScanDataExporter::writeJobFiles(const QString& folder)
{
    const int32_t v = g_exportVersion;
    if (ScanFormat::hasInfoDatabase(v)) {
        // One database: counted once, whichever of its tables failed.
        const QString path = gf_joinPath(folder, QStringLiteral("scan_info"), QStringLiteral("db"));
        // writeEntryIndex() opens and closes the same database itself, so it has to finish before
        // the table below opens that path.
        bool ok = writeEntryIndex(path);
        SqliteTable table;
        if (!table.open(path))
            return 1;
        setPartsSchema(table);
        for (const auto& entry : parts)
            entry.second.fillRow(table.appendRow());
        // writeRows() stands left of the && so that it runs even after an earlier failure;
        // swapped, one failed table would keep the later ones from being written.
        ok = table.writeRows(true) && ok;
        setLayersSchema(table);
        for (const auto& entry : layers)
            entry.second.fillRow(table.appendRow());
        ok = table.writeRows(true) && ok;
        ok = writeLaserTable(parts, lasers, table) && ok;
        table.close();
        return ok ? 0 : 1;
    }
    // Up to three failures can add up here: the header file, the laser database and "version.txt".
    // Versions up to 20180516 write the header file alone.
    int failures = 0;
    const QByteArray head = headerBytes();
    const QByteArray digits = gf_md5Hex(head.constData(), size_t(head.size()));
    if (!gf_writeBinaryFile(head, gf_joinPath(folder, QStringLiteral("scan_head"), QString::fromLatin1(digits))))
        ++failures;
    if (ScanFormat::hasLaserDatabase(v)) {
        SqliteTable table;
        if (!table.open(gf_joinPath(folder, QStringLiteral("scan_laser"), QStringLiteral("db"))) ||
            !writeLaserTable(parts, lasers, table))
            ++failures;
        table.close();
        // Written whether the database opened or not.
        if (!gf_writeTextFile(QByteArray::number(v), gf_joinPath(folder, QStringLiteral("version"), QStringLiteral("txt"))))
            ++failures;
    }
    return failures;
}

// ---- layer records ----

namespace {

// Each point takes 9 bytes, two int32 and the flag; the 12 are the 8-byte tag and the point count.
// A compact record starts with only 8 bytes, so a path of 10 points reserves 102 and uses 98,
// leaving 4 spare bytes per path.
size_t reservedPathBytes(const LayerScanPath& path)
{
    // Room for a full record, although a compact one is written: the rest stays zero.
    return 12 + 9 * path.points.size();
}

// The shift binds before the ^, so part 3 with code 9 gives 768 ^ 9 = 777. The raw part id is
// used, not the remapped one, and the result equals gf_laserParamId() for the same part and code,
// which lets a group refer to its laser row.
int32_t groupCodeKey(const LayerScanPath& path)
{
    const int32_t code = int8_t(g_recordCodeOf(path.tag));
    return int32_t(ScanTag::part(path.tag)) << 8 ^ code;
}

bool writePoints(ByteWriter& out, const LayerScanPath& path, bool keepStart)
{
    out.write(int32_t(path.points.size()));
    for (const LayerScanPoint& p : path.points) {
        out.write(p.x);
        out.write(p.y);
        out.write(uint8_t(!keepStart && p.flag == 2 ? 0 : p.flag));
    }
    return out.ok();
}

} // namespace

std::vector<PathGroup> gf_groupPathsByCode(const std::vector<LayerScanPath*>& paths, bool withCode)
{
    std::vector<PathGroup> groups;
    std::map<int32_t, size_t> at;
    for (const LayerScanPath* path : paths) {
        const int32_t key = withCode ? groupCodeKey(*path) : int32_t(ScanTag::part(path->tag));
        // The map only finds a group's index; the vector keeps the order of first appearance,
        // which a map alone would lose to sorting. emplace changes nothing for a known key, and
        // for a new one groups.size() is the index of the group appended next. Parts 5, 2, 5 give
        // group 5 with two paths, then group 2.
        const auto found = at.emplace(key, groups.size());
        if (found.second)
            groups.emplace_back(key, std::vector<const LayerScanPath*>());
        groups[found.first->second].second.push_back(path);
    }
    return groups;
}

bool gf_writeCompactPath(ByteWriter& out, const LayerScanPath& path)
{
    out.write(remapPartId(ScanTag::part(path.tag)));
    // With base 48, field 1 becomes 49, the same byte gf_fieldNumbers() lists first in the
    // platform record; the two must use the same base to match.
    out.write(uint8_t(ScanTag::field(path.tag) + g_fieldNumberBase));
    out.write(g_recordCodeOf(path.tag));
    return writePoints(out, path, false);
}

bool gf_writeFullPath(ByteWriter& out, const LayerScanPath& path)
{
    // Works on a copy: the part id sits in the low 16 bits and is replaced, while the path keeps
    // its raw id for grouping.
    uint64_t tag = path.tag & ~uint64_t(0xFFFF);
    tag |= remapPartId(ScanTag::part(path.tag));
    if (ScanFormat::zeroesInitialKind(g_exportVersion) && ScanTag::region(tag) == 0)
        tag &= ~(uint64_t(0xFF) << 56);
    out.write(tag);
    return writePoints(out, path, true);
}

// The leading 4 is the path count. Two paths of 3 and 5 points need 4 + 39 + 57 = 100 bytes. Only
// format D fills this exactly; the compact formats build on it as an upper bound.
size_t gf_fullRecordsSize(const std::vector<LayerScanPath*>& paths)
{
    size_t size = 4;
    for (const LayerScanPath* path : paths)
        size += reservedPathBytes(*path);
    return size;
}

void gf_encodeLayerRecords(std::string& out, const std::vector<LayerScanPath*>& paths, int32_t z, float powder)
{
    const char format = ScanFormat::layerFormat(g_exportVersion);
    std::vector<PathGroup> groups;
    if (format == 'A' || format == 'B')
        groups = gf_groupPathsByCode(paths, format == 'B');
    // Sized once; A to C keep the unwritten tail of every path's reserve as zero bytes, and
    // printers and stored jobs checksum them with the rest.
    size_t size = gf_fullRecordsSize(paths);
    // Added to the 4 bytes already counted: A has z and a 6-byte head per group, B has z, powder
    // and 8 bytes per group, C has powder. Records are written back to back, so the spare 4 bytes
    // of each path collect as zeros at the end of the buffer.
    if (format == 'A')
        size += 4 + 6 * groups.size();
    else if (format == 'B')
        size += 8 + 8 * groups.size();
    else if (format == 'C')
        size += 4;
    out.assign(size, '\0');
    ByteWriter w(&out[0], out.size());
    switch (format) {
    case 'A':
        w.write(z);
        w.write(int32_t(groups.size()));
        for (const PathGroup& g : groups) {
            // Remapping happens after grouping, so two parts mapped to one target stay separate
            // groups with the same written id.
            w.write(remapPartId(uint16_t(g.first)));
            w.write(int32_t(g.second.size()));
            for (const LayerScanPath* path : g.second)
                gf_writeCompactPath(w, *path);
        }
        break;
    case 'B':
        w.write(z);
        w.write(powder);
        w.write(int32_t(groups.size()));
        for (const PathGroup& g : groups) {
            // The group key holds the raw part id; the records inside the group carry the remapped
            // one.
            w.write(g.first);
            w.write(int32_t(g.second.size()));
            for (const LayerScanPath* path : g.second)
                gf_writeCompactPath(w, *path);
        }
        break;
    case 'C':
        w.write(powder);
        w.write(int32_t(paths.size()));
        for (const LayerScanPath* path : paths)
            gf_writeCompactPath(w, *path);
        break;
    default:
        // Format D holds neither z nor powder; the height is then found only in the file name that
        // writeFile() gives.
        w.write(int32_t(paths.size()));
        for (const LayerScanPath* path : paths)
            gf_writeFullPath(w, *path);
        Q_ASSERT(w.atEnd());
        break;
    }
    Q_ASSERT(w.ok());
}

bool gf_writeWithDigest(const std::string& buffer, const QString& folder, const QString& name)
{
    const QByteArray digits = gf_md5Hex(buffer.data(), buffer.size());
    // Since the digest is part of the name, changed content goes to a new file and does not
    // replace the one an earlier run left in the folder.
    return gf_writeBinaryFile(buffer, gf_joinPath(folder, name, QString::fromLatin1(digits)));
}

bool JobLayer::writeFile(const QString& folder, const std::vector<LayerScanPath*>& paths) const
{
    std::string buffer;
    gf_encodeLayerRecords(buffer, paths, z, powder);
    return gf_writeWithDigest(buffer, folder, QString::number(z));
}

size_t gf_lengthRecordSize()
{
    return g_exportVersion == ScanFormat::V3 ? 32 : 16;
}

bool gf_writeScanLength(const std::map<int32_t, LayerStats>& stats, const QString& folder)
{
    const size_t entry = gf_lengthRecordSize();
    // Each entry is the int32 height plus the record: three layers take 4 + 3 * 20 = 64 bytes, or
    // 4 + 3 * 36 = 112 for 20180516, whose records have two zero doubles between mark time and
    // jump length.
    std::string buffer(4 + stats.size() * (4 + entry), '\0');
    ByteWriter w(&buffer[0], buffer.size());
    w.write(int32_t(stats.size()));
    for (const auto& s : stats) {
        w.write(s.first);
        w.write(s.second.markTime);
        if (entry == 32) {
            w.write(0.0);
            w.write(0.0);
        }
        w.write(s.second.jumpLength);
    }
    Q_ASSERT(w.ok() && w.atEnd());
    return gf_writeWithDigest(buffer, folder, QStringLiteral("scan_length"));
}

// ---- job database ----

void setPartsSchema(SqliteTable& table)
{
    // The columns must keep the order and number of the cells fillRow() sets; both ask
    // hasPartBlob() for the fourth. The clear also drops the rows of the table written before, so
    // it comes before the first appendRow().
    table.clear();
    table.tableName = "PartsInfo";
    table.addColumn(0, "PartID");
    table.addColumn(5, "PartName");
    table.addColumn(4, "PartData");
    if (ScanFormat::hasPartBlob(g_exportVersion))
        table.addColumn(6, "PartBlob");
}

void setLayersSchema(SqliteTable& table)
{
    table.clear();
    table.tableName = "LayersInfo";
    table.addColumn(0, "LayerZ");
    table.addColumn(4, "LayerData");
}

void setLaserSchema(SqliteTable& table)
{
    // Three layouts: one "Config" text from 20260117 on, power, ring power and speed for 20250227
    // exactly, and power and speed otherwise. writeLaserTable() pushes its cells in this order and
    // must change with it.
    const int32_t v = g_exportVersion;
    table.clear();
    table.tableName = "LaserParam";
    table.addColumn(0, "ParamID");
    if (ScanFormat::hasConfigColumn(v)) {
        table.addColumn(4, "Config");
    } else {
        table.addColumn(2, "LaserPower");
        if (ScanFormat::hasRingPower(v))
            table.addColumn(2, "RingPower");
        table.addColumn(2, "ScanSpeed");
    }
    table.addColumn(5, "PartName");
    table.addColumn(4, "ScanType");
}

int32_t gf_laserParamId(uint16_t part, uint8_t region, uint8_t kind)
{
    // The other tag fields can stay 0 because both code tables look only at region and kind. Part
    // 2, region 2, kind 6 has code 9 and gives 512 ^ 9 = 521; with the table of 20180516 the code
    // is 1 and the id 513. The right table must have been selected before.
    const uint64_t tag = ScanTag::make(part, 0, 0, 0, region, kind);
    return int32_t(part) << 8 ^ int32_t(int8_t(g_recordCodeOf(tag)));
}

namespace {

std::string configText(const KeyValueConfig& config)
{
    QByteArray text;
    config.format(text);
    return text.toStdString();
}

} // namespace

// The contour is swapped out, not copied: the layer keeps an empty one, and a second call for the
// same layer yields nothing. Work that still needs the layer's contours has to run first.
void JobPart::takeContour(SliceLayer& layer)
{
    contour.reset();
    const auto it = layer.contours.find(id);
    if (it != layer.contours.end())
        contour.swap(it->second);
}

void JobPart::write(KeyValueConfig& config, const std::string& prefix) const
{
    writeInt(config, prefix, "out_in", out_in);
    writeInt(config, prefix, "in_out", in_out);
    writeReal(config, prefix, "scale", scale);
    std::string b;
    TextListWriter list(b, ',');
    for (const int32_t value : box.v)
        list.addInt(value);
    config.valueOf(key(prefix, "box")) = QByteArray::fromStdString(b);
    config.valueOf(key(prefix, "param")) = gf_encodeUnits(param, ',');
    config.valueOf(key(prefix, "galvas")) = QByteArray::fromStdString(gf_joinIntList(galvas, ','));
}

void JobPart::fillRow(SqliteRow& row) const
{
    row.resize(ScanFormat::hasPartBlob(g_exportVersion) ? 4 : 3);
    row[0] = std::to_string(id);
    row[1] = name.toUtf8().toStdString();
    KeyValueConfig config;
    write(config, std::string());
    row[2] = configText(config);
    if (row.size() == 4) {
        // The writer fills fixed memory, so byteSize() must equal what writeBinary() puts out.
        std::string blob(contour.byteSize(), '\0');
        ByteWriter w(&blob[0], blob.size());
        contour.writeBinary(w);
        row[3] = std::move(blob);
    }
}

void JobLayer::write(KeyValueConfig& config, const std::string& prefix) const
{
    writeInt(config, prefix, "jumps", jumps);
    writeReal(config, prefix, "powder", powder);
    writeReal(config, prefix, "length", length);
}

void JobLayer::fillRow(SqliteRow& row) const
{
    row.resize(2);
    row[0] = std::to_string(z);
    KeyValueConfig config;
    write(config, std::string());
    row[1] = configText(config);
}

void JobLaser::write(KeyValueConfig& config, const std::string& prefix) const
{
    writeReal(config, prefix, "power", power);
    writeReal(config, prefix, "ringx", ringx);
    writeReal(config, prefix, "speed", speed);
    writeInt(config, prefix, "skyw", skyw ? 1 : 0);
}

bool ScanDataExporter::writeLaserTable(const std::map<uint16_t, JobPart>& parts,
                                       const std::map<LaserKey, JobLaser>& lasers, SqliteTable& table)
{
    if (lasers.empty())
        return true;
    const int32_t v = g_exportVersion;
    setLaserSchema(table);
    // Before 20220610 record codes are shared, so several records can get one ParamID: the
    // first in key order stays, as printers and stored jobs expect.
    std::set<int32_t> ids;
    for (const auto& entry : lasers) {
        const LaserKey k = entry.first;
        // Undoes gf_laserKey(): 0x00020206 splits into part 2, region 2, kind 6. From 20220610 on
        // the key itself is the ParamID, here 131590, so each record has its own.
        const uint16_t part = uint16_t(k >> 16);
        const uint8_t region = uint8_t(k >> 8);
        const uint8_t kind = uint8_t(k);
        // A part id of 32768 or more gives a negative ParamID, as stored jobs have it.
        const int32_t id = v < ScanFormat::V6 ? gf_laserParamId(part, region, kind) : int32_t(k);
        // For example, kinds 1 and 3 of region 2 both have code 10; for part 2 both get id 522,
        // and only the row of kind 1 is written.
        if (!ids.insert(id).second)
            continue;
        SqliteRow& row = table.appendRow();
        row.clear();
        row.push_back(std::to_string(id));
        const JobLaser& laser = entry.second;
        if (ScanFormat::hasConfigColumn(v)) {
            KeyValueConfig config;
            laser.write(config, std::string());
            row.push_back(configText(config));
        } else {
            row.push_back(gf_floatText(laser.power).toStdString());
            if (ScanFormat::hasRingPower(v))
                row.push_back(gf_floatText(laser.ringx).toStdString());
            row.push_back(gf_floatText(laser.speed).toStdString());
        }
        // A laser record may name a part without a record; its row is still written, with an empty
        // part name.
        const auto owner = parts.find(part);
        row.push_back(owner == parts.end() ? std::string() : owner->second.name.toUtf8().toStdString());
        row.push_back(gf_regionLineKey(region, kind).toStdString());
    }
    return table.writeRows(true);
}

bool ScanDataExporter::writeEntryIndex(const QString& path) const
{
    SqliteTable table;
    if (!table.open(path))
        return false;
    table.setConfigSchema();
    KeyValueConfig config;
    writeJobConfig(config, std::string());
    table.appendRow()[0] = configText(config);
    // The result is held back so that the database is closed on failure too, before
    // writeJobFiles() opens it again.
    const bool ok = table.writeRows(true);
    table.close();
    return ok;
}

void ScanDataExporter::collectEstimateInput(std::map<int32_t, bvk::LayerScanStats>& input) const
{
    for (const auto& entry : layers) {
        // Keys are layer numbers. Entries are added or overwritten, and others already in the map
        // stay, so the caller should pass an empty one.
        bvk::LayerScanStats& s = input[entry.first];
        s.jumps = entry.second.jumps;
        s.scan_length = double(entry.second.length);
    }
}

// ---- archive name ----

namespace {

// Guards both the clock and the counter, which exports and the setters may touch from different
// threads.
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
        // Number and time are taken under one lock, so concurrent exports get different numbers.
        // The clock runs while the lock is held and must not call back into these functions, since
        // the mutex is not recursive. The number is used up even if the export fails later.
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
