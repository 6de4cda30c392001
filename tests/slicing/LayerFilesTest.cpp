/*
 * Checks the binary forms of a layer's contours, its scan paths and the sort index that lists tags
 * per layer. Expected bytes are put together field by field and compared with what the encoders
 * write, then the readers turn bytes back into objects that are compared with the source. Further
 * tests feed the readers every possible cut of a file and counts far larger than the data behind
 * them. Stored sample files close the circle by being read and written back unchanged.
 */
#include "SlicingFixtures.h"

#include "foundation/TextHelpers.h"

using bvk::Contour;
using bvk::LayersManager;
using bvk::Polyline;
using namespace slicing_test;

namespace {

// Areas are compared exactly, because the float is stored as it is and no rounding is allowed on
// the way. A different point count leaves this helper before the loop, so the shorter list is
// never indexed past its end, but the calling test carries on.
void expectSamePolyline(const Polyline<2, int>& a, const Polyline<2, int>& b, const char* what)
{
    EXPECT_EQ(a.tag, b.tag) << what;
    EXPECT_EQ(a.kind, b.kind) << what;
    EXPECT_EQ(a.area, b.area) << what;
    EXPECT_EQ(a.box, b.box) << what;
    ASSERT_EQ(a.points.size(), b.points.size()) << what;
    for (size_t i = 0; i < a.points.size(); ++i)
        EXPECT_TRUE(a.points[i].x == b.points[i].x && a.points[i].y == b.points[i].y) << what << " " << i;
}

// The size checks come first because the loops advance two iterators together and test only the
// first one for its end. With unequal sizes the second would run off its container.
void expectSameContour(const Contour<2, int>& a, const Contour<2, int>& b)
{
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.box, b.box);
    ASSERT_EQ(a.polygons.size(), b.polygons.size());
    ASSERT_EQ(a.lines.size(), b.lines.size());
    for (auto pa = a.polygons.begin(), pb = b.polygons.begin(); pa != a.polygons.end(); ++pa, ++pb) {
        expectSamePolyline(pa->outer, pb->outer, "outer");
        ASSERT_EQ(pa->holes.size(), pb->holes.size());
        for (size_t h = 0; h < pa->holes.size(); ++h)
            expectSamePolyline(pa->holes[h], pb->holes[h], "hole");
    }
    for (auto la = a.lines.begin(), lb = b.lines.begin(); la != a.lines.end(); ++la, ++lb)
        expectSamePolyline(*la, *lb, "line");
}

// The buffer has exactly the size the contour announces. A write that fails or stops before the
// end shows that byteSize and writeBinary disagree about the layout.
std::string encodeForm(const Contour<2, int>& c)
{
    std::string bytes(c.byteSize(), '\0');
    ByteWriter w(&bytes[0], bytes.size());
    EXPECT_TRUE(c.writeBinary(w));
    EXPECT_TRUE(w.atEnd());
    return bytes;
}

// A record is the two-byte part number followed by the contour form, so it is always two bytes
// longer than the form alone.
std::string record(const Contour<2, int>& c, int16_t part)
{
    std::string out;
    gf_encodeContourRecord(out, c, part);
    return out;
}

} // namespace

TEST(LayerFiles, EmptyContourFormIs25Bytes)
{
    Contour<2, int> empty;
    Bytes want;
    // One flag byte, 16 bytes of box and two four-byte counts, for polygons and lines, make 25.
    // The empty box is stored inverted, with its minimum above its maximum.
    want.u8(1).box(0x10000009, 0x10000009, -268435455, -268435455).u32(0).u32(0);
    ASSERT_EQ(want.s.size(), 25u);
    EXPECT_EQ(empty.byteSize(), 25u);
    EXPECT_EQ(encodeForm(empty), want.s);
    EXPECT_EQ(record(empty, 7).size(), 27u);
}

TEST(LayerFiles, FourPointPolygonIs63Bytes)
{
    Contour<2, int> c;
    c.flag = 1;
    c.box = Box(0, 0, 1000, 2000);
    c.polygons.emplace_back();
    Polyline<2, int>& outer = c.polygons.back().outer;
    outer.points = {{0, 0}, {1000, 0}, {1000, 2000}, {0, 2000}};
    outer.kind = bvk::kPolylineOuter;
    outer.tag = -3;
    outer.area = 2.0f;
    outer.box = c.box;

    Bytes polygon;
    // The polygon takes 2 bytes of tag, 1 of kind, 4 of area, 16 of box, 4 of point count, 4 x 8
    // of points and 4 of hole count, which is 63.
    polygon.i16(-3).u8(6).f32(2.0f).box(0, 0, 1000, 2000).u32(4);
    polygon.i32(0).i32(0).i32(1000).i32(0).i32(1000).i32(2000).i32(0).i32(2000);
    polygon.u32(0); // holes
    ASSERT_EQ(polygon.s.size(), 63u);

    Bytes want;
    want.i16(10001).u8(1).box(0, 0, 1000, 2000).u32(1);
    want.s += polygon.s;
    want.u32(0);
    // The 17 is the flag and the box. The two fours are the polygon count before the 63-byte
    // polygon and the line count after it.
    EXPECT_EQ(c.byteSize(), 17u + 4 + 63 + 4);
    EXPECT_EQ(record(c, 10001), want.s);
}

TEST(LayerFiles, ScanFileOfThreeAndZeroPointsIs55Bytes)
{
    const uint64_t t1 = ScanTag::make(12, 3, 1, 2, 2, 6);
    const uint64_t t2 = ScanTag::make(12, 0, 0, 0, 5, 0);
    std::list<LayerScanPath> paths;
    paths.push_back(scanPath(t1, {{10, 20, 2}, {-30, 40, 1}, {50, -60, 0}}));
    paths.push_back(scanPath(t2, {}));

    Bytes want;
    // After the four-byte path count, each path has 12 bytes of tag and point count and then 9
    // bytes per point: 4 + (12 + 27) + 12 = 55.
    want.u32(2).u64(t1).u32(3);
    want.i32(10).i32(20).u8(2).i32(-30).i32(40).u8(1).i32(50).i32(-60).u8(0);
    want.u64(t2).u32(0);
    ASSERT_EQ(want.s.size(), 55u);
    std::string out;
    gf_encodeScanPaths(out, paths);
    EXPECT_EQ(out, want.s);

    SliceLayer layer;
    ASSERT_TRUE(layer.readScanPaths(out.data(), out.size()));
    ASSERT_EQ(layer.paths.size(), 2u);
    const LayerScanPath& p = layer.paths.front();
    EXPECT_EQ(p.tag, t1);
    ASSERT_EQ(p.points.size(), 3u);
    EXPECT_EQ(p.points[1].x, -30);
    EXPECT_EQ(p.points[1].flag, 1);
    // The file holds no box for a path, so the reader works it out from the points: x from -30 to
    // 50 and y from -60 to 40. The path without points keeps an empty box.
    EXPECT_EQ(p.box, Box(-30, -60, 50, 40));
    EXPECT_TRUE(layer.paths.back().box.isEmpty());
    EXPECT_EQ(layer.maxDots, 3); // the two paths are in different slot groups
}

TEST(LayerFiles, SortIndexOfThreeAndOneTagsIs52Bytes)
{
    const std::map<int32_t, std::vector<uint64_t>> orders = {{1, {11, 12, 0xFFEEDDCCBBAA9988ull}}, {2, {21}}};
    Bytes want;
    // Each layer is its number, a count and eight bytes per tag: 4 + (8 + 24) + (8 + 8) = 52. The
    // tag with its top bit set shows that all 64 bits pass through unchanged.
    want.u32(2).i32(1).u32(3).u64(11).u64(12).u64(0xFFEEDDCCBBAA9988ull).i32(2).u32(1).u64(21);
    ASSERT_EQ(want.s.size(), 52u);
    std::string out;
    gf_encodeSortIndex(out, orders);
    EXPECT_EQ(out, want.s);

    std::map<int32_t, std::vector<uint64_t>> read;
    EXPECT_TRUE(gf_parseSortIndex(read, out.data(), out.size()));
    EXPECT_EQ(read, orders);
}

TEST(LayerFiles, ContourWithHolesAndLinesRoundTrips)
{
    const Contour<2, int> c = richContour();
    const std::string bytes = record(c, 4321);
    EXPECT_EQ(bytes.size(), c.byteSize() + 2);
    SliceLayer layer;
    ASSERT_TRUE(layer.readContours(bytes.data(), bytes.size()));
    ASSERT_EQ(layer.contours.size(), 1u);
    ASSERT_EQ(layer.contours.begin()->first, 4321);
    expectSameContour(layer.contours.begin()->second, c);
}

TEST(LayerFiles, OuterBoxesAreRebuiltHoleAndLineBoxesKept)
{
    Contour<2, int> c = richContour();
    // The three boxes are made wrong on purpose. The reader replaces the outer one with the bounds
    // of its points, but the hole and the line come back with the wrong boxes as stored, so a
    // change that recomputes those breaks this test.
    c.polygons.front().outer.box = Box(1, 2, 3, 4);
    c.polygons.front().holes.front().box = Box(5, 6, 7, 8);
    c.lines.front().box = Box(9, 10, 11, 12);
    const std::string bytes = encodeForm(c);
    Contour<2, int> back;
    ByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(back.readBinary(in));
    EXPECT_EQ(back.polygons.front().outer.box, Box(0, 0, 10000, 10000));
    EXPECT_EQ(back.polygons.front().holes.front().box, Box(5, 6, 7, 8));
    EXPECT_EQ(back.lines.front().box, Box(9, 10, 11, 12));
}

// The two readers differ on repeated parts: reading a whole layer keeps the last record, while the
// search for one part stops at the first.
TEST(LayerFiles, SecondRecordOfAPartWins)
{
    const std::string bytes = record(squareContour(0, 1000), 10001) + record(richContour(), 7) +
                              record(squareContour(5000, 300), 10001);
    SliceLayer layer;
    ASSERT_TRUE(layer.readContours(bytes.data(), bytes.size()));
    ASSERT_EQ(layer.contours.size(), 2u);
    EXPECT_EQ(layer.contours.at(10001).box, Box(5000, 0, 5300, 300));

    // One part's contour takes the first record that carries it.
    Contour<2, int> one;
    ASSERT_TRUE(gf_findPartContour(one, 10001, bytes.data(), bytes.size()));
    EXPECT_EQ(one.box, Box(0, 0, 1000, 1000));
    ASSERT_TRUE(gf_findPartContour(one, 7, bytes.data(), bytes.size()));
    // The same object is reused for each search, so nothing of the square found before may remain
    // in it.
    expectSameContour(one, richContour());
    EXPECT_FALSE(gf_findPartContour(one, 8, bytes.data(), bytes.size()));
    // A failed search must also leave the contour empty, not holding the part found by the call
    // before.
    EXPECT_FALSE(one.hasContent());
    EXPECT_TRUE(one.box.isEmpty());
}

// Every prefix of a file: the records, paths or layers that fit whole are read, nothing more,
// and no read runs past the end (ASan watches the copies).
TEST(LayerFiles, CutFilesKeepTheEntriesBeforeTheCut)
{
    const std::string first = record(richContour(), 3);
    const std::string contours = first + record(squareContour(0, 500), 5);
    for (size_t n = 0; n <= contours.size(); ++n) {
        // The copy is exactly n bytes long, so a read past the cut leaves the allocation and is
        // caught. Reading from the full string would hide it, as valid bytes follow there.
        const std::vector<char> copy(contours.begin(), contours.begin() + long(n));
        SliceLayer layer;
        const bool any = layer.readContours(copy.data(), n);
        // A record counts only when its last byte is present: none before the end of the first,
        // one up to the last byte of the file, and both at full length.
        const size_t want = n == contours.size() ? 2 : n >= first.size() ? 1 : 0;
        ASSERT_EQ(layer.contours.size(), want) << n;
        EXPECT_EQ(any, want > 0);
        if (want > 0)
            expectSameContour(layer.contours.at(3), richContour());
        Contour<2, int> five;
        // Part 5 is the second record, so the search has to step over the first one whole and
        // succeeds only on the uncut file.
        EXPECT_EQ(gf_findPartContour(five, 5, copy.data(), n), want == 2) << n;
    }

    std::list<LayerScanPath> paths;
    paths.push_back(scanPath(1, {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}}));
    paths.push_back(scanPath(2, {}));
    paths.push_back(scanPath(3, {{4, 4, 0}, {5, 5, 1}}));
    std::string scan;
    gf_encodeScanPaths(scan, paths);
    // Where each path ends, after the four-byte count: 12 bytes of head plus 9 per point give 39,
    // 12 and 30, so the ends are 43, 55 and 85.
    const size_t ends[] = {4 + 39, 4 + 39 + 12, 4 + 39 + 12 + 30};
    ASSERT_EQ(scan.size(), ends[2]);
    for (size_t n = 0; n <= scan.size(); ++n) {
        const std::vector<char> copy(scan.begin(), scan.begin() + long(n));
        SliceLayer layer;
        // The number of ends at or before the cut is the number of whole paths. A cut at 50 has
        // passed 43 but not 55, so one path is expected.
        const size_t want = size_t(std::count_if(std::begin(ends), std::end(ends), [n](size_t e) { return e <= n; }));
        EXPECT_EQ(layer.readScanPaths(copy.data(), n), want > 0) << n;
        ASSERT_EQ(layer.paths.size(), want) << n;
    }

    std::string sort;
    gf_encodeSortIndex(sort, {{1, {1, 2, 3}}, {4, {}}, {9, {7}}});
    // The layers have three, zero and one tags, each with an eight-byte head, so they end at 36,
    // 44 and 60.
    const size_t layerEnds[] = {4 + 8 + 24, 4 + 8 + 24 + 8, 4 + 8 + 24 + 8 + 16};
    for (size_t n = 0; n <= sort.size(); ++n) {
        const std::vector<char> copy(sort.begin(), sort.begin() + long(n));
        std::map<int32_t, std::vector<uint64_t>> read;
        // Unlike the other two readers, this one reports success only for the complete file. The
        // layers before the cut are still handed over, which the size check below confirms.
        EXPECT_EQ(gf_parseSortIndex(read, copy.data(), n), n == sort.size()) << n;
        const size_t want =
            size_t(std::count_if(std::begin(layerEnds), std::end(layerEnds), [n](size_t e) { return e <= n; }));
        ASSERT_EQ(read.size(), want) << n;
    }
}

// Each input claims far more entries than its bytes can hold. The readers must compare a count
// with the bytes left before reserving memory for it.
TEST(LayerFiles, LyingCountsAreRefusedBeforeAllocating)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"polygon count", Bytes().i16(1).u8(1).box(0, 0, 1, 1).u32(0xFFFFFFFFu).u32(0).s},
        {"point count", Bytes().i16(1).u8(1).box(0, 0, 1, 1).u32(1).i16(0).u8(6).f32(1).box(0, 0, 1, 1)
                            .u32(0x7FFFFFFFu).i32(0).i32(0).s},
        {"hole count", Bytes().i16(1).u8(1).box(0, 0, 1, 1).u32(1).i16(0).u8(6).f32(1).box(0, 0, 1, 1)
                           .u32(0).u32(0x10000000u).s},
        {"line count", Bytes().i16(1).u8(1).box(0, 0, 1, 1).u32(0).u32(0xFFFFFFF0u).s},
    };
    for (const Case& c : cases) {
        SliceLayer layer;
        EXPECT_FALSE(layer.readContours(c.bytes.data(), c.bytes.size())) << c.name;
        Contour<2, int> part;
        // The record carries the part number searched for, so the refusal comes from the bad count
        // and not from a missing part.
        EXPECT_FALSE(gf_findPartContour(part, 1, c.bytes.data(), c.bytes.size())) << c.name;
    }

    const std::string scan = Bytes().u32(0xFFFFFFFFu).u64(9).u32(0x40000000u).i32(1).i32(2).u8(1).s;
    SliceLayer layer;
    EXPECT_FALSE(layer.readScanPaths(scan.data(), scan.size()));
    EXPECT_TRUE(layer.paths.empty());

    // The size check must not be done in 32 bits: 0x20000000 tags of 8 bytes are 2^32 bytes, which
    // would wrap to 0 and seem to fit.
    const std::string sort = Bytes().u32(0xFFFFFFFFu).i32(1).u32(0x20000000u).u64(5).s;
    std::map<int32_t, std::vector<uint64_t>> read;
    EXPECT_FALSE(gf_parseSortIndex(read, sort.data(), sort.size()));
    EXPECT_TRUE(read.empty());
}

// The golden files (also the fuzz seeds) read as written and write back byte for byte.
TEST(LayerFiles, GoldenFilesReadAndWriteBack)
{
    const QString dir = QStringLiteral(LAM_TEST_DATA "/slicing/");
    const std::string cntr = fileBytes(dir + "00001.2d");
    ASSERT_EQ(cntr.size(), 290u);
    SliceLayer layer;
    ASSERT_TRUE(layer.readContours(cntr.data(), cntr.size()));
    ASSERT_EQ(layer.contours.size(), 2u);
    const Contour<2, int>& seven = layer.contours.at(7);
    EXPECT_EQ(seven.flag, 0);
    ASSERT_EQ(seven.polygons.size(), 1u);
    EXPECT_EQ(seven.polygons.front().holes.size(), 1u);
    EXPECT_EQ(seven.polygons.front().holes.front().area, -4.0f);
    ASSERT_EQ(seven.lines.size(), 1u);
    EXPECT_EQ(seven.lines.front().points.size(), 3u);
    // The file has part 10001 before part 7, so the records are joined in that order to match it
    // byte for byte.
    EXPECT_EQ(record(layer.contours.at(10001), 10001) + record(seven, 7), cntr);

    const std::string scan = fileBytes(dir + "scan-00001.2d");
    ASSERT_TRUE(layer.readScanPaths(scan.data(), scan.size()));
    std::string again;
    gf_encodeScanPaths(again, layer.paths);
    EXPECT_EQ(again, scan);

    const std::string sort = fileBytes(dir + "sort.idx");
    std::map<int32_t, std::vector<uint64_t>> orders;
    ASSERT_TRUE(gf_parseSortIndex(orders, sort.data(), sort.size()));
    // The string still holds the scan file from above. The comparison passes only if the encoder
    // replaces old content and does not append to it.
    gf_encodeSortIndex(again, orders);
    EXPECT_EQ(again, sort);
}
