// Layer record files of every format version (read back by the test decoder), the record-type
// codes, the digest names, "scan_length" and the job database tables as the sqlite3 shell sees them.

#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "slicing/ScanDataExporter.h"
#include "slicing/SliceLayer.h"
#include "tests/slicing/ScanRecordDecoder.h"
#include "tests/slicing/SlicingFixtures.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <list>

using namespace slicing_test;

namespace {

// Writes layer records, "scan_length" files and job databases through the exporter at several
// format versions, then reads them back by other means: the test decoder, md5sum and the sqlite3
// shell. The version lives in a global, and the record functions are picked from it, so a test has
// to switch version before it encodes anything. Hand-built paths wait in the fixture's list and
// reach the encoder as pointers. The database tests build on the same fixture and fill the shared
// exporter with a small job first. Teardown puts the exporter, the version and the picked
// functions back, so that no test inherits them.
class Records : public ::testing::Test
{
protected:
    void TearDown() override
    {
        ScanDataExporter::instance().reset(true);
        g_exportVersion = 0;
        selectRecordEncoders();
    }
    // Sets the number first and selects second: the functions behind g_recordCodeOf and the
    // encoder follow the version only once selectRecordEncoders has run.
    static void useVersion(int32_t v)
    {
        g_exportVersion = v;
        selectRecordEncoders();
    }
    // Pointers into the list, in the list's order.
    std::vector<LayerScanPath*> pointers()
    {
        std::vector<LayerScanPath*> out;
        for (LayerScanPath& p : store)
            out.push_back(&p);
        return out;
    }
    // The defaults 45 and 1.25 are the values later looked for in the decoded header. 1.25 has an
    // exact binary form, so it can be compared with EXPECT_EQ after the round trip.
    std::string encode(int32_t z = 45, float powder = 1.25f)
    {
        std::string out;
        gf_encodeLayerRecords(out, pointers(), z, powder);
        return out;
    }

    // A list keeps its elements in place when more are added, so pointers handed out by pointers()
    // hold until the store is cleared or destroyed.
    std::list<LayerScanPath> store;
};

// Takes the arguments in another order than ScanTag::make: island and slot come last here so that
// tests that don't need them can leave them at 0.
uint64_t tagOf(uint16_t part, uint8_t field, uint8_t region, uint8_t kind, uint16_t island = 0, uint8_t slot = 0)
{
    return ScanTag::make(part, island, field, slot, region, kind);
}

// Gives the decoder its format letter: A for 20180516, B for 20200902, C for 20210702 and D from
// 20220610. The letter comes from the exporter's own table, so the fixed byte counts below are
// what pins the layouts independently.
char formatOf(int32_t v)
{
    return ScanFormat::layerFormat(v);
}

TEST_F(Records, RecordCodesOfBothTables)
{
    // Each row holds region, kind, the code from recordCodeV1 and the code from recordCode. The
    // first table is coarser in places: region 1 gives 5 for kinds 0, 6 and 10, where the second
    // gives 7, 5 and 5. Regions 6 and 200 in the last rows get 11 from the second table, while the
    // first still goes by kind, with 4 for kind 0 and 1 for kind 6.
    const struct {
        uint8_t region, kind, v1, other;
    } rows[] = {
        {0, 0, 5, 3},  {0, 6, 5, 3},   {1, 0, 5, 7},  {1, 6, 5, 5},   {1, 10, 5, 5}, {2, 0, 4, 11},
        {2, 6, 1, 9},  {2, 10, 2, 10}, {2, 5, 4, 10}, {3, 0, 4, 15},  {3, 6, 1, 13}, {4, 0, 4, 19},
        {4, 10, 2, 17}, {5, 0, 5, 1},  {5, 6, 5, 1},  {6, 0, 4, 11},  {200, 6, 1, 11},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.region) << "/" << int(r.kind));
        const uint64_t tag = tagOf(1, 0, r.region, r.kind);
        EXPECT_EQ(recordCodeV1(tag), r.v1);
        EXPECT_EQ(recordCode(tag), r.other);
        // Going back to the older version in every row checks that the selection switches in both
        // directions, not just once.
        useVersion(20180516);
        EXPECT_EQ(g_recordCodeOf(tag), r.v1);
        useVersion(20200902);
        EXPECT_EQ(g_recordCodeOf(tag), r.other);
    }
}

TEST_F(Records, EmptyAndThreePointLayersHaveTheirByteCounts)
{
    // A point takes 9 bytes (two int32 and a flag), so three take 27. For A that makes 8 of
    // header, 6 of group key and count, 8 of path fields and point count, 27 of points and a tail
    // of 4. The 43 of C is 4 + 4 + 8 + 27, and the 43 of D is 4 + 8 + 4 + 27, with an 8-byte tag
    // in place of the compact fields.
    const struct {
        int32_t version;
        size_t empty;
        size_t onePath; // one 3-point path
    } cases[] = {
        {20180516, 8, 8 + 6 + 8 + 27 + 4},
        {20200902, 12, 12 + 8 + 8 + 27 + 4},
        {20210702, 8, 43 + 4},
        {20220610, 4, 43},
        {20250227, 4, 43},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        useVersion(c.version);
        // Drops the path left by the previous round; the first half of each round needs a layer
        // with no paths.
        store.clear();
        std::string bytes = encode();
        EXPECT_EQ(bytes.size(), c.empty);
        scan_decode::Layer empty = scan_decode::decodeLayer(formatOf(c.version), bytes);
        EXPECT_TRUE(empty.ok);
        EXPECT_TRUE(empty.paths.empty());
        EXPECT_TRUE(empty.tail.empty());

        store.push_back(scanPath(tagOf(3, 1, 2, 0), {{0, 0, 2}, {100, 0, 1}, {100, 50, 1}}));
        bytes = encode();
        EXPECT_EQ(bytes.size(), c.onePath);
        const scan_decode::Layer one = scan_decode::decodeLayer(formatOf(c.version), bytes);
        ASSERT_TRUE(one.ok);
        ASSERT_EQ(one.paths.size(), 1u);
        EXPECT_EQ(one.paths[0].points.size(), 3u);
        // The reserve of a full record stays as zero bytes after compact records.
        EXPECT_EQ(one.tail, std::string(c.version < 20220610 ? 4 : 0, '\0'));
        // A value is compared only where the format stores it, since the decoder leaves the rest
        // at zero. D has no code byte, C and D have no height, and only B and C carry the powder
        // value.
        if (formatOf(c.version) != 'D') {
            EXPECT_EQ(one.paths[0].code, g_recordCodeOf(store.front().tag));
        }
        if (formatOf(c.version) != 'C' && formatOf(c.version) != 'D') {
            EXPECT_EQ(one.z, 45);
        }
        if (formatOf(c.version) == 'B' || formatOf(c.version) == 'C') {
            EXPECT_EQ(one.powder, 1.25f);
        }
    }
}

TEST_F(Records, FieldBytesAndStartFlagsPerVersion)
{
    store.push_back(scanPath(tagOf(4, 2, 2, 6, 7, 3), {{10, 20, 2}, {30, 20, 1}, {40, 40, 0}, {50, 50, 1}}));
    // Only 20200902 packs the slot into the field byte, in the upper four bits: slot 3 and field 2
    // give 3 << 4 | 2 = 0x32. The other versions give the plain field, 2.
    const struct {
        int32_t version;
        uint8_t field;
    } cases[] = {{20180516, 2}, {20200902, 0x32}, {20210702, 2}, {20220610, 2}, {20250227, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        useVersion(c.version);
        const scan_decode::Layer layer = scan_decode::decodeLayer(formatOf(c.version), encode());
        ASSERT_TRUE(layer.ok);
        ASSERT_EQ(layer.paths.size(), 1u);
        const scan_decode::Path& p = layer.paths[0];
        const bool full = formatOf(c.version) == 'D';
        EXPECT_EQ(full ? ScanTag::field(p.tag) : p.field, c.field);
        if (full) {
            EXPECT_EQ(p.tag, store.front().tag); // island, slot, region and kind as stored
        }
        ASSERT_EQ(p.points.size(), 4u);
        // The start flag 2 survives only in full records; formats A to C write it as 0. Flags 1
        // and 0 on later points come through unchanged in every format.
        EXPECT_EQ(p.points[0].flag, full ? 2 : 0);
        EXPECT_EQ(p.points[1].flag, 1);
        EXPECT_EQ(p.points[2].flag, 0);
        EXPECT_EQ(p.points[3].x, 50);
        EXPECT_EQ(p.points[3].y, 50);
    }
}

TEST_F(Records, InitialRegionKindIsZeroedInFullRecordsBefore20250227)
{
    store.push_back(scanPath(tagOf(2, 1, 0, 6, 9, 1), {{0, 0, 2}, {5, 5, 1}}));
    // 20250226 and 20250227 sit on either side of the change, so the pair pins the exact version
    // at which the kind starts to be kept. Island and region must come through in all four.
    for (const int32_t v : {20220610, 20250226, 20250227, 20260117}) {
        SCOPED_TRACE(v);
        useVersion(v);
        const scan_decode::Layer layer = scan_decode::decodeLayer('D', encode());
        ASSERT_EQ(layer.paths.size(), 1u);
        EXPECT_EQ(ScanTag::kind(layer.paths[0].tag), v < 20250227 ? 0 : 6);
        EXPECT_EQ(ScanTag::island(layer.paths[0].tag), 9);
        EXPECT_EQ(ScanTag::region(layer.paths[0].tag), 0);
    }
}

TEST_F(Records, SubPartsCarryTheirRootIdButGroupByTheirOwn)
{
    // Root part 5 and its sub-part 7, in the order 5, 7, 5.
    store.push_back(scanPath(tagOf(5, 1, 2, 0), {{0, 0, 2}, {1, 0, 1}}));
    store.push_back(scanPath(tagOf(7, 1, 1, 0), {{0, 0, 2}, {2, 0, 1}}));
    store.push_back(scanPath(tagOf(5, 1, 2, 6), {{0, 0, 2}, {3, 0, 1}}));
    for (const int32_t v : {20180516, 20200902, 20210702, 20220610}) {
        SCOPED_TRACE(v);
        useVersion(v);
        setPartIdRemap(7, 5);
        const scan_decode::Layer layer = scan_decode::decodeLayer(formatOf(v), encode());
        ASSERT_TRUE(layer.ok);
        ASSERT_EQ(layer.paths.size(), 3u);
        // The second point's x is 1, 2 or 3 in the order the paths were stored, so this list shows
        // how the encoder arranged them.
        std::vector<int32_t> xs;
        for (const scan_decode::Path& p : layer.paths) {
            EXPECT_EQ(formatOf(v) == 'D' ? ScanTag::part(p.tag) : p.part, 5);
            xs.push_back(p.points[1].x);
        }
        if (formatOf(v) == 'A') {
            // Groups by raw id in order of their first path: the root id appears twice.
            EXPECT_EQ(layer.groups, 2);
            // Raw id 5 collects paths 1 and 3, then raw id 7 brings path 2. The key of that second
            // group is still written as the root id, 5.
            EXPECT_EQ(xs, (std::vector<int32_t>{1, 3, 2}));
            EXPECT_EQ(layer.paths[2].group, 5);
        } else if (formatOf(v) == 'B') {
            // Raw id and code: three groups, the sub-part's key from its own id.
            EXPECT_EQ(layer.groups, 3);
            EXPECT_EQ(xs, (std::vector<int32_t>{1, 2, 3}));
            // The key is id << 8 ^ code, with codes 11, 7 and 9 from the second table: 1291, 1799
            // and 1289. Groups stand in order of first appearance, not of key. The key keeps the
            // raw id 7 even though the path's part field says 5.
            EXPECT_EQ(layer.paths[0].group, 5 << 8 ^ 11);
            EXPECT_EQ(layer.paths[1].group, 7 << 8 ^ 7);
            EXPECT_EQ(layer.paths[2].group, 5 << 8 ^ 9);
        } else {
            // C and D have no groups, so the paths stay in the order they were given.
            EXPECT_EQ(xs, (std::vector<int32_t>{1, 2, 3}));
        }
    }
}

TEST_F(Records, LayerFileIsNamedByHeightAndTheDigestOfItsBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    useVersion(20210702);
    store.push_back(scanPath(tagOf(3, 1, 2, 0), {{0, 0, 2}, {100, 0, 1}, {100, 50, 1}}));
    JobLayer layer;
    layer.z = 1215;
    layer.powder = 2.f;
    ASSERT_TRUE(layer.writeFile(dir.path(), pointers()));
    const QStringList names = QDir(dir.path()).entryList(QDir::Files);
    ASSERT_EQ(names.size(), 1);
    ASSERT_TRUE(names[0].startsWith(QStringLiteral("1215.")));
    const std::string bytes = fileBytes(dir.filePath(names[0]));
    // The 43 bytes of one three-point path plus the 4 zero bytes at the end. Those zeros are part
    // of the file, so the digest in its name covers them too.
    EXPECT_EQ(bytes.size(), 47u);
    EXPECT_EQ(bytes, encode(1215, 2.f));

    // An outside program computes the digest, so the check does not lean on the exporter's own MD5
    // code. Its output starts with the 32 hex digits, and mid(5) skips "1215." in the file name.
    QProcess md5;
    md5.start(QStringLiteral("md5sum"), {dir.filePath(names[0])});
    ASSERT_TRUE(md5.waitForFinished(60000));
    EXPECT_EQ(QString::fromLatin1(md5.readAllStandardOutput().left(32)), names[0].mid(5));

    // A folder that does not exist: no file, and the caller hears of it.
    EXPECT_FALSE(layer.writeFile(dir.filePath(QStringLiteral("missing")), pointers()));
}

TEST_F(Records, ScanLengthEntriesPerVersion)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::map<int32_t, LayerStats> stats;
    // Height 45 goes in before 15, but the map sorts by height, so the file must list 15 first.
    // The third value of each entry is not among those read back.
    stats[45] = LayerStats{1.5, 0.25, 7};
    stats[15] = LayerStats{0.5, 2.0, 3};
    for (const int32_t v : {20180516, 20210702}) {
        SCOPED_TRACE(v);
        useVersion(v);
        // This removes the folder itself, so it has to be made again. Without the clearing, the
        // file of the previous version would remain and the count of one name would fail.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        ASSERT_TRUE(gf_writeScanLength(stats, dir.path()));
        const QStringList names = QDir(dir.path()).entryList(QDir::Files);
        ASSERT_EQ(names.size(), 1);
        const std::string bytes = fileBytes(dir.filePath(names[0]));
        const bool wide = v == 20180516;
        // After the 4-byte count, a wide entry is an int32 and four doubles, 36 bytes, and a
        // narrow one an int32 and two doubles, 20 bytes. Two entries make 76 or 44 bytes in all.
        EXPECT_EQ(bytes.size(), 4u + 2u * (wide ? 36u : 20u));
        EXPECT_EQ(names[0], QStringLiteral("scan_length.") + QString::fromLatin1(gf_md5Hex(bytes.data(), bytes.size())));
        bool ok = false;
        const std::vector<scan_decode::LengthEntry> e = scan_decode::decodeScanLength(bytes, wide, ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(e[0].z, 15);
        EXPECT_EQ(e[0].mark, 0.5);
        EXPECT_EQ(e[0].jump, 2.0);
        EXPECT_EQ(e[1].z, 45);
        EXPECT_EQ(e[1].mark, 1.5);
        EXPECT_EQ(e[1].jump, 0.25);
        if (wide) {
            // The decoder starts these at -1, so a zero here was really read from the file.
            EXPECT_EQ(e[1].pad[0], 0.0);
            EXPECT_EQ(e[1].pad[1], 0.0);
        }
    }
}

// ---- job database ----

QString sqlite(const QString& db, const QString& sql)
{
    // Program and arguments go over separately, so the SQL needs no shell quoting. Only standard
    // output is read: a failed query shows up as missing text, and a shell that can't start or
    // finish gives the marker string. Trimming removes the last line break, so expected texts end
    // without one.
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {db, sql});
    if (!shell.waitForFinished(60000))
        return QStringLiteral("<sqlite3 did not finish>");
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

QString columns(const QString& db, const char* table)
{
    // Joins the columns as name:type. A table that doesn't exist has no rows here, and the result
    // is then empty, which is how a missing table is expected below.
    return sqlite(db, QStringLiteral("SELECT group_concat(name || ':' || type, ',') FROM pragma_table_info('%1');")
                          .arg(QLatin1String(table)));
}

class JobDatabase : public Records
{
protected:
    // Part 3 has its fields filled in and a non-ASCII name, while part 40000 stays near its
    // defaults and has an id too large for a signed 16-bit number. The older state is cleared
    // first because the exporter is shared.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ScanDataExporter& e = ScanDataExporter::instance();
        e.reset(true);
        JobPart& a = e.partRecord(3);
        a.id = 3;
        a.name = QStringLiteral("齿冠");
        a.param = QStringLiteral("P");
        a.out_in = -2;
        a.in_out = 4;
        a.scale = 1.5f;
        a.galvas = {0x100, 0x201};
        a.contour = squareContour(0, 1000);
        JobPart& b = e.partRecord(40000);
        b.id = 40000;
        b.name = QStringLiteral("b");
        e.header.total_layers = 2;
        // Layer count and thickness are set before the layers are made. The rows read back later
        // lie at 15 (30 / 2) and 45 (15 + 30), and layers[1] is the lower one.
        g_exportThickness = 30;
        e.resetLayers();
        e.layers[1].jumps = 3;
        e.layers[1].powder = 1.5f;
        e.layers[1].length = 0.25f;
        // The four values are power, ring value, speed and the one written as skyw. The first two
        // records differ only in kind, 6 and 10, which share a code in the older ParamID.
        e.lasers[gf_laserKey(3, 1, 6)] = JobLaser{200.f, 0.f, 800.f, 0};
        e.lasers[gf_laserKey(3, 1, 10)] = JobLaser{150.f, 0.f, 0.f, 1};
        e.lasers[gf_laserKey(3, 2, 6)] = JobLaser{300.f, 2.5f, 1200.f, 1};
        e.lasers[gf_laserKey(40000, 2, 0)] = JobLaser{100.f, 0.f, 1000.f, 0};
    }
    // Empties the folder, writes the job at the given version and returns the database path, whose
    // name changes at 20220610. The expected 0 is the count of failures. It uses EXPECT because
    // ASSERT macros need a function that returns void.
    QString write(int32_t v)
    {
        useVersion(v);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        EXPECT_EQ(ScanDataExporter::instance().writeJobFiles(dir.path()), 0);
        return dir.filePath(v >= 20220610 ? QStringLiteral("scan_info.db") : QStringLiteral("scan_laser.db"));
    }

    QTemporaryDir dir;
};

TEST_F(JobDatabase, ColumnsOfEveryVersion)
{
    const QString parts3 = QStringLiteral("PartID:INT,PartName:TEXT,PartData:TEXT");
    const QString blob = parts3 + QStringLiteral(",PartBlob:BLOB");
    // 20250227 adds PartBlob and RingPower, and 20260117 replaces the number columns of LaserParam
    // with one Config text. The row for 20250226 fixes the first change to its exact version.
    const struct {
        int32_t version;
        QString parts;
        QString lasers;
    } cases[] = {
        {20200902, QString(), QStringLiteral("ParamID:INT,LaserPower:REAL,ScanSpeed:REAL,PartName:TEXT,ScanType:TEXT")},
        {20220610, parts3, QStringLiteral("ParamID:INT,LaserPower:REAL,ScanSpeed:REAL,PartName:TEXT,ScanType:TEXT")},
        {20250226, parts3, QStringLiteral("ParamID:INT,LaserPower:REAL,ScanSpeed:REAL,PartName:TEXT,ScanType:TEXT")},
        {20250227, blob,
         QStringLiteral("ParamID:INT,LaserPower:REAL,RingPower:REAL,ScanSpeed:REAL,PartName:TEXT,ScanType:TEXT")},
        {20260117, blob, QStringLiteral("ParamID:INT,Config:TEXT,PartName:TEXT,ScanType:TEXT")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const QString db = write(c.version);
        EXPECT_EQ(columns(db, "PartsInfo"), c.parts);
        EXPECT_EQ(columns(db, "LaserParam"), c.lasers);
        if (c.version < 20220610) {
            EXPECT_EQ(sqlite(db, QStringLiteral("SELECT group_concat(name) FROM sqlite_master WHERE type = 'table';")),
                      QStringLiteral("LaserParam"));
            continue;
        }
        EXPECT_EQ(columns(db, "EntryIndex"), QStringLiteral("config:TEXT"));
        EXPECT_EQ(columns(db, "LayersInfo"), QStringLiteral("LayerZ:INT,LayerData:TEXT"));
        EXPECT_TRUE(sqlite(db, QStringLiteral("SELECT config FROM EntryIndex;"))
                        .startsWith(QStringLiteral("cnfg_wind_flow=5\ncnfg_chamb_ap=2\n")));
        // Each LayerData ends with a line break and the shell adds another after the row, hence
        // the blank line before 45. The second layer was never touched and shows its starting
        // values, powder 1 among them.
        EXPECT_EQ(sqlite(db, QStringLiteral("SELECT LayerZ || '|' || LayerData FROM LayersInfo ORDER BY rowid;")),
                  QStringLiteral("15|jumps=3\npowder=1.5\nlength=0.25\n\n45|jumps=0\npowder=1\nlength=0"));
    }
}

TEST_F(JobDatabase, ParamIdsBeforeAndFrom20220610)
{
    // Before 20220610: (id << 8) ^ code; support outer and inner share code 5, the first stays.
    QString db = write(20210702);
    // Four laser records give three rows. Kinds 6 and 10 of region 1 both yield 3 << 8 ^ 5 = 773,
    // and the row with power 200 stays while the one with 150 is dropped. Region 2 with kind 6
    // yields 768 ^ 9 = 777.
    EXPECT_EQ(sqlite(db, QStringLiteral("SELECT ParamID, LaserPower, ScanSpeed, PartName, ScanType FROM LaserParam "
                                        "ORDER BY rowid;")),
              QStringLiteral("773|200.0|800.0|齿冠|Support_Outer\n777|300.0|1200.0|齿冠|Part_Outer\n") +
                  QString::number(int32_t(40000u << 8 ^ 11)) + QStringLiteral("|100.0|1000.0|b|Part_Hatch"));
    EXPECT_EQ(777, 3 << 8 ^ 9);

    // From 20220610: the laser key itself; a part id above 32767 gives a negative ParamID.
    db = write(20220610);
    // The full key keeps kinds 6 and 10 apart, so all four records appear. For part 40000 the key
    // is 2621440512, which reads as -1673526784 in a signed 32-bit number, yet its row still comes
    // last.
    EXPECT_EQ(sqlite(db, QStringLiteral("SELECT ParamID FROM LaserParam ORDER BY rowid;")),
              QStringLiteral("%1\n%2\n%3\n%4")
                  .arg((3 << 16) | (1 << 8) | 6)
                  .arg((3 << 16) | (1 << 8) | 10)
                  .arg((3 << 16) | (2 << 8) | 6)
                  .arg(int32_t(uint32_t(40000) << 16 | 2 << 8)));
}

TEST_F(JobDatabase, PartRowsBlobAndConfigTexts)
{
    ScanDataExporter& e = ScanDataExporter::instance();
    QString db = write(20250227);
    // Part b was given no contour, and its blob is still 25 bytes long, not empty or null.
    EXPECT_EQ(sqlite(db, QStringLiteral("SELECT PartID, PartName, length(PartBlob) FROM PartsInfo ORDER BY rowid;")),
              QStringLiteral("3|齿冠|%1\n40000|b|25").arg(e.parts[3].contour.byteSize()));
    EXPECT_EQ(sqlite(db, QStringLiteral("SELECT PartData FROM PartsInfo WHERE PartName = 'b';")),
              QStringLiteral("out_in=0\nin_out=0\nscale=0\nbox=268435465,268435465,268435465,-268435455,-268435455,"
                             "-268435455\nparam=\ngalvas="));
    // The param "P" is written as its character code, 80, and the galvas 0x100 and 0x201 in
    // decimal. The box equals that of part b although this part has a contour: writing the job
    // does not work it out from the outline.
    EXPECT_EQ(sqlite(db, QStringLiteral("SELECT PartData FROM PartsInfo WHERE PartID = 3;")),
              QStringLiteral("out_in=-2\nin_out=4\nscale=1.5\nbox=268435465,268435465,268435465,-268435455,-268435455,"
                             "-268435455\nparam=80\ngalvas=256,513"));
    EXPECT_EQ(sqlite(db, QStringLiteral("SELECT RingPower FROM LaserParam WHERE ScanType = 'Part_Outer';")),
              QStringLiteral("2.5"));
    // The blob is the contour's binary form.
    std::string expected(e.parts[3].contour.byteSize(), '\0');
    // The writer fills a buffer of fixed size, so the string must already have byteSize() bytes.
    ByteWriter w(&expected[0], expected.size());
    ASSERT_TRUE(e.parts[3].contour.writeBinary(w));
    // Comparing as hex keeps zero bytes and white space in the blob from being lost in the shell's
    // text output. SQLite's hex() gives capital letters, hence toUpper().
    EXPECT_EQ(sqlite(db, QStringLiteral("SELECT hex(PartBlob) FROM PartsInfo WHERE PartID = 3;")),
              QString::fromLatin1(QByteArray::fromStdString(expected).toHex().toUpper()));

    db = write(20260117);
    EXPECT_EQ(sqlite(db, QStringLiteral("SELECT Config FROM LaserParam WHERE ScanType = 'Support_Outer';")),
              QStringLiteral("power=200\nringx=0\nspeed=800\nskyw=0"));

    // No laser records: no "LaserParam" table, the others are written.
    e.lasers.clear();
    db = write(20220610);
    EXPECT_EQ(sqlite(db, QStringLiteral("SELECT group_concat(name, ',') FROM sqlite_master WHERE type = 'table';")),
              QStringLiteral("EntryIndex,PartsInfo,LayersInfo"));
}

TEST_F(JobDatabase, UnopenableDatabaseIsCountedAndTheOtherFilesStillWritten)
{
    // Sets things up by hand because write() would empty the folder, removing the obstacle, and
    // expects no failures.
    useVersion(20210702);
    // A folder where the database file should be: it cannot open.
    QDir().mkpath(dir.filePath(QStringLiteral("scan_laser.db")));
    EXPECT_EQ(ScanDataExporter::instance().writeJobFiles(dir.path()), 1);
    const QStringList names = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    // The blocking folder is not listed, since only files are asked for. Sorting by name puts the
    // head file before version.txt.
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names[0].startsWith(QStringLiteral("scan_head.")));
    EXPECT_EQ(names[1], QStringLiteral("version.txt"));
}

} // namespace
