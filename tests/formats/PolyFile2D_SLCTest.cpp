#include "FormatFixtures.h"
#include "SliceFileDecoders.h"
#include "SliceFixtures.h"

#include "formats/MeshFileData.h"
#include "formats/PolyFile2D_SLC.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

using bvk::PolyFile2D_SLC;

namespace {

const char* const kDefaultPackage = "MATERIALISE C-TOOLS 2.xx";

struct Bytes : LittleEndianFields<Bytes> {
    Bytes& boundary(std::initializer_list<float> xy)
    {
        u32(uint32_t(xy.size() / 2)).u32(0);
        for (float v : xy)
            f32(v);
        return *this;
    }
};

// Header text, header end, reserved block and a sampling table of entries rows.
QByteArray slcHead(const QByteArray& text, int entries = 1)
{
    QByteArray out = text + "\r\n\x1a" + QByteArray(256, ' ');
    out += char(entries);
    for (int i = 0; i < 16 * entries; ++i)
        out += char(0x11);
    return out;
}

const std::initializer_list<float> kClosedSquare = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0};

QByteArray oneSquareFile(const QByteArray& header, int entries = 1)
{
    return slcHead(header, entries) + Bytes().f32(1).u32(1).boundary(kClosedSquare).f32(0.1f).u32(0xFFFFFFFF).data;
}

struct PackageGuard {
    ~PackageGuard() { PolyFile2D_SLC::setSlcPackageName(kDefaultPackage); }
};

} // namespace

class SlcFormat : public FormatTest
{
protected:
    bool load(PolyFile2D_SLC& slc, const QByteArray& bytes)
    {
        clearCache();
        writeAll(path("in.slc"), bytes);
        return slc.loadFile(path("in.slc"));
    }

    bool save(const bvk::SliceLayers2D& stack, const char* name, const std::string& options = "", int mode = 2)
    {
        MeshFileData record;
        record.layers = stack;
        record.options = options;
        return record.saveMeshFile(path(name), mode);
    }

    PackageGuard m_package;
};

TEST_F(SlcFormat, WrittenBytesOfATwoLayerStack)
{
    bvk::SliceLayers2D stack;
    stack.thickness = 5.0f;
    stack.layers[2].z = 0.0f;
    stack.layers[2].polylines.push_back(slicePolyline(bvk::kPolylineOuter, 1, {{0, 0}, {10, 0}, {10, 20}, {0, 20}}));
    stack.layers[2].polylines.push_back(slicePolyline(bvk::kPolylineLine, 2, {{1, 1}, {2, 2}}));
    stack.layers[3].z = 2.5f; // empty: dropped
    stack.layers[4].z = 5.0f;
    stack.layers[4].polylines.push_back(slicePolyline(bvk::kPolylineInner, 3, {{1, 1}, {1, 2}, {2, 2}}));

    const QByteArray expected =
        QByteArray("-SLCVER 2.0 -UNIT MM -TYPE PART -PACKAGE MATERIALISE C-TOOLS 2.xx -EXTENTS 0,10 0,20 0,5 \r\n\x1a") +
        QByteArray(256, ' ') + char(1) +
        Bytes()
            .f32(0).f32(5).f32(0).f32(0)
            .f32(0).u32(2).boundary({0, 0, 10, 0, 10, 20, 0, 20, 0, 0}).boundary({1, 1, 2, 2, 1, 1})
            .f32(5).u32(1).boundary({1, 1, 1, 2, 2, 2, 1, 1})
            .f32(10).u32(0xFFFFFFFF)
            .data;
    // Binary whatever the mode asked.
    for (int mode : {1, 2}) {
        ASSERT_TRUE(save(stack, "two.slc", "", mode));
        const QByteArray bytes = readAll(path("two.slc"));
        EXPECT_EQ(bytes.toHex().toStdString(), expected.toHex().toStdString()) << mode;
    }
}

TEST_F(SlcFormat, VersionAndUnitOfTheHeader)
{
    struct Case {
        QByteArray header;
        float scale; // 0: no layers
    };
    const Case cases[] = {
        {"-SLCVER 2.0 -UNIT MM -TYPE PART", 1.0f},
        {"-UNIT MM -TYPE PART", 1.0f},
        {"-SLCVER 1.0 -UNIT MM -TYPE PART", 0.0f},
        {"-SLCVER abc -UNIT MM -TYPE PART", 0.0f},
        {"-TYPE PART -SLCVER", 1.0f}, // a key without a value is not looked at
        {"-SLCVER 1.9995 -UNIT MM", 1.0f},
        {"-SLCVER 2.0 -UNIT inch -TYPE PART", 25.4f},
        {"-SLCVER 2.0\n-UNIT cm\n-TYPE PART", 10.0f},
        {"-SLCVER 2.0 -UNIT INCH -TYPE PART", 25.4f},
        {"-SLCVER 2.0 -UNIT Cm -TYPE PART", 10.0f},
        {"-slcver 1.0 -UNIT MM -TYPE PART", 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.toStdString());
        PolyFile2D_SLC slc;
        const bool loaded = load(slc, oneSquareFile(c.header));
        ASSERT_EQ(loaded, c.scale != 0.0f);
        EXPECT_EQ(slc.mode, 2);
        if (!loaded)
            continue;
        const auto& layer = slc.layers.layers.at(1);
        EXPECT_FLOAT_EQ(layer.z, c.scale);
        ASSERT_EQ(layer.polylines.size(), 1u);
        EXPECT_FLOAT_EQ(layer.polylines[0].box.x1, 10.0f * c.scale);
    }
    // Not an SLC file without the header end in its first 2048 bytes.
    PolyFile2D_SLC late;
    EXPECT_FALSE(load(late, QByteArray(2100, ' ') + oneSquareFile("-SLCVER 2.0")));
    EXPECT_TRUE(late.digest.empty());
}

TEST_F(SlcFormat, SamplingTableAndTermination)
{
    // The entry count is honoured whatever it says.
    for (int entries : {0, 1, 3}) {
        PolyFile2D_SLC slc;
        ASSERT_TRUE(load(slc, oneSquareFile("-SLCVER 2.0 -UNIT MM", entries))) << entries;
        EXPECT_EQ(slc.layers.layers.size(), 1u);
    }
    PolyFile2D_SLC empty;
    EXPECT_FALSE(load(empty, slcHead("-SLCVER 2.0 -UNIT MM") + Bytes().f32(0.1f).u32(0xFFFFFFFF).data));
    EXPECT_TRUE(empty.layers.layers.empty());
    EXPECT_EQ(empty.digest.size(), 32u);
    // A table that runs past the end.
    PolyFile2D_SLC cut;
    EXPECT_FALSE(load(cut, slcHead("-SLCVER 2.0", 1).left(270 + 8)));
    QByteArray lying = oneSquareFile("-SLCVER 2.0");
    lying[lying.indexOf("\r\n\x1a") + 3 + 256] = char(200);
    EXPECT_FALSE(load(cut, lying));
}

TEST_F(SlcFormat, BoundariesAreClassifiedOnReading)
{
    bvk::SliceLayers2D stack;
    stack.thickness = 0.1f;
    stack.layers[1].z = 0.1f;
    stack.layers[1].polylines = {sliceSquare(0, 0, 10, false, 5), sliceSquare(2, 2, 3, true, 6),
                                 slicePolyline(bvk::kPolylineUnset, 7, {{0, 0}, {1, 1}, {2, 0}})};
    ASSERT_TRUE(save(stack, "sq.slc"));
    MeshFileData record;
    ASSERT_EQ(record.loadMeshFile(path("sq.slc")), 2);
    const auto& lines = record.layers.layers.at(1).polylines;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].kind, bvk::kPolylineOuter);
    EXPECT_EQ(lines[0].points.size(), 4u);
    EXPECT_FLOAT_EQ(lines[0].area, 100.0f);
    EXPECT_EQ(lines[1].kind, bvk::kPolylineInner);
    EXPECT_FLOAT_EQ(lines[1].area, -9.0f);
    EXPECT_EQ(lines[2].kind, bvk::kPolylineLine);
    EXPECT_EQ(lines[2].area, 0.0f);
    for (const FloatPolyline& p : lines)
        EXPECT_EQ(p.tag, 0); // SLC has no tags

    // Closing needs four points: a 3-point boundary back on its start stays open; it runs out
    // and back along one segment, which is how open lines are written, and reads as that line.
    PolyFile2D_SLC slc;
    ASSERT_TRUE(load(slc, slcHead("-SLCVER 2.0") +
                              Bytes().f32(1).u32(2).boundary({0, 0, 5, 5, 0, 0}).boundary({0, 0}).f32(0).u32(~0u).data));
    const auto& read = slc.layers.layers.at(1).polylines;
    ASSERT_EQ(read.size(), 1u); // the 1-vertex boundary is dropped
    EXPECT_EQ(read[0].kind, bvk::kPolylineLine);
    EXPECT_EQ(read[0].points.size(), 2u);
}

TEST_F(SlcFormat, HatchesAreWrittenOnlyWithTheFlag)
{
    bvk::SliceLayers2D stack;
    stack.thickness = 0.1f;
    stack.layers[1].z = 0.1f;
    stack.layers[1].polylines = {slicePolyline(bvk::kPolylineHatch, 1, {{0, 0}, {4, 0}, {0, 1}, {4, 1}, {9, 9}})};
    ASSERT_TRUE(save(stack, "none.slc"));
    decoded::SlcFile file;
    ASSERT_EQ(decoded::decodeSlc(readAll(path("none.slc")), file), QString());
    ASSERT_EQ(file.layers.size(), 1u);
    EXPECT_TRUE(file.layers[0].polylines.empty());

    stack.flag = 1;
    ASSERT_TRUE(save(stack, "hatch.slc"));
    ASSERT_EQ(decoded::decodeSlc(readAll(path("hatch.slc")), file), QString());
    ASSERT_EQ(file.layers.at(0).polylines.size(), 2u);
    // Each segment a thin closed boundary, out and back.
    EXPECT_EQ(file.layers[0].polylines[1].points, (std::vector<std::pair<double, double>>{{0, 1}, {4, 1}, {0, 1}}));
    MeshFileData record;
    ASSERT_EQ(record.loadMeshFile(path("hatch.slc")), 2);
    const auto& lines = record.layers.layers.at(1).polylines;
    ASSERT_EQ(lines.size(), 2u);
    for (const FloatPolyline& p : lines) {
        EXPECT_EQ(p.kind, bvk::kPolylineLine);
        EXPECT_EQ(p.points.size(), 2u);
    }
    EXPECT_EQ(lines[1].points[1].x, 4.0f);
    EXPECT_EQ(lines[1].points[1].y, 1.0f);
}

TEST_F(SlcFormat, TypeAndPackageFromTheOptions)
{
    struct Step {
        const char* options;
        const char* header;
    };
    const Step steps[] = {
        {"", "-TYPE PART -PACKAGE MATERIALISE C-TOOLS 2.xx -EXTENTS"},
        {"1,ACME-7,", "-TYPE SUPPORT -PACKAGE ACME-7 -EXTENTS"},
        {"7,", "-TYPE PART -PACKAGE ACME-7 -EXTENTS"},
        {"2", "-TYPE WEB -PACKAGE ACME-7 -EXTENTS"},
        {"", "-TYPE PART -PACKAGE ACME-7 -EXTENTS"},
        {"x,Other", "-TYPE PART -PACKAGE Other -EXTENTS"},
    };
    bvk::SliceLayers2D stack;
    stack.thickness = 0.05f;
    stack.layers[1].polylines.push_back(sliceSquare(0, 0, 1, false));
    for (const Step& s : steps) {
        ASSERT_TRUE(save(stack, "t.slc", s.options));
        EXPECT_TRUE(readAll(path("t.slc")).contains(s.header)) << s.options;
    }
}

TEST_F(SlcFormat, LayersWithoutPolylinesLeaveTableAndTermination)
{
    bvk::SliceLayers2D stack;
    stack.thickness = 0.2f;
    stack.layers[1].z = 0.1f;
    stack.layers[2].z = 0.3f;
    ASSERT_TRUE(save(stack, "empty.slc"));
    const QByteArray bytes = readAll(path("empty.slc"));
    const int rest = bytes.indexOf("\r\n\x1a") + 3 + 256;
    EXPECT_EQ(bytes.mid(rest).toHex().toStdString(),
              (QByteArray(1, char(1)) + Bytes().f32(0).f32(0.2f).f32(0).f32(0).f32(0.2f).u32(0xFFFFFFFF).data)
                  .toHex()
                  .toStdString());
}

// A file cut anywhere before its termination record, or whose counts run past its end, is
// refused whole with a message: never its first layers without a word.
// The sampling table always carries a positive thickness: a stack without one takes its most
// frequent layer gap, and one that has no gap (a single layer) is not written.
TEST_F(SlcFormat, AStackWithoutThicknessTakesItsLayerGapOrIsRefused)
{
    bvk::SliceLayers2D stack;
    for (int id = 1; id <= 4; ++id) {
        stack.layers[id].z = 0.015f + 0.03f * float(id - 1);
        stack.layers[id].polylines.push_back(sliceSquare(0, 0, 5, false));
    }
    for (float thickness : {0.0f, -0.03f, NAN}) {
        SCOPED_TRACE(thickness);
        stack.thickness = thickness;
        ASSERT_TRUE(save(stack, "gap.slc"));
        decoded::SlcFile file;
        ASSERT_EQ(decoded::decodeSlc(readAll(path("gap.slc")), file), QString());
        EXPECT_NEAR(file.table[0][1], 0.03f, 1e-6f);
        EXPECT_NEAR(file.endZ, 0.135f, 1e-6f);
    }
    bvk::SliceLayers2D single;
    single.layers[1].z = 0.015f;
    single.layers[1].polylines.push_back(sliceSquare(0, 0, 5, false));
    formatLog().clear();
    EXPECT_FALSE(save(single, "single.slc"));
    EXPECT_FALSE(QFileInfo::exists(path("single.slc")));
    EXPECT_EQ(formatLog(), QStringList{"SLC Error: No layer thickness"});
}

TEST_F(SlcFormat, CutAndLyingFilesAreRefused)
{
    bvk::SliceLayers2D stack = randomSliceStack(11, 4);
    stack.flag = 1;
    ASSERT_TRUE(save(stack, "full.slc"));
    const QByteArray full = readAll(path("full.slc"));
    auto parse = [](PolyFile2D_SLC& slc, const QByteArray& bytes) {
        slc.fileData = bytes.toStdString();
        slc.fileData.shrink_to_fit();
        slc.parseBinary();
    };
    PolyFile2D_SLC whole;
    parse(whole, full);
    ASSERT_EQ(whole.layers.layers.size(), 4u);
    const int start = full.indexOf("\r\n\x1a");
    for (int size = start; size < full.size(); ++size) {
        formatLog().clear();
        PolyFile2D_SLC cut;
        parse(cut, full.left(size));
        ASSERT_TRUE(cut.layers.layers.empty()) << size;
        ASSERT_EQ(formatLog().size(), 1) << size;
        EXPECT_TRUE(formatLog().front().startsWith("SLC Error: ")) << size;
    }
    const QByteArray lying[] = {
        Bytes().f32(1).u32(1).boundary({0, 0, 1, 1}).f32(2).u32(0x20000000).boundary({0, 0, 1, 1}).data,
        Bytes().f32(1).u32(1).boundary({0, 0, 1, 1}).f32(2).u32(1).u32(0xFFFFFFF0).u32(0).f32(0).data,
        Bytes().f32(1).u32(2).boundary({0, 0, 1, 1}).u32(3).u32(0).f32(1).f32(1).data,
        // every record whole, but no termination
        Bytes().f32(1).u32(1).boundary({0, 0, 1, 1}).data,
    };
    for (const QByteArray& body : lying) {
        PolyFile2D_SLC slc;
        EXPECT_FALSE(load(slc, slcHead("-SLCVER 2.0") + body));
        EXPECT_TRUE(slc.layers.layers.empty());
    }
    EXPECT_TRUE(cacheFiles().isEmpty());
    std::mt19937 rng(3);
    for (int round = 0; round < 30; ++round) {
        Bytes garbage;
        for (int i = 0; i < 300; ++i)
            garbage.u32(i % 5 == 1 ? rng() % 4 : rng());
        PolyFile2D_SLC slc;
        load(slc, slcHead("-SLCVER 2.0") + garbage.data);
        for (const auto& entry : slc.layers.layers) {
            for (const FloatPolyline& p : entry.second.polylines)
                EXPECT_TRUE(p.kind == 5 || p.kind == 6 || p.kind == 10) << int(p.kind);
        }
    }
}

// Eight bytes make an empty layer record; a file of more than the layer limit of them is refused
// before its layers fill the memory, one just at the limit is read.
TEST_F(SlcFormat, MoreLayersThanTheLimitAreRefused)
{
    const size_t limit = PolyFile2D_SLC::kMaxLayers;
    for (size_t count : {limit, limit + 1}) {
        SCOPED_TRACE(count);
        Bytes body;
        body.data.reserve(int(8 * count + 16));
        for (size_t i = 0; i < count; ++i)
            body.f32(0.01f * float(i)).u32(0);
        body.f32(0.01f).u32(0xFFFFFFFF);
        formatLog().clear();
        PolyFile2D_SLC slc;
        slc.fileData = (slcHead("-SLCVER 2.0") + body.data).toStdString();
        slc.parseBinary();
        EXPECT_EQ(slc.layers.layers.size(), count <= limit ? count : 0u);
        EXPECT_EQ(formatLog(), count <= limit ? QStringList() : QStringList{"SLC Error: More than 1048576 layers"});
    }
}

TEST_F(SlcFormat, WrittenFilesDecodeIndependentlyAndReadBack)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        for (uint8_t flag : {0, 1}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " flag " + std::to_string(flag));
            bvk::SliceLayers2D stack = randomSliceStack(seed, 12);
            stack.flag = flag;
            ASSERT_TRUE(save(stack, "rt.slc"));
            const QByteArray bytes = readAll(path("rt.slc"));
            decoded::SlcFile file;
            ASSERT_EQ(decoded::decodeSlc(bytes, file), QString());
            EXPECT_EQ(file.header["-SLCVER"], "2.0");
            EXPECT_EQ(file.header["-UNIT"], "MM");
            ASSERT_EQ(file.table.size(), 1u);
            EXPECT_EQ(file.table[0], (std::vector<float>{0.05f, 0.05f, 0.0f, 0.0f}));
            EXPECT_EQ(file.endZ, float(file.layers.back().z) + 0.05f);

            size_t l = 0, loops = 0, lines = 0;
            for (const auto& entry : stack.layers) {
                if (entry.second.polylines.empty())
                    continue;
                ASSERT_LT(l, file.layers.size());
                const decoded::Layer& got = file.layers[l++];
                EXPECT_EQ(float(got.z), entry.second.z);
                std::vector<std::vector<std::pair<double, double>>> want;
                for (const FloatPolyline& p : entry.second.polylines) {
                    if (tooShort(p) || (p.kind == bvk::kPolylineHatch && !flag))
                        continue;
                    if (p.kind == bvk::kPolylineHatch) {
                        for (size_t s = 0; s + 1 < p.points.size(); s += 2)
                            want.push_back({{p.points[s].x, p.points[s].y},
                                            {p.points[s + 1].x, p.points[s + 1].y},
                                            {p.points[s].x, p.points[s].y}});
                        continue;
                    }
                    want.emplace_back();
                    for (const auto& q : p.points)
                        want.back().emplace_back(q.x, q.y);
                    if (writtenAsLoop(p)) {
                        want.back().push_back(want.back().front());
                        ++loops;
                    } else {
                        // Open lines go out and back: SLC boundaries are closed.
                        for (size_t k = p.points.size() - 1; k-- > 0;)
                            want.back().emplace_back(p.points[k].x, p.points[k].y);
                        ++lines;
                    }
                }
                ASSERT_EQ(got.polylines.size(), want.size());
                for (size_t k = 0; k < want.size(); ++k)
                    EXPECT_EQ(got.polylines[k].points, want[k]);
            }
            EXPECT_EQ(l, file.layers.size());

            // Read back: every loop returns with its kind; open lines and hatch segments as kind 5.
            PolyFile2D_SLC slc;
            ASSERT_TRUE(load(slc, bytes));
            size_t readLoops = 0;
            for (const auto& entry : slc.layers.layers) {
                for (const FloatPolyline& p : entry.second.polylines) {
                    if (p.kind == bvk::kPolylineLine)
                        continue;
                    ++readLoops;
                    EXPECT_EQ(p.points.size(), 4u);
                    EXPECT_EQ(p.area > 0, p.kind == bvk::kPolylineOuter);
                }
            }
            EXPECT_EQ(readLoops, loops);
            EXPECT_GT(lines, 0u);
        }
    }
}

TEST_F(SlcFormat, PackageNameIsSharedSafelyBetweenThreads)
{
    const std::string names[] = {"A", std::string(300, 'b'), "C C C", std::string(70, 'd')};
    std::vector<std::thread> threads;
    std::atomic<bool> torn{false};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                PolyFile2D_SLC::setSlcPackageName(names[(t + i) % 4]);
                const std::string got = PolyFile2D_SLC::slcPackageName();
                if (std::find(std::begin(names), std::end(names), got) == std::end(names))
                    torn = true;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(torn);
}
