// The scan-data exporter: archive names, the job config text, the binary header per format
// version, part, platform and laser records.

#include "foundation/KeyValueConfig.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "params/ProcessParam.h"
#include "scene/Part3D.h"
#include "slicing/ScanExport.h"
#include "slicing/SliceLayer.h"
#include "slicing/Slicer2D.h"
#include "tests/slicing/SlicingFixtures.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <functional>

using namespace slicing_test;

namespace {

// Noon in local time lies far from both ends of the day, so the date in an archive name comes out
// as the given day in whatever time zone the test runs.
int64_t localNoon(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(12, 0)).toMSecsSinceEpoch();
}

// The exporter is one shared instance that works with global settings (version, thickness, jump
// speed), so state would leak from test to test. Resetting on both sides lets a test change these
// freely and leaves defaults for the next one.
class Exporter : public ::testing::Test
{
protected:
    void SetUp() override { ScanDataExporter::instance().reset(true); }
    void TearDown() override
    {
        ScanDataExporter::instance().reset(true);
        // The id remap, the field base and the clock are put back one by one, next to the
        // exporter's own reset.
        g_partIdRemap.clear();
        g_fieldNumberBase = 0;
        // The archive test's clock refers to a local variable of the test body, which is gone once
        // the body returns; a later test must not call through it.
        gf_setExportClock(nullptr);
    }

    // A 2 x 2 platform, a non-ASCII material and two parts, one with non-ASCII texts.
    static void fillSample(ScanDataExporter& e)
    {
        // A non-ASCII text has different lengths in characters and in bytes, so a size computed
        // from the wrong one shows up in the size checks.
        e.header.material = QStringLiteral("钛Ti64");
        e.bench.nx = 2;
        e.bench.ny = 2;
        // The map key and the record's id are separate: partRecord() makes a blank record whose id
        // stays 0 until the caller sets it.
        JobPart& a = e.partRecord(3);
        a.id = 3;
        a.name = QStringLiteral("齿冠(1)");
        a.param = QStringLiteral("Plan");
        a.out_in = -5;
        a.in_out = 7;
        a.scale = 1.5f;
        JobPart& b = e.partRecord(9);
        b.id = 9;
        b.name = QStringLiteral("b");
    }
};

// The name is built from plate, source file, date as yymmdd, running counter and format. The
// counter runs on when the date changes: the second export gets 1 on the next day, not 0 again.
TEST_F(Exporter, ArchiveNameCountsExportsAcrossDaysAndStaysInItsFolder)
{
    // The counter outlives a single export, so it is set here to make the first name carry 0.
    gf_setExportCounter(0);
    int64_t now = localNoon(2026, 5, 12);
    gf_setExportClock([&now] { return now; });
    const QString folder = QDir::tempPath() + QStringLiteral("/jobs");
    EXPECT_EQ(makeScanDataPath(QStringLiteral("Plate"), folder + QStringLiteral("/cube.zip"), QStringLiteral("V-6")),
              folder + QStringLiteral("/Plate_cube_260512_0_V-6.zip"));
    now = localNoon(2026, 5, 13);
    EXPECT_EQ(makeScanDataPath(QStringLiteral("Plate"), folder + QStringLiteral("/cube.zip"), QStringLiteral("V-6")),
              folder + QStringLiteral("/Plate_cube_260513_1_V-6.zip"));

    // Separators, parent steps, a line break and a backslash, in the plate name as well as in the
    // format text, must all end up inside one plain file name.
    const struct {
        const char* name;
        const char* format;
    } hostile[] = {{"../x", "V-6"}, {"a/../../b", "V-3"}, {"..", "../.."}, {"x\ny", "V\\4"}};
    for (const auto& h : hostile) {
        SCOPED_TRACE(h.name);
        const QString path = makeScanDataPath(QString::fromUtf8(h.name), folder + QStringLiteral("/cube.zip"),
                                              QString::fromUtf8(h.format));
        // A separator left in the name would move the directory part away from the given folder,
        // which this comparison catches.
        EXPECT_EQ(gf_fileDir(path), folder);
        EXPECT_EQ(gf_fileSuffix(path), QStringLiteral("zip"));
        EXPECT_FALSE(gf_fileName(path).contains(QStringLiteral("..")));
        EXPECT_FALSE(gf_fileName(path).contains(QLatin1Char('\n')));
    }
}

TEST_F(Exporter, JobConfigAfterResetIsTheGoldenText)
{
    // Values other than the defaults are set before the reset, so the golden lines cnfg_version=0
    // and cnfg_galva_jump=2500 prove that the reset covers the globals too.
    g_jumpSpeed = 1.0;
    g_exportVersion = 7;
    ScanDataExporter& e = ScanDataExporter::instance();
    e.reset(true);
    KeyValueConfig config;
    e.writeJobConfig(config, std::string());
    // 14 header keys, 5 platform keys and the box make 20.
    EXPECT_EQ(config.count(), 20);
    QByteArray text;
    config.format(text);
    // Key order and number format are part of the expected text. The box line gives three
    // minimums, then three maximums; with nothing loaded the minimums exceed the maximums, which
    // marks an empty box.
    const QByteArray golden = "cnfg_wind_flow=5\n"
                              "cnfg_chamb_ap=2\n"
                              "cnfg_limit_ap=5\n"
                              "cnfg_alarm_O2=0.8\n"
                              "cnfg_error_O2=0.2\n"
                              "cnfg_pump_speed=28\n"
                              "cnfg_heat_temp=80\n"
                              "cnfg_version=0\n"
                              "cnfg_thickness=30\n"
                              "cnfg_galva_jump=2500\n"
                              "cnfg_material=\n"
                              "cnfg_total_layers=100\n"
                              "cnfg_split_num=0\n"
                              "cnfg_Ti_N2=0\n"
                              "bench_num=1,1\n"
                              "bench_size=140,140,140\n"
                              "bench_galva=1\n"
                              "bench_shape=0\n"
                              "bench_scraps=\n"
                              "box=268435465,268435465,268435465,-268435455,-268435455,-268435455\n";
    // Comparing line by line makes a failure show the one key that differs. The closing line break
    // gives an empty last entry on both sides, so the counts still agree.
    const QList<QByteArray> got = text.split('\n');
    const QList<QByteArray> want = golden.split('\n');
    ASSERT_EQ(got.size(), want.size()) << text.toStdString();
    for (int i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i].toStdString(), want[i].toStdString());
}

TEST_F(Exporter, PlatformKeysOfTwoPlatesAndSegments)
{
    JobBench bench;
    bench.nx = 2;
    bench.sizeX = 125.f;
    bench.sizeY = 125.f;
    // Segments are flattened into a single list, four numbers each in the order they were added.
    // Whole floats are written without decimals, as 125 and not 125.0.
    bench.scraps.push_back(JobSegment{{0.f, -62.5f, 0.f, 62.5f}});
    bench.scraps.push_back(JobSegment{{1.f, 2.f, 3.f, 4.f}});
    KeyValueConfig config;
    bench.write(config, "bench_");
    QByteArray text;
    config.format(text);
    EXPECT_EQ(text.toStdString(), "bench_num=2,1\nbench_size=125,125,140\nbench_galva=1\nbench_shape=0\n"
                                  "bench_scraps=0,-62.5,0,62.5,1,2,3,4\n");
}

TEST_F(Exporter, HeaderReadsBackWhatItWroteAndFallsBackOnJunk)
{
    JobHeader h;
    h.reset();
    h.material = QStringLiteral("钛合金");
    h.total_layers = 12;
    h.heat_temp = 120;
    h.Ti_N2 = true;
    g_exportVersion = 20210702;
    g_exportThickness = 40;
    g_jumpSpeed = 3000.0;
    KeyValueConfig config;
    h.write(config, "cnfg_");
    JobHeader back;
    // Resetting the second header also clears the globals that the first one was written from.
    // Without this, the checks on version, thickness and jump speed would pass on leftovers even
    // if read() ignored those keys.
    back.reset();
    EXPECT_EQ(g_exportVersion, 0);
    back.read(config, "cnfg_");
    EXPECT_EQ(back.material, h.material);
    EXPECT_EQ(back.total_layers, 12);
    EXPECT_EQ(back.heat_temp, 120);
    EXPECT_TRUE(back.Ti_N2);
    EXPECT_EQ(g_exportVersion, 20210702);
    EXPECT_EQ(g_exportThickness, 40);
    EXPECT_EQ(g_jumpSpeed, 3000.0);

    // These keys have no prefix because read() gets an empty one below.
    KeyValueConfig junk;
    junk.valueOf("wind_flow") = "abc";
    junk.valueOf("thickness") = "25um";
    // Text without a number falls back to the default and not to the value held before:
    // total_layers was 12 and becomes 100. A leading number is still used, so "25um" gives 25.
    junk.valueOf("total_layers") = "";
    back.read(junk, std::string());
    EXPECT_EQ(back.wind_flow, 5.f);
    EXPECT_EQ(g_exportThickness, 25);
    EXPECT_EQ(back.total_layers, 100);
}

TEST_F(Exporter, BinaryHeaderOfTheOldestAndTheDigitVersions)
{
    JobHeader h;
    h.reset();
    h.total_layers = 7;
    h.material = QStringLiteral("Ti64");
    g_exportThickness = 25;

    // The oldest layout holds just three integers, thickness and layer count among them, and no
    // material, so its size does not depend on the text.
    g_exportVersion = 20180516;
    // The writer fills a buffer that is sized beforehand by binarySize(), so the size and the
    // write must be taken under the same export version.
    QByteArray v3(int(h.binarySize()), '\0');
    ByteWriter w3(v3);
    ASSERT_TRUE(h.writeBinary(w3));
    EXPECT_EQ(v3.size(), 12);
    EXPECT_EQ(v3.toStdString(), Bytes().i32(12).i32(25).i32(7).s);

    // Six integers (24 bytes), four floats (16), two single bytes and the text length (4) make 46
    // bytes; the four bytes of "Ti64" bring it to 50.
    g_exportVersion = 20200902;
    QByteArray v4(int(h.binarySize()), '\0');
    ByteWriter w4(v4);
    ASSERT_TRUE(h.writeBinary(w4));
    EXPECT_EQ(v4.size(), 50);
    const std::string want = Bytes()
                                 .i32(20200902)
                                 .i32(12)
                                 .i32(25)
                                 .i32(7)
                                 .i32(80)
                                 .i32(28)
                                 .f32(2.f)
                                 .f32(5.f)
                                 .f32(0.8f)
                                 .f32(0.2f)
                                 .u8(0)
                                 .u8(0)
                                 .u32(4)
                                 .s +
                             "Ti64";
    EXPECT_EQ(v4.toStdString(), want);

    // limit_ap never reaches the file: printers read the constant.
    h.limit_ap = 9.f;
    // The fixed part is 42 bytes here, four fewer than for 20200902, so the constant 5 sits at
    // offset 24 instead of 28. The material takes 8 bytes for four characters.
    g_exportVersion = 20220610;
    QByteArray v6(int(h.binarySize()), '\0');
    ByteWriter w6(v6);
    ASSERT_TRUE(h.writeBinary(w6));
    EXPECT_EQ(v6.size(), 42 + 8);
    EXPECT_EQ(v6.mid(24, 4).toStdString(), Bytes().f32(5.f).s);
}

// Each record states its size in one method and writes itself in another. A field added to one of
// them but not to the other, for any version listed, fails here.
TEST_F(Exporter, EverySizeMatchesItsWriterForEveryVersion)
{
    ScanDataExporter& e = ScanDataExporter::instance();
    fillSample(e);
    for (const int32_t v : {20170101, 20180516, 20190101, 20200902, 20210702, 20220610, 20250227, 20260117}) {
        SCOPED_TRACE(v);
        g_exportVersion = v;
        // The record encoders are chosen from the export version, so they have to be selected
        // again after each change of it and before sizes are taken.
        selectRecordEncoders();
        // The write must succeed and also end exactly at the buffer's end; an oversized buffer
        // would otherwise pass and leave zero bytes behind the record.
        const auto exact = [](size_t size, const std::function<bool(ByteWriter&)>& write) {
            QByteArray bytes(int(size), '\0');
            ByteWriter out(bytes);
            EXPECT_TRUE(write(out));
            EXPECT_TRUE(out.atEnd());
        };
        exact(e.header.binarySize(), [&](ByteWriter& out) { return e.header.writeBinary(out); });
        exact(e.bench.binarySize(), [&](ByteWriter& out) { return e.bench.writeBinary(out); });
        for (const auto& p : e.parts)
            exact(p.second.binarySize(), [&](ByteWriter& out) { return p.second.writeBinary(out); });
        const QByteArray all = e.headerBytes();
        // Besides the records themselves the whole header has 28 fixed bytes, so no padding may
        // appear between records.
        size_t sum = e.header.binarySize() + 24 + e.bench.binarySize() + 4;
        for (const auto& p : e.parts)
            sum += p.second.binarySize();
        EXPECT_EQ(size_t(all.size()), sum);
    }
}

TEST_F(Exporter, PlatformAndPartRecordsPerVersion)
{
    ScanDataExporter& e = ScanDataExporter::instance();
    fillSample(e);
    JobPart& a = e.parts[3];
    JobBox raw;
    const int32_t values[6] = {1000, 2000, 0, 5000, 6000, 3001};
    std::copy(values, values + 6, raw.v);
    // setBox() applies out_in while storing the box, so the offset must already be in the record;
    // fillSample() has set it to -5.
    a.setBox(raw);

    g_exportVersion = 20200902;
    selectRecordEncoders();
    QByteArray bench(int(e.bench.binarySize()), '\0');
    ByteWriter wb(bench);
    ASSERT_TRUE(e.bench.writeBinary(wb));
    // The 2 x 2 platform gives four entries. This version ends with them as the digit characters 1
    // to 4, the next one writes a count and then the byte values 1 to 4.
    EXPECT_EQ(bench.right(4).toStdString(), "1234");

    g_exportVersion = 20210702;
    selectRecordEncoders();
    e.bench.shape = 1;
    QByteArray bench5(int(e.bench.binarySize()), '\0');
    ByteWriter wb5(bench5);
    ASSERT_TRUE(e.bench.writeBinary(wb5));
    EXPECT_EQ(bench5.toStdString(),
              Bytes().i32(2).i32(2).f32(140).f32(140).f32(140).u8(1).u32(4).u8(1).u8(2).u8(3).u8(4).s);

    QByteArray part(int(a.binarySize()), '\0');
    ByteWriter wp(part);
    ASSERT_TRUE(a.writeBinary(wp));
    Bytes want;
    // Minimums grow by out_in (-5), maximums shrink by it; axis by axis.
    want.le(uint16_t(3)).i16(-5).i16(7).f32(1.5f).i32(995).i32(5005).i32(1995).i32(6005).i32(-5).i32(3006);
    // The length counts characters, not bytes: the name has 5 characters and takes 10 bytes after
    // its length.
    want.u32(5);
    for (const QChar c : QStringLiteral("齿冠(1)"))
        want.le(uint16_t(c.unicode()));
    want.u32(4);
    for (const QChar c : QStringLiteral("Plan"))
        want.le(uint16_t(c.unicode()));
    EXPECT_EQ(part.toStdString(), want.s);

    // Only the version number changes here, without a new encoder selection, and the two offsets
    // turn from 16-bit numbers into the text "-5/7" behind its length 4.
    g_exportVersion = 20200902;
    QByteArray part4(int(a.binarySize()), '\0');
    ByteWriter wp4(part4);
    ASSERT_TRUE(a.writeBinary(wp4));
    EXPECT_TRUE(part4.contains(QByteArray("\x04\0\0\0-5/7", 8)));
}

// An empty box is not shifted from its huge marker values. The minimums become out_in itself and
// the maximums its negative, as if a box of zeros had been shrunk: 0 + 20 and 0 - 20.
TEST_F(Exporter, EmptyPartBoxBecomesTheOutInSentinel)
{
    JobPart p;
    p.out_in = 20;
    p.setBox(JobBox());
    const int32_t want[6] = {20, 20, 20, -20, -20, -20};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(p.box.v[i], want[i]);
}

TEST_F(Exporter, LocalTextsDoNotFollowTheLocale)
{
    JobHeader h;
    h.reset();
    h.material = QStringLiteral("钛合金Ti");
    g_exportVersion = 20200902;
    const auto bytes = [&h] {
        QByteArray out(int(h.binarySize()), '\0');
        ByteWriter w(out);
        h.writeBinary(w);
        return out;
    };
    // Both the C locale and Qt's codec are switched, since a conversion could depend on either.
    // ISO-8859-1 cannot hold the Chinese characters, so a locale-bound conversion would give
    // different bytes. The codec is process-wide and is put back before the checks.
    QTextCodec* const before = QTextCodec::codecForLocale();
    std::setlocale(LC_ALL, "C");
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    const QByteArray plain = bytes();
    std::setlocale(LC_ALL, "C.UTF-8");
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    const QByteArray utf8 = bytes();
    QTextCodec::setCodecForLocale(before);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(plain, utf8);
    // Three two-byte characters and two ASCII ones.
    EXPECT_EQ(plain.size(), 46 + 8);
    EXPECT_EQ(gf_jobLocalText(QStringLiteral("Ti")), QByteArray("Ti"));
}

TEST_F(Exporter, LayersPartsAndFieldSlots)
{
    ScanDataExporter& e = ScanDataExporter::instance();
    g_exportThickness = 30;
    e.header.total_layers = 3;
    // resetLayers() builds the table from the layer count and the thickness, so both are set
    // first. Layers count from 1 and z is the middle of the layer: 30 / 2 = 15 for layer 1, 2 * 30
    // + 15 = 75 for layer 3.
    e.resetLayers();
    ASSERT_EQ(e.layers.size(), 3u);
    EXPECT_EQ(e.layers.begin()->first, 1);
    EXPECT_EQ(e.layers[1].z, 15);
    EXPECT_EQ(e.layers[3].z, 75);
    EXPECT_EQ(e.layers[2].powder, 1.f);
    e.header.total_layers = 0;
    e.resetLayers();
    EXPECT_TRUE(e.layers.empty());

    JobPart& fresh = e.partRecord(4);
    EXPECT_EQ(fresh.id, 0);
    EXPECT_TRUE(fresh.name.isEmpty());
    fresh.id = 4;
    fresh.galvas = {0x101, 0x300};

    // Part 5 lives under part 4's root: its paths carry 4 and leave 4's list alone.
    setPartIdRemap(5, 4);
    std::vector<LayerScanPath> paths(4);
    // A slot number is the field times 0x100 plus the slot: field 1 slot 2 gives 0x102, field 2
    // slot 0 gives 0x200. The paths with 0x707 and 0x909 must not show up in the result.
    paths[0].tag = ScanTag::make(4, 0, 1, 2, 2, 0);
    paths[1].tag = ScanTag::make(4, 0, 2, 0, 2, 6);
    paths[2].tag = ScanTag::make(5, 0, 7, 7, 2, 0);
    paths[3].tag = ScanTag::make(4, 0, 9, 9, 2, 0); // no points
    for (int i = 0; i < 3; ++i)
        paths[i].points.resize(2);
    std::vector<LayerScanPath*> list;
    for (LayerScanPath& p : paths)
        list.push_back(&p);
    const auto used = gf_collectFieldSlots(list);
    ASSERT_EQ(used.size(), 1u);
    e.mergeFieldSlots(used);
    // An empty list leaves part 4 as it is, and slots for a part without a record are dropped
    // instead of creating one. The merged list is sorted and keeps the entries that were there
    // before.
    e.mergeFieldSlots({{4, {}}, {8, {0x505}}});
    EXPECT_EQ(e.parts[4].galvas, (std::vector<int32_t>{0x101, 0x102, 0x200, 0x300}));
    EXPECT_EQ(e.parts.count(8), 0u);
}

TEST_F(Exporter, LaserRecordsFollowTheRegionTable)
{
    bvk::ProcessParam plan;
    // This speed is set so that the check below can tell a fixed 0 from a copied value; the power
    // of the same laser does reach the record.
    plan.sprt.inner.speed = 777.f;
    plan.sprt.inner.power = 150.f;
    plan.nrml.shell.laser.power = 210.f;
    plan.init.hatch.ringx = 3.f;
    plan.init.hatch.speed = 800.f;
    plan.init.outer.speed = 500.f;
    plan.init.outer.power = 111.f;
    plan.init.inner.speed = 450.f;
    plan.upsk.outer.skyw = true;
    ScanDataExporter& e = ScanDataExporter::instance();
    bvk::Slicer2D::fillLaserRecords(2, plan);
    EXPECT_EQ(e.lasers.size(), 16u);
    EXPECT_EQ(e.lasers.count(gf_laserKey(2, 5, 6)), 0u);
    EXPECT_EQ(e.lasers[gf_laserKey(2, 0, 0)].ringx, 3.f);
    // Initial layers: contours and holes with their own lasers, not the hatch's.
    EXPECT_EQ(e.lasers[gf_laserKey(2, 0, 0)].speed, 800.f);
    EXPECT_EQ(e.lasers[gf_laserKey(2, 0, 6)].speed, 500.f);
    EXPECT_EQ(e.lasers[gf_laserKey(2, 0, 6)].power, 111.f);
    EXPECT_EQ(e.lasers[gf_laserKey(2, 0, 10)].speed, 450.f);
    EXPECT_EQ(e.lasers[gf_laserKey(2, 1, 10)].speed, 0.f); // printers expect it so
    EXPECT_EQ(e.lasers[gf_laserKey(2, 1, 10)].power, 150.f);
    EXPECT_EQ(e.lasers[gf_laserKey(2, 5, 0)].power, 210.f);
    EXPECT_EQ(e.lasers[gf_laserKey(2, 3, 6)].skyw, 1);
    // The part id sits above the low 16 bits of the key, so the hatch of region 0 of part 2 has
    // the lowest key, 0x20000.
    EXPECT_EQ(e.lasers.begin()->first, 0x20000u);
}

TEST_F(Exporter, PartRecordScalesAndAddsErasedLayers)
{
    bvk::ProcessParam plan;
    plan.name = QStringLiteral("P");
    // Only the x scale is set, so x is doubled and y is not: 3 mm becomes 6000 - 5 = 5995 um,
    // while 4 mm becomes 4000 - 5 = 3995.
    plan.slic.scale[0] = 2.f;
    // Only the low byte counts as the offset, so 0x105 acts as 5 and not as 261.
    plan.slic.outin = 0x105; // low byte 5
    plan.slic.inout = 3;
    // The erased layers raise the top of the box by 2 * 30 = 60 um.
    plan.slic.erase = 2;
    g_exportThickness = 30;
    bvk::Part3D part(6);
    part.name = QStringLiteral("cube");
    bvk::Primitive<3, 2, float> box;
    box.x0 = 1.f;
    box.y0 = 2.f;
    box.z0 = 0.f;
    box.x1 = 3.f;
    box.y1 = 4.f;
    box.z1 = 10.f;
    JobPart rec;
    gf_fillPartRecord(rec, part, plan, box);
    EXPECT_EQ(rec.id, 6);
    EXPECT_EQ(rec.param, QStringLiteral("P"));
    EXPECT_EQ(rec.out_in, 5);
    EXPECT_EQ(rec.scale, 2.f);
    const int32_t want[6] = {2005, 2005, 5, 5995, 3995, 10000 + 1 + 60 - 5};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rec.box.v[i], want[i]) << i;
}

TEST_F(Exporter, ScanFolderIsRefusedWithoutAProperBufferFolder)
{
    EXPECT_TRUE(gf_exportScanDir(QString()).isEmpty());
    EXPECT_TRUE(gf_exportScanDir(QStringLiteral("  ")).isEmpty());
    EXPECT_TRUE(gf_exportScanDir(QStringLiteral("/")).isEmpty());
    // The path is resolved before it is judged: this one leads to the root and is refused like the
    // root itself.
    EXPECT_TRUE(gf_exportScanDir(QStringLiteral("/tmp/..")).isEmpty());
    EXPECT_EQ(gf_exportScanDir(QStringLiteral("/tmp/buf/")), QStringLiteral("/tmp/buf/scan"));
}

TEST_F(Exporter, JobFilesOfTheEarlierVersions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScanDataExporter& e = ScanDataExporter::instance();
    fillSample(e);
    const struct {
        int32_t version;
        bool versionFile;
        int files;
    } cases[] = {{20180516, false, 1}, {20200902, true, 3}, {20210702, true, 3}, {20220610, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Files of the previous version would spoil the count. Removing the folder takes the
        // folder itself away too, so it is created again.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        g_exportVersion = c.version;
        selectRecordEncoders();
        ASSERT_EQ(e.writeJobFiles(dir.path()), 0);
        const QStringList names = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        EXPECT_EQ(names.size(), c.files);
        // From this version on the job data goes into one database file, so the checks on the
        // header file and version.txt do not apply.
        if (c.version >= 20220610) {
            EXPECT_EQ(names, QStringList{QStringLiteral("scan_info.db")});
            continue;
        }
        // The header file carries the MD5 of its content in its name, so building the header again
        // under the same version must give identical bytes.
        const QByteArray head = e.headerBytes();
        EXPECT_TRUE(names.contains(QStringLiteral("scan_head.") +
                                   QString::fromLatin1(gf_md5Hex(head.constData(), size_t(head.size())))));
        QByteArray version;
        // The return value tells whether the file could be read, so it doubles as the check that
        // version.txt is absent for 20180516.
        EXPECT_EQ(gf_readTextFile(version, dir.filePath(QStringLiteral("version.txt"))), c.versionFile);
        if (c.versionFile)
            EXPECT_EQ(version, QByteArray::number(c.version));
    }
}

} // namespace
