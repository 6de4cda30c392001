#pragma once

// The scan-data export: the records of a job (header, platform, parts, layers, laser settings),
// the format versions that decide how they are written, and the archive name of an export.
//
// Threads: a run fills the records on the background job thread; the estimate reads what a run
// left on the GUI thread while no run is active. The exporter has no lock of its own.

#include "foundation/SqliteTable.h"
#include "geometry/Contour.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class ByteWriter;
class KeyValueConfig;
class SliceLayer;
struct LayerScanPath;

namespace bvk {
struct LayerScanStats;
} // namespace bvk

// Format versions: int32 dates yyyymmdd. Any value is accepted; every rule below is a comparison
// with these dates, so a newer value selects the newest behaviours.
namespace ScanFormat {
constexpr int32_t V3 = 20180516;
constexpr int32_t V4 = 20200902;
constexpr int32_t V5 = 20210702;
constexpr int32_t V6 = 20220610; // the default, also for a setting of 0
constexpr int32_t V7 = 20250227;
constexpr int32_t ConfigColumn = 20260117;

// "scan_head", "scan_length"; no "scan_info".
inline bool hasScanHead(int32_t v) { return v < V6; }
// "scan_laser" (table "LaserParam" only) and "version.txt".
inline bool hasLaserDatabase(int32_t v) { return v > V3 && v < V6; }
// "scan_info" with its four tables.
inline bool hasInfoDatabase(int32_t v) { return v >= V6; }
// Layer record format: 'A', 'B', 'C' or 'D'.
inline char layerFormat(int32_t v) { return v == V3 ? 'A' : v < V5 ? 'B' : v == V5 ? 'C' : 'D'; }
// Texts in the local 8-bit code page rather than UTF-16 units.
inline bool usesLocalText(int32_t v) { return v == V3 || v == V4; }
// Header and platform records carry the device values.
inline bool hasDeviceValues(int32_t v) { return v > V3; }
// Platform record with the shape byte; part records with out_in and in_out.
inline bool hasShapeAndSides(int32_t v) { return v == V5; }
// The header begins with the version; field numbers as ASCII digits.
inline bool hasLeadingVersion(int32_t v) { return v == V4; }
// Format D zeroes the line kind of region-0 paths.
inline bool zeroesInitialKind(int32_t v) { return v < V7; }
inline bool hasPartBlob(int32_t v) { return v >= V7; }
inline bool hasRingPower(int32_t v) { return v == V7; }
inline bool hasConfigColumn(int32_t v) { return v >= ConfigColumn; }
} // namespace ScanFormat

// The single code page of the 8-bit texts of two versions: the ANSI page their printers read.
// One fixed codec, so the bytes never depend on the process locale.
extern const char* const kJobTextCodec;
// text in that code page; unmappable characters replaced as the codec does.
QByteArray gf_jobLocalText(const QString& text);

// Process-wide state of the running export (what a run leaves stays for the estimate).
extern int32_t g_exportVersion;   // format version
extern int32_t g_exportThickness; // layer thickness, um
extern double g_jumpSpeed;        // header "galva_jump"
extern uint8_t g_fieldNumberBase; // added to field numbers in the compact record formats
extern std::map<uint16_t, uint16_t> g_partIdRemap;

// Record-type code of a path (by its tag) in the compact record formats.
using RecordCodeFn = uint8_t (*)(uint64_t tag);
extern RecordCodeFn g_recordCodeOf;
// The table of 20180516.
uint8_t recordCodeV1(uint64_t tag);
// The table of every other version.
uint8_t recordCode(uint64_t tag);

// Clears the remap table and chooses the record codes and field-number base of g_exportVersion.
void selectRecordEncoders();
void setPartIdRemap(uint16_t id, uint16_t target);
// The mapped id, or id itself.
uint16_t remapPartId(uint16_t id);

// Field numbers of a platform of count fields: g_fieldNumberBase + 1 + i, truncated to 8 bits.
std::vector<uint8_t> gf_fieldNumbers(uint32_t count);

// Six int32 (um): min x, min y, min z, max x, max y, max z.
struct JobBox {
    int32_t v[6] = {0x10000009, 0x10000009, 0x10000009, int32_t(0xF0000001), int32_t(0xF0000001),
                    int32_t(0xF0000001)};

    void clear() { *this = JobBox(); }
    bool isEmpty() const { return v[0] > 0x0FFFFFFF; }
};

// Device section and job values of the header.
struct JobHeader {
    float wind_flow = 5.f;
    float chamb_ap = 2.f;
    float limit_ap = 5.f;
    float alarm_O2 = 0.8f;
    float error_O2 = 0.2f;
    float pump_speed = 28.f;
    int16_t heat_temp = 80;
    QString material;
    int32_t total_layers = 100;
    int32_t split_num = 0;
    bool Ti_N2 = false;

    // Every member and the version, thickness and jump speed to their reset values.
    void reset();
    // Missing or unreadable values take the reset values.
    void read(KeyValueConfig& config, const std::string& prefix);
    void write(KeyValueConfig& config, const std::string& prefix) const;
    void readDevice(KeyValueConfig& config, const std::string& prefix);
    void writeDevice(KeyValueConfig& config, const std::string& prefix) const;

    // Exactly what writeBinary appends for g_exportVersion.
    size_t binarySize() const;
    bool writeBinary(ByteWriter& out) const;
};

// One platform segment: two 2D points (mm).
struct JobSegment {
    float v[4] = {0.f, 0.f, 0.f, 0.f};
};

// The platform record.
struct JobBench {
    float box[4] = {-70.f, -70.f, 70.f, 70.f}; // min x, min y, max x, max y (mm)
    std::vector<JobSegment> scraps;
    int32_t nx = 1;
    int32_t ny = 1;
    float sizeX = 140.f;
    float sizeY = 140.f;
    float height = 140.f;
    uint8_t galva = 1;
    uint8_t shape = 0;

    void reset() { *this = JobBench(); }
    void write(KeyValueConfig& config, const std::string& prefix) const;
    size_t binarySize() const;
    bool writeBinary(ByteWriter& out) const;
};

struct JobPart {
    bvk::Contour<2, int> contour; // from 20250227 on: the part's contour in the lowest loading layer
    JobBox box;                   // scaled and shrunk by out_in
    QString name;
    QString param;
    std::vector<int32_t> galvas; // (field << 8) ^ slot keys, ascending, no repeats
    float scale = 0.f;
    uint16_t id = 0;
    int8_t out_in = 0;
    int8_t in_out = 0;

    // Stores box grown inward by out_in; an empty box becomes (o, o, o, -o, -o, -o).
    void setBox(const JobBox& raw);
    // galvas := ascending union of galvas and used (nothing for an empty set).
    void mergeFieldSlots(const std::set<int32_t>& used);
    // out_in "/" in_out.
    QString sideText() const;
    // The part's contour out of the layer; empty when the layer has none of this part.
    void takeContour(SliceLayer& layer);
    // "out_in", "in_out", "scale", "box", "param", "galvas".
    void write(KeyValueConfig& config, const std::string& prefix) const;
    // "PartID", "PartName", "PartData" and, from 20250227 on, "PartBlob" of one appended row.
    void fillRow(SqliteRow& row) const;

    size_t binarySize() const;
    bool writeBinary(ByteWriter& out) const;
};

struct JobLayer {
    int32_t z = 0;
    float powder = 1.f;
    int32_t jumps = 0;
    float length = 0.f;

    // The layer file (records of paths in scan order) named z.<md5> in folder; false when it
    // could not be written.
    bool writeFile(const QString& folder, const std::vector<LayerScanPath*>& paths) const;
    // "jumps", "powder", "length".
    void write(KeyValueConfig& config, const std::string& prefix) const;
    // "LayerZ", "LayerData" of one appended row.
    void fillRow(SqliteRow& row) const;
};

struct JobLaser {
    float power = 100.f;
    float ringx = 0.f;
    float speed = 1000.f;
    uint8_t skyw = 0;

    // "power", "ringx", "speed", "skyw".
    void write(KeyValueConfig& config, const std::string& prefix) const;
};

// What one layer's busiest laser group marks and jumps (one per layer height during a run).
struct LayerStats {
    double markTime = 0.0;
    double jumpLength = 0.0;
    int32_t jumpCount = 0;
};

// part id << 16 | region << 8 | line kind: ordered by part, then region, then kind.
using LaserKey = uint32_t;
inline LaserKey gf_laserKey(uint16_t part, uint8_t region, uint8_t kind)
{
    return LaserKey(part) << 16 | LaserKey(region) << 8 | kind;
}

class ScanDataExporter {
public:
    static ScanDataExporter& instance();

    // With the header: header (and version, thickness, jump speed) reset too.
    void reset(bool withHeader);
    // One new record for every job layer 1 to header.total_layers.
    void resetLayers();
    // The record of the id, inserted empty when missing.
    JobPart& partRecord(uint16_t id);
    // used: part id -> field/slot keys of one layer; parts without a record are skipped.
    void mergeFieldSlots(const std::map<uint16_t, std::set<int32_t>>& used);
    // The twenty job keys: header with p + "cnfg_", platform with p + "bench_", p + "box".
    void writeJobConfig(KeyValueConfig& config, const std::string& prefix) const;
    // header, layout box, platform, part count and parts, exactly as large as they write.
    QByteArray headerBytes() const;
    // The job files besides the layer files and "scan_length"; the number of files or
    // databases that could not be written (the others are still written).
    int writeJobFiles(const QString& folder);
    // Table "EntryIndex" of the database at path: the job config text.
    bool writeEntryIndex(const QString& path) const;
    // Table "LaserParam"; true at once (no table) without laser records.
    static bool writeLaserTable(const std::map<uint16_t, JobPart>& parts, const std::map<LaserKey, JobLaser>& lasers,
                                SqliteTable& table);
    // input := (jumps, length) of every job layer.
    void collectEstimateInput(std::map<int32_t, bvk::LayerScanStats>& input) const;

    JobHeader header;
    JobBox layoutBox;
    JobBench bench;
    std::map<uint16_t, JobPart> parts;
    std::map<int32_t, JobLayer> layers;
    std::map<LaserKey, JobLaser> lasers;

private:
    ScanDataExporter() = default;
};

// ---- layer records ----

// Paths grouped by raw part id, or by (raw part id << 8) ^ code (signed byte): groups in the
// order of their first path, paths in list order.
using PathGroup = std::pair<int32_t, std::vector<const LayerScanPath*>>;
std::vector<PathGroup> gf_groupPathsByCode(const std::vector<LayerScanPath*>& paths, bool withCode);
// Compact record: id after remap, field + base, code, n, points with flag 2 written as 0.
bool gf_writeCompactPath(ByteWriter& out, const LayerScanPath& path);
// Full record: the tag (remapped id; before 20250227 a region-0 kind zeroed), n, points.
bool gf_writeFullPath(ByteWriter& out, const LayerScanPath& path);
// Bytes of the format D content of the paths.
size_t gf_fullRecordsSize(const std::vector<LayerScanPath*>& paths);
// The layer file content of g_exportVersion; out is replaced.
void gf_encodeLayerRecords(std::string& out, const std::vector<LayerScanPath*>& paths, int32_t z, float powder);
// buffer to folder/name.<md5 of buffer>, binary; false when the write failed.
bool gf_writeWithDigest(const std::string& buffer, const QString& folder, const QString& name);

// Bytes after z of one "scan_length" entry.
size_t gf_lengthRecordSize();
// "scan_length.<md5>": the statistics in ascending z.
bool gf_writeScanLength(const std::map<int32_t, LayerStats>& stats, const QString& folder);

// ---- job database ----

// Each clears the table and sets its name and the columns of g_exportVersion.
void setPartsSchema(SqliteTable& table);
void setLayersSchema(SqliteTable& table);
void setLaserSchema(SqliteTable& table);
// (part << 8) ^ record code (signed byte): the ParamID before 20220610.
int32_t gf_laserParamId(uint16_t part, uint8_t region, uint8_t kind);

// The archive path of an export: target's folder and suffix, base name
// name_targetBase_yyMMdd_n_formatText, n counting exports of the process from 0.
// name and formatText become safe file-name pieces, so the archive stays in target's folder.
QString makeScanDataPath(const QString& name, const QString& target, const QString& formatText);
// Test seams: the clock (ms since the epoch; null: gf_currentMSecs) and the export counter.
void gf_setExportClock(std::function<int64_t()> clock);
void gf_setExportCounter(int counter);
