/*
 * Checks GOO output at three levels: the bytes of single pixel runs, the grey-level tables, and
 * whole files that are saved and read back with decodeGoo, which gives an empty string on success.
 * The file tests turn a DlpGooParam into option text, hand it to the writer with a slice stack,
 * and compare the decoded header, layers or previews with what went in. Expected layer pixels come
 * from drawing the same polylines a second time, so the printer set-up and that drawing must
 * agree. SynchMP and SliceSettings are single shared instances, so a value set in one test stays
 * visible to later ones unless it is put back.
 */
#include "FormatFixtures.h"
#include "GooDecoder.h"
#include "SliceFixtures.h"

#include "formats/LayerRaster.h"
#include "formats/MeshFileData.h"
#include "formats/PolyFile2D_GOO.h"
#include "foundation/KeyValueConfig.h"
#include "foundation/ProductInfo.h"
#include "foundation/TaskRunners.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>
#include <set>

using bvk::PolyFile2D_GOO;

namespace {

// Expected strings must be written in lower case with one space between bytes, as toHex gives
// them: the bytes 0x28 0x01 become "28 01", and no bytes become an empty text.
QByteArray hex(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes).toHex(' ');
}

// Parameters reach the writer as formatted text, not as a struct, so each value a test sets passes
// through formatting and parsing before it shows up in a file.
std::string optionText(const bvk::DlpGooParam& param)
{
    KeyValueConfig config;
    param.writeConfig(config, std::string());
    QByteArray text;
    config.format(text);
    return text.toStdString();
}

// A printer with small pictures and two distinct, easily told apart timing profiles.
void smallPrinter(bvk::DlpGooParam& p)
{
    p.printer_name = "Tiny";
    p.hx_resolution = 64;
    p.vy_resolution = 48;
    // smallPrinterGreys repeats this level, the 64 x 48 size and the scale as literals. Changing
    // them here alone would make the pixel comparisons fail.
    p.anti_aliasing = 2;
    // Two pixels a millimetre in each axis.
    p.hx_platform = 32.0f;
    p.vy_platform = 24.0f;
    p.bottom_layers = 2;
    p.turn_off_time = 1.5f;
    // Exposure 30 against 4 is what tells bottom records from common ones when decoded layers are
    // counted, so the two must stay different.
    p.bottom.exposure_time = 30.0f;
    p.common.exposure_time = 4.0f;
    p.bottom.light_PWM = 200;
    p.common.light_PWM = 100;
    // Each pair is a distance and a speed per minute, so a move lasts 60 x distance / speed
    // seconds: 60 x 5 / 60 = 5 s here, and 60 x 6 / 120 = 3 s for the common lift. The bottom
    // second lift and the common retract are left at their defaults, whose speed of 60 the layer
    // checks rely on.
    p.bottom.lift = {5.0f, 60.0f};
    p.common.lift = {6.0f, 120.0f};
    p.common.second_lift = {2.0f, 30.0f};
    p.bottom.retract = {3.0f, 90.0f};
    // Weight times unit cost gives the price expected in the header: 12.5 x 2 = 25.
    p.total_weight = 12.5f;
    p.cost_price = 2.0f;
    p.price_unit = "EUR";
}

// The small printer with pictures of 160 x 100 pixels, for stacks of many random layers.
void widerPrinter(bvk::DlpGooParam& p)
{
    smallPrinter(p);
    // The platform grows with the picture, 160 / 80 and 100 / 50, so the scale stays at two pixels
    // a millimetre.
    p.hx_resolution = 160;
    p.vy_resolution = 100;
    p.hx_platform = 80.0f;
    p.vy_platform = 50.0f;
}

// Layers 1..n, each a square centred on the origin and a hole.
bvk::SliceLayers2D squares(int n)
{
    bvk::SliceLayers2D stack;
    stack.thickness = 0.05f;
    for (int id = 1; id <= n; ++id) {
        auto& layer = stack.layers[id];
        layer.z = 0.05f * float(id);
        // The outline shrinks by one with each layer, from 13 in layer 1 to 5 in layer 9, the
        // highest used here, so a layer written out of order would show a different picture.
        layer.polylines.push_back(sliceSquare(-8.0f, -6.0f, 14.0f - float(id), false));
        layer.polylines.push_back(sliceSquare(-2.0f, -2.0f, 3.0f, true));
    }
    return stack;
}

// Goes row by row from the top, left to right, the order in which the decoder's pixels are
// compared with it.
std::vector<uint8_t> greyPixels(const QImage& picture)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            out.push_back(gf_greyOfPixel(picture.pixel(x, y)));
    return out;
}

// The grey values the small printer's picture of a layer holds, its polylines closed as the
// save closes them.
std::vector<uint8_t> smallPrinterGreys(bvk::SliceLayers2D::Layer layer)
{
    // The layer is taken by value, so closing its polylines leaves the caller's stack as it was.
    for (auto& p : layer.polylines)
        if (p.isClosed())
            p.close();
    const LayerRaster raster(64, 48, 2, QColor(255, 255, 255), QColor(0, 0, 0));
    QImage picture;
    // The scale of 2.0 is the small printer's 64 pixels over 32 mm, and the 2 before it is its
    // antialiasing level.
    gf_renderLayerImage(picture, raster, layer.polylines, 2, 2.0f, 72.0f);
    return greyPixels(picture);
}

// The file formatBinary builds in memory when no save path is open; the creation time zeroed.
std::string bytesInMemory(const bvk::DlpGooParam& param, const bvk::SliceLayers2D& stack, int threads)
{
    // Serves as the reference for both the thread-count comparison and the streamed file. Options,
    // thread count, layers and mode are all set before prepareSave, and formatBinary comes after
    // it, leaving its result in fileData.
    PolyFile2D_GOO goo;
    goo.setOptions(optionText(param));
    goo.threads = threads;
    goo.layers = stack;
    goo.mode = 2;
    EXPECT_TRUE(goo.prepareSave());
    goo.formatBinary();
    // Two builds in different seconds would otherwise differ in these 24 bytes. As many zeros go
    // in as bytes come out, so every later offset stays put.
    goo.fileData.replace(68, 24, 24, '\0');
    return goo.fileData;
}

} // namespace

// Adds one save helper to the shared fixture. Each call writes to the same name, print.goo, so a
// second save in a test meets the file of the first.
class GooFile : public FormatTest
{
protected:
    // Returns whatever print.goo holds after the attempt, even when saving failed. A caller that
    // cares about success must pass ok, since the bytes may then be those of an earlier save.
    QByteArray save(const bvk::DlpGooParam& param, bvk::SliceLayers2D stack, bool* ok = nullptr)
    {
        MeshFileData record;
        record.options = optionText(param);
        record.layers = std::move(stack);
        const bool saved = record.saveMeshFile(path("print.goo"), 2);
        if (ok)
            *ok = saved;
        return readAll(path("print.goo"));
    }
};

TEST(GooRuns, BytesOfOneRun)
{
    struct Case {
        int v;
        uint64_t length;
        const char* bytes;
    };
    // The top two bits of the first byte give the colour (00 black, 11 white, 01 a grey whose
    // value follows), the next two the size class, and the low four bits the lowest part of the
    // length. The rest of the length follows, high byte first. So 5000 = 0x1388 black pixels give
    // 0x28 for class 10 with low digit 8, then 01 38. The cases sit on both sides of the 4, 12, 20
    // and 28 bit limits, and a length of zero writes nothing.
    const Case cases[] = {
        {0, 5000, "28 01 38"},          {128, 3, "43 80"},          {0, 15, "0f"},
        {255, 15, "cf"},                {77, 15, "4f 4d"},          {0, 16, "10 01"},
        {255, 16, "d0 01"},             {77, 16, "50 4d 01"},       {0, 4095, "1f ff"},
        {255, 4096, "e0 01 00"},        {1, 4096, "60 01 01 00"},   {0, 1048575, "2f ff ff"},
        {0, 1048576, "30 01 00 00"},    {200, 1048576, "70 c8 01 00 00"},
        {255, 268435455, "ff ff ff ff"}, {0, 0, ""},
        // Beyond 28 bits: whole chunks of 268435455, then the rest.
        {0, 268435456, "3f ff ff ff 01"},
        {255, 3ull * 268435455 + 5, "ff ff ff ff ff ff ff ff ff ff ff ff c5"},
        {9, 268435455ull + 20, "7f 09 ff ff ff 54 09 01"},
    };
    for (const Case& c : cases) {
        std::string out;
        gf_appendGooRun(out, uint8_t(c.v), c.length);
        EXPECT_EQ(hex(out), QByteArray(c.bytes)) << c.v << " x " << c.length;
    }
}

TEST(GooRuns, PictureDataRunsAcrossRows)
{
    // Black but for one white pixel at the end of the first row.
    QImage picture(4, 3, QImage::Format_RGB32);
    // In row order this makes 3 black, 1 white and 8 black pixels. The last run joins the second
    // and third rows, which gives 03 c1 08; the check value is the sum of those bytes kept to
    // eight bits.
    picture.fill(Qt::black);
    picture.setPixel(3, 0, qRgb(255, 255, 255));
    std::string data;
    uint8_t check = 0;
    gf_gooPictureData(data, check, picture);
    EXPECT_EQ(hex(data), QByteArray("03 c1 08"));
    EXPECT_EQ(check, uint8_t(0x03 + 0xc1 + 0x08));

    // Grey values by 11 r + 16 g + 5 b >> 5; a blank picture is one black run.
    picture.fill(qRgb(10, 200, 30)); // (110 + 3200 + 150) >> 5 = 108
    // The same data and check variables are passed again without clearing, so this also shows that
    // each call replaces the earlier bytes and does not append. Twelve pixels of grey 108 give 4c,
    // then 6c.
    gf_gooPictureData(data, check, picture);
    EXPECT_EQ(hex(data), QByteArray("4c 6c"));
    picture.fill(Qt::black);
    gf_gooPictureData(data, check, picture);
    EXPECT_EQ(hex(data), QByteArray("0c"));
}

TEST_F(GooFile, WithoutDrawableLayersOnlyHeaderAndEnd)
{
    bvk::SliceLayers2D stack;
    // These layers have a height but no polylines. They are dropped, and the save still succeeds,
    // unlike the save of a stack with no layers at all further down.
    stack.layers[1].z = 0.05f;
    stack.layers[2].z = 0.1f;
    bvk::DlpGooParam param;
    smallPrinter(param);
    bool ok = false;
    const QByteArray file = save(param, std::move(stack), &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(file.size(), 195492);
    // The 11 closing bytes are three zeros and then the eight bytes of gooMagic. That leaves
    // 195481 bytes for the header, the offset at which the first layer record starts.
    EXPECT_EQ(file.right(11).toHex(' '), QByteArray("00 00 00 07 00 00 00 44 4c 50 00"));
    decoded::GooFile goo;
    EXPECT_EQ(decodeGoo(file, goo), QString());
    EXPECT_EQ(goo.layerCount, 0u);
    EXPECT_EQ(goo.printSeconds, 0u);

    // No layers at all: the save fails.
    save(param, bvk::SliceLayers2D(), &ok);
    EXPECT_FALSE(ok);
}

TEST_F(GooFile, HeaderAndLayersDecodeToTheRenderedPictures)
{
    SliceSettings::instance().thickness = 50;
    // Text outside ASCII shows that the resin name is stored as UTF-8. The setting is shared, so
    // it is cleared once the file is written and no later test inherits it.
    SliceSettings::instance().materialName = QString::fromUtf8("Harz 光敏");
    bvk::DlpGooParam param;
    smallPrinter(param);
    param.printer_name = QString::fromUtf8("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD"); // 40 bytes
    param.hx_mirror = true;
    param.lz_platform = 150.0f;
    param.grey_level = 256;
    param.blur_level = 4;
    param.total_volume = 7.5f;
    param.transition_layers = 6;
    param.grey_scale = true;
    bvk::SliceLayers2D stack = randomSliceStack(7, 6, 30.0f);
    // Centre the random shapes on the picture.
    for (auto& entry : stack.layers)
        for (auto& p : entry.second.polylines)
            for (auto& q : p.points)
                q = {q.x - 15.0f, q.y - 12.0f};
    // The save takes the stack by move, so the comparison below needs its own copy of the
    // polylines.
    bvk::SliceLayers2D kept = stack;

    const QByteArray file = save(param, std::move(stack));
    SliceSettings::instance().materialName.clear();
    decoded::GooFile goo;
    ASSERT_EQ(decodeGoo(file, goo), QString());

    // The length is given because the fourth byte is a zero, at which a plain C string would end.
    EXPECT_EQ(goo.version, QByteArray("1.2\0", 4));
    EXPECT_EQ(goo.software, "Laminora by Brenvik");
    // The program's one version text, as its windows show it.
    EXPECT_EQ(goo.softwareVersion, gf_versionText().toUtf8());
    EXPECT_EQ(goo.softwareVersion, "6.26.02.08");
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(QString(goo.created)).hasMatch())
        << goo.created.toStdString();
    // Of the 40 bytes given, the first 32 are kept: 26 letters and the digits 0 to 5.
    EXPECT_EQ(goo.printer, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    EXPECT_EQ(goo.printerType, "Digital Light Processing");
    EXPECT_EQ(QString::fromUtf8(goo.resin), QString::fromUtf8("Harz 光敏"));
    EXPECT_EQ(goo.antiAliasing, 2);
    EXPECT_EQ(goo.greyLevel, 256);
    EXPECT_EQ(goo.blurLevel, 4);
    EXPECT_EQ(goo.width, 64);
    EXPECT_EQ(goo.height, 48);
    EXPECT_EQ(goo.mirrorX, 1);
    EXPECT_EQ(goo.mirrorY, 0);
    EXPECT_EQ(goo.platformX, 32.0f);
    EXPECT_EQ(goo.platformY, 24.0f);
    EXPECT_EQ(goo.platformZ, 150.0f);
    EXPECT_FLOAT_EQ(goo.thickness, 0.05f);
    EXPECT_EQ(goo.lightOff, 1.5f);
    EXPECT_EQ(goo.bottom.exposure, 30.0f);
    EXPECT_EQ(goo.common.exposure, 4.0f);
    EXPECT_EQ(goo.bottom.liftDistance, 5.0f);
    EXPECT_EQ(goo.common.liftSpeed, 120.0f);
    EXPECT_EQ(goo.bottom.retractSpeed, 90.0f);
    EXPECT_EQ(goo.common.secondLiftDistance, 2.0f);
    EXPECT_EQ(goo.bottom.pwm, 200);
    EXPECT_EQ(goo.common.pwm, 100);
    EXPECT_EQ(goo.volume, 7.5f);
    EXPECT_EQ(goo.weight, 12.5f);
    EXPECT_EQ(goo.price, 25.0f);
    EXPECT_EQ(goo.priceUnit, "EUR");
    EXPECT_EQ(goo.greyScale, 1);
    EXPECT_EQ(goo.transitionLayers, 6);

    // Layer 5 has no polylines and is dropped before writing.
    ASSERT_EQ(goo.layerCount, 5u);
    ASSERT_EQ(goo.layers.size(), 5u);
    // Counts written records, while the loop walks the original layers. It moves on only for
    // layers with polylines, so after the dropped layer 5, layer 6 is matched with record 4.
    size_t k = 0;
    bool grey = false;
    for (auto& entry : kept.layers) {
        if (entry.second.polylines.empty())
            continue;
        const decoded::GooLayer& l = goo.layers[k++];
        EXPECT_EQ(l.z, entry.second.z);
        EXPECT_TRUE(l.pixels == smallPrinterGreys(entry.second)) << "layer " << entry.first;
        // Without this check the comparison would also pass if both pictures were pure black and
        // white.
        for (uint8_t v : l.pixels)
            grey = grey || (v != 0 && v != 255);
        const bool bottom = entry.first <= 2;
        EXPECT_EQ(l.exposure, bottom ? 30.0f : 4.0f) << entry.first;
        EXPECT_EQ(l.pwm, bottom ? 200 : 100) << entry.first;
        EXPECT_EQ(l.liftDistance, bottom ? 5.0f : 6.0f);
        EXPECT_EQ(l.secondLiftSpeed, bottom ? 60.0f : 30.0f);
        EXPECT_EQ(l.retractSpeed, bottom ? 90.0f : 60.0f);
        EXPECT_EQ(l.lightOff, 1.5f);
    }
    EXPECT_TRUE(grey) << "antialiased edges give grey values";
}

TEST_F(GooFile, BottomLayersPickProfilesAndPrintingTime)
{
    bvk::DlpGooParam param;
    smallPrinter(param);
    // Seconds for one layer of each profile. Fields smallPrinter leaves alone count too, so the
    // expected totals are built from these sums and not from fixed numbers.
    const float sb = param.bottom.seconds(), sc = param.common.seconds();
    struct Case {
        int bottomLayers;
        uint32_t headerBottom;
        int bottomRecords;
        float seconds;
    };
    // The header count is held between zero and the number of layers: 9 becomes 5 and -3 becomes
    // 0. The printing time and the records must follow the same bounded count.
    const Case cases[] = {
        {2, 2, 2, 2 * sb + 3 * sc},
        {0, 0, 0, 5 * sc},
        {5, 5, 5, 5 * sb},
        {9, 5, 5, 5 * sb},
        // A negative count means no bottom layers, for the records and the time alike.
        {-3, 0, 0, 5 * sc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bottomLayers);
        param.bottom_layers = c.bottomLayers;
        decoded::GooFile goo;
        ASSERT_EQ(decodeGoo(save(param, squares(5)), goo), QString());
        EXPECT_EQ(goo.bottomLayers, c.headerBottom);
        // The header holds whole seconds, and the cast drops the fraction.
        EXPECT_EQ(goo.printSeconds, uint32_t(c.seconds));
        int bottoms = 0;
        for (const auto& l : goo.layers)
            bottoms += l.exposure == 30.0f;
        EXPECT_EQ(bottoms, c.bottomRecords);
    }

    // A standing platform (speed 0) adds no time, where 60 x distance / 0 would be infinite.
    param.bottom_layers = 0;
    param.common = bvk::DlpLayerProfile();
    param.common.exposure_time = 2.0f;
    param.common.before_lift_time = param.common.after_lift_time = param.common.after_retract_time = 0.0f;
    param.common.lift = {5.0f, 0.0f};
    param.common.retract = {5.0f, 0.0f};
    param.common.second_lift = {0.0f, 0.0f};
    // The one move that takes time: 60 x 3 / 60 = 3 s. With 2 s of exposure that makes 5 s a
    // layer, or 25 s for five layers. The second lift has both distance and speed at zero, which
    // would be 0 / 0 if it were divided.
    param.common.second_retract = {3.0f, 60.0f};
    decoded::GooFile goo;
    ASSERT_EQ(decodeGoo(save(param, squares(5)), goo), QString());
    EXPECT_EQ(goo.printSeconds, 5u * 5u);
}

TEST_F(GooFile, LevelZeroDrawsOnlyBlackAndWhite)
{
    bvk::DlpGooParam param;
    smallPrinter(param);
    param.anti_aliasing = 0;
    bvk::SliceLayers2D stack = squares(3);
    // The squares have whole-millimetre edges, which fall on pixel borders at two pixels a
    // millimetre and would show no grey at any level. The triangle's slanted edges are what puts
    // the level to the test.
    stack.layers[2].polylines.push_back(slicePolyline(bvk::kPolylineOuter, 0, {{0, 0}, {9, 1}, {3, 7}}));
    decoded::GooFile goo;
    ASSERT_EQ(decodeGoo(save(param, std::move(stack)), goo), QString());
    ASSERT_EQ(goo.layers.size(), 3u);
    for (const auto& l : goo.layers) {
        const std::set<uint8_t> values(l.pixels.begin(), l.pixels.end());
        // Equality of the sets also demands that both colours occur, so an all-black layer fails.
        EXPECT_EQ(values, (std::set<uint8_t>{0, 255}));
    }
}

// The grey-level choice reaches the pictures: 16 levels keep the multiples of 17 nearest to the
// drawn values, 256 levels (and counts the editor does not offer) keep every drawn value.
TEST_F(GooFile, GreyLevelsOfTheHeaderAreTheLevelsOfThePictures)
{
    bvk::SliceLayers2D stack = randomSliceStack(11, 4, 30.0f);
    for (auto& entry : stack.layers)
        for (auto& p : entry.second.polylines)
            for (auto& q : p.points)
                q = {q.x - 15.0f, q.y - 12.0f};
    for (int levels : {16, 256, 1, 0, 2}) {
        SCOPED_TRACE(levels);
        bvk::DlpGooParam param;
        smallPrinter(param);
        param.grey_level = int16_t(levels);
        decoded::GooFile goo;
        ASSERT_EQ(decodeGoo(save(param, stack), goo), QString());
        // The header repeats the chosen number even where the pictures ignore it, as with 1 and 0.
        EXPECT_EQ(goo.greyLevel, levels);
        std::set<uint8_t> seen;
        size_t k = 0;
        for (const auto& entry : stack.layers) {
            if (entry.second.polylines.empty())
                continue;
            ASSERT_LT(k, goo.layers.size());
            const std::vector<uint8_t> drawn = smallPrinterGreys(entry.second);
            const std::vector<uint8_t>& written = goo.layers[k++].pixels;
            ASSERT_EQ(written.size(), drawn.size());
            for (size_t i = 0; i < drawn.size(); ++i) {
                seen.insert(written[i]);
                if (levels == 16) {
                    EXPECT_EQ(written[i] % 17, 0) << i;
                    // Sixteen levels lie 255 / 15 = 17 apart, so the nearest is at most 8 away: a
                    // drawn 100 becomes 102.
                    EXPECT_LE(std::abs(int(written[i]) - int(drawn[i])), 8) << i;
                } else if (levels == 2) {
                    EXPECT_EQ(written[i], drawn[i] >= 128 ? 255 : 0) << i;
                } else {
                    EXPECT_EQ(written[i], drawn[i]) << i;
                }
            }
        }
        // Guards against pictures too plain to prove anything. Two levels are left out, as only
        // black and white can remain there.
        if (levels == 16) {
            EXPECT_GT(seen.size(), 3u) << "edges keep grey levels between black and white";
        } else if (levels != 2) {
            EXPECT_GT(seen.size(), 16u);
        }
    }
}

TEST(GooRuns, GreyLevelTablesKeepEvenlySpacedNearestValues)
{
    uint8_t table[256];
    // The result says whether the table changes any value. With 16 levels, 8 goes down to 0 and 9
    // goes up to 17, both the full 8 away.
    EXPECT_TRUE(gf_gooGreyLevels(table, 16));
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(table[v] % 17, 0) << v;
        EXPECT_LE(std::abs(int(table[v]) - v), 8) << v;
    }
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[255], 255);
    for (int levels : {256, 1, 0, -3, 300}) {
        // A false result still fills the table. The array held the 16-level values before the
        // first of these calls, so finding each value mapped to itself shows that it was
        // rewritten.
        EXPECT_FALSE(gf_gooGreyLevels(table, levels)) << levels;
        for (int v = 0; v < 256; ++v)
            EXPECT_EQ(table[v], v);
    }
}

TEST_F(GooFile, LayersWithNothingDrawableAreOneBlackRun)
{
    bvk::DlpGooParam param;
    smallPrinter(param);
    bvk::SliceLayers2D stack;
    // A single point draws nothing, yet the layer has a polyline and so is not dropped like an
    // empty one. It must give a record with a black picture.
    stack.layers[1].polylines.push_back(slicePolyline(bvk::kPolylineLine, 0, {{1, 1}}));
    const QByteArray file = save(param, std::move(stack));
    decoded::GooFile goo;
    ASSERT_EQ(decodeGoo(file, goo), QString());
    ASSERT_EQ(goo.layers.size(), 1u);
    // 64 x 48 = 3072 = 0xC00 black pixels: one run of size class 01.
    EXPECT_EQ(file.mid(195481 + 66, 7).toHex(' '), QByteArray("04 00 00 00 55 10 c0"));
}

TEST_F(GooFile, ParallelDrawingGivesTheSerialBytes)
{
    bvk::DlpGooParam param;
    widerPrinter(param);
    const bvk::SliceLayers2D stack = randomSliceStack(11, 40, 60.0f);
    std::string bytes[3];
    const int threads[3] = {1, 3, 8};
    // The core setting bounds the shared workers that draw.
    bvk::SynchMP* hub = bvk::SynchMP::instance();
    // Kept and put back after the loop, since the hub is shared with the other tests. Without the
    // raise to 8, a machine with fewer cores would not run the larger thread counts as asked.
    const uint8_t cores = hub->threadCount;
    hub->threadCount = 8;
    for (int k = 0; k < 3; ++k)
        bytes[k] = bytesInMemory(param, stack, threads[k]);
    hub->threadCount = cores;
    // Every fifth of the 40 random layers is empty, leaving 32. The file must exceed 32 records of
    // 74 bytes, so the equality below is not one of near-empty pictures.
    EXPECT_GT(bytes[0].size(), 195492u + 32 * 74);
    EXPECT_TRUE(bytes[0] == bytes[1]);
    EXPECT_TRUE(bytes[0] == bytes[2]);
}

TEST_F(GooFile, SaveStreamsLayersToTheFileAndHoldsFew)
{
    bvk::DlpGooParam param;
    widerPrinter(param);
    const bvk::SliceLayers2D stack = randomSliceStack(5, 60, 60.0f);

    PolyFile2D_GOO goo;
    goo.setOptions(optionText(param));
    goo.threads = 3;
    goo.layers = stack;
    ASSERT_TRUE(goo.saveFile(path("print.goo"), 2));
    // The file went out layer by layer: nothing of it is left in memory.
    EXPECT_EQ(goo.fileData.size(), 0u);
    QByteArray file = readAll(path("print.goo"));
    // Same offset and length as in bytesInMemory, so the creation time cannot make the two differ.
    file.replace(68, 24, QByteArray(24, '\0'));
    EXPECT_GT(file.size(), 195492);
    EXPECT_TRUE(file.toStdString() == bytesInMemory(param, stack, 3));
    decoded::GooFile decoded;
    EXPECT_EQ(decodeGoo(file, decoded), QString());
    EXPECT_EQ(decoded.layerCount, 48u); // every fifth layer is empty
    // The finished file is the sole one in the folder, so no temporary file stays behind.
    EXPECT_EQ(QDir(path("")).entryList(QDir::Files), QStringList{"print.goo"});
}

TEST_F(GooFile, ProgressRunsOverTheLayersAndACancelKeepsTheOldFile)
{
    bvk::SynchMP* hub = bvk::SynchMP::instance();
    // The hub may carry a cancel over from elsewhere, which would make the first save fail.
    hub->cancelled = false;
    bvk::DlpGooParam param;
    smallPrinter(param);
    bool ok = false;
    save(param, squares(7), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(int(hub->progressMax), 7);
    EXPECT_EQ(int(hub->progress), 7);
    EXPECT_TRUE(hub->cancellable);

    const QByteArray before = readAll(path("print.goo"));
    hub->cancelled = true;
    save(param, squares(9), &ok);
    // Taken back right after the save and before the checks, so that no later save is cancelled by
    // it.
    hub->cancelled = false;
    EXPECT_FALSE(ok);
    EXPECT_LT(int(hub->progress), 9);
    // The cancelled save had nine layers and the old file seven, so a partly written or replaced
    // file would show here.
    EXPECT_TRUE(readAll(path("print.goo")) == before);
    EXPECT_EQ(QDir(path("")).entryList(QDir::Files), QStringList{"print.goo"});
}

TEST_F(GooFile, AFileThatCannotBeOpenedFailsTheSaveWithoutDrawing)
{
    bvk::SynchMP* hub = bvk::SynchMP::instance();
    // A value no layer count can give. If it is still there afterwards, the save stopped before
    // setting up its progress, hence before any drawing.
    hub->progressMax = -1;
    bvk::DlpGooParam param;
    smallPrinter(param);
    PolyFile2D_GOO goo;
    goo.setOptions(optionText(param));
    goo.layers = squares(4);
    EXPECT_FALSE(goo.saveFile(path("missing/print.goo"), 2));
    EXPECT_EQ(int(hub->progressMax), -1);
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
}

TEST(GooConstants, MagicAndDelimiterAreFixedBytes)
{
    // The length is passed because the magic has zero bytes within it and at its end.
    EXPECT_EQ(QByteArray(gooMagic, 8).toHex(' '), QByteArray("07 00 00 00 44 4c 50 00"));
    EXPECT_EQ(QByteArray(gooDelimiter, 2).toHex(' '), QByteArray("0d 0a"));
}

namespace {

// Lit pixels' extent of a picture of width w: columns and rows with any value over half.
struct LitBox {
    // The starting values lie outside any picture, so the first lit pixel sets all four. If
    // nothing is lit, x1 stays -1, which a caller can test before trusting the size. Both ends are
    // included: x0 = 3 and x1 = 5 give a width of 3.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

// What counts as lit is up to the caller's test, so the same search serves grey layers and RGB
// previews.
template <class Lit>
LitBox litBox(int w, int h, const Lit& lit)
{
    LitBox b;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (lit(x, y)) {
                b.x0 = std::min(b.x0, x);
                b.x1 = std::max(b.x1, x);
                b.y0 = std::min(b.y0, y);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

// One layer: an outer rectangle w x h mm centred on the origin.
bvk::SliceLayers2D rectangleStack(float w, float h, int layerCount)
{
    bvk::SliceLayers2D stack;
    stack.thickness = 0.05f;
    for (int id = 1; id <= layerCount; ++id) {
        auto& layer = stack.layers[id];
        layer.z = 0.05f * float(id);
        // The corners lie at half the size on either side of zero: a width of 30 runs from -15 to
        // 15. Each layer gets the same rectangle, so the view from above is that rectangle too.
        layer.polylines.push_back(slicePolyline(bvk::kPolylineOuter, 0,
                                                {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}}));
    }
    return stack;
}

} // namespace

// A printer that follows the header takes a pixel for platform / resolution in each axis: a
// rectangle of known size, measured in the decoded picture with the header's own pixel size,
// comes out at its size in both axes, square pixels or not.
TEST_F(GooFile, PicturesHaveThePixelSizeTheHeaderStates)
{
    struct Case {
        int width, height;
        float platformX, platformY;
    };
    // The first case has 1.92 pixels a millimetre across but 1.08 down, so 22 x 13 mm should cover
    // about 42 x 14 pixels. The third has 4 and 1, giving 88 x 13. One scale for both axes could
    // not satisfy either.
    const Case cases[] = {
        {192, 108, 100.0f, 100.0f}, // the starter printer's display, at a tenth of its pixels
        {120, 120, 60.0f, 60.0f},
        {160, 90, 40.0f, 90.0f},
    };
    const float w = 22.0f, h = 13.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        bvk::DlpGooParam param;
        smallPrinter(param);
        param.hx_resolution = int16_t(c.width);
        param.vy_resolution = int16_t(c.height);
        param.hx_platform = c.platformX;
        param.vy_platform = c.platformY;
        // What the export once put here: the scale fitting a 140 mm platform.
        param.scalar_xy = std::min(c.width, c.height) / 140.0f;
        // With black and white only, the limit of 127 leaves no doubt about which edge pixels
        // belong to the rectangle.
        param.anti_aliasing = 0;
        const QByteArray file = save(param, rectangleStack(w, h, 1));
        decoded::GooFile goo;
        ASSERT_EQ(decodeGoo(file, goo), QString());
        ASSERT_EQ(goo.layers.size(), 1u);
        const std::vector<uint8_t>& px = goo.layers[0].pixels;
        const LitBox lit = litBox(goo.width, goo.height, [&](int x, int y) { return px[size_t(y) * goo.width + x] > 127; });
        const float mmX = goo.platformX / float(goo.width), mmY = goo.platformY / float(goo.height);
        EXPECT_EQ(goo.platformX, c.platformX);
        EXPECT_EQ(goo.platformY, c.platformY);
        // An edge may fall inside a pixel, so the measured size may be off by one pixel, with a
        // little room for float rounding.
        EXPECT_NEAR(float(lit.width()) * mmX, w, 1.01f * mmX);
        EXPECT_NEAR(float(lit.height()) * mmY, h, 1.01f * mmY);
        // Centred on the picture.
        EXPECT_NEAR((lit.x0 + lit.x1 + 1) * 0.5f, goo.width * 0.5f, 1.0f);
        EXPECT_NEAR((lit.y0 + lit.y1 + 1) * 0.5f, goo.height * 0.5f, 1.0f);
    }
}

// Both previews show the part from above, fitted and centred, its shape's proportions kept; a
// file of nothing drawable keeps them black.
TEST_F(GooFile, PreviewsShowThePartFromAbove)
{
    bvk::DlpGooParam param;
    widerPrinter(param);
    // The part is 30 mm wide on an 80 mm platform. A preview of the whole platform would show it
    // far smaller than the nine tenths expected below.
    const QByteArray file = save(param, rectangleStack(30.0f, 15.0f, 3));
    decoded::GooFile goo;
    ASSERT_EQ(decodeGoo(file, goo), QString());
    struct Preview {
        const std::vector<uint8_t>* rgb;
        int side;
    };
    for (const Preview& p : {Preview{&goo.smallPreview, 116}, Preview{&goo.bigPreview, 290}}) {
        SCOPED_TRACE(p.side);
        const std::vector<uint8_t>& rgb = *p.rgb;
        ASSERT_EQ(rgb.size(), size_t(p.side) * p.side * 3);
        const LitBox lit = litBox(p.side, p.side, [&](int x, int y) {
            const size_t i = (size_t(y) * p.side + x) * 3;
            // Three bytes a pixel; the sum passes when the channels average above 48, so a shaded
            // part counts as lit while black does not.
            return rgb[i] + rgb[i + 1] + rgb[i + 2] > 3 * 48;
        });
        ASSERT_GE(lit.x1, 0) << "the preview is black";
        // The long side takes nine tenths of the picture; the short one half of that.
        EXPECT_NEAR(lit.width(), 0.9 * p.side, 2.0);
        EXPECT_NEAR(lit.height(), 0.45 * p.side, 2.0);
        EXPECT_NEAR((lit.x0 + lit.x1 + 1) * 0.5, p.side * 0.5, 1.0);
        EXPECT_NEAR((lit.y0 + lit.y1 + 1) * 0.5, p.side * 0.5, 1.0);
    }

    bvk::SliceLayers2D blank;
    blank.layers[1].z = 0.05f;
    blank.layers[1].polylines.push_back(rectangleStack(30.0f, 15.0f, 1).layers[1].polylines[0]);
    // Two of the four corners remain, so the layer has a polyline but no area to show.
    blank.layers[1].polylines[0].points.resize(2); // dropped: too short to draw
    const QByteArray empty = save(param, std::move(blank));
    decoded::GooFile none;
    ASSERT_EQ(decodeGoo(empty, none), QString());
    EXPECT_TRUE(std::all_of(none.bigPreview.begin(), none.bigPreview.end(), [](uint8_t v) { return v == 0; }));
}
