/*
 * Saves stacks of slice layers as a zip of linked SVG pages and compares the result with expected
 * text, file lists and rendered pixels. The SvgPageParts tests call the helper functions directly
 * and need no packer. The SvgPages tests go through a whole save and then look into the archive,
 * so they are skipped when no 7-Zip program is found. Page x is the x offset plus scale times x,
 * and page y is the y offset minus scale times y because SVG counts y downwards; the expected
 * numbers follow from that.
 */
#include "ArchiveTools.h"
#include "FormatFixtures.h"
#include "SliceFixtures.h"

#include "formats/FormatRegistry.h"
#include "formats/MeshFileData.h"
#include "formats/PolyFile2D_SVG.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/XmlStream.h"
#include "foundation/Zip7z.h"
#include "tests/ui/kit/KitTestApp.h" // drawing text needs an application

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>

#include <cmath>

using bvk::PolyFile2D_SVG;

namespace {

// Sorted, so that comparisons depend on which entries the archive holds and not on the order in
// which the packer stored them.
QStringList sortedNames(const QString& archive)
{
    QStringList names = archiveNames(archive);
    names.sort();
    return names;
}

// With the default scale 10 and offsets 0 and 100, the model point (0, 1) is written as 0,90: x is
// 0 + 10 * 0 and y is 100 - 10 * 1.
std::string shape(const FloatPolyline& p, float scale = 10.0f, int offsetX = 0, int offsetY = 100)
{
    std::string text;
    XmlStream xml(&text);
    xml.normalizeQuotes();
    gf_writeSvgShape(xml, p, scale, offsetX, offsetY);
    return text;
}

// The page drawn by Qt's SVG renderer on 400 x 400 white pixels; a null image when it is no SVG.
QImage rendered(const QByteArray& page)
{
    QSvgRenderer renderer(page);
    if (!renderer.isValid())
        return QImage();
    // The view box and the image are both 400 wide and high, so one page unit is one pixel and
    // tests can use page coordinates as pixel coordinates.
    renderer.setViewBox(QRectF(0, 0, 400, 400));
    QImage image(400, 400, QImage::Format_RGB32);
    // White stays wherever the page paints nothing, which is how the tests recognise a hole or the
    // outside.
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// Layers 1, 2 and 4 with a square each, and 5 without polylines.
bvk::SliceLayers2D pagedStack()
{
    bvk::SliceLayers2D stack;
    // z is a tenth of the id, which is why layer 2 is later labelled L2(0.200).
    for (int id : {1, 2, 4, 5})
        stack.layers[id].z = 0.1f * float(id);
    for (int id : {1, 2, 4})
        stack.layers[id].polylines.push_back(sliceSquare(0, 0, 10, false));
    return stack;
}

} // namespace

class SvgPages : public FormatTest
{
protected:
    void SetUp() override
    {
        FormatTest::SetUp();
        // A skip in SetUp also keeps the test body from running, so the bodies may rely on the
        // packer being there.
        if (bvk::Zip7z::programPath().isEmpty())
            GTEST_SKIP() << "7-Zip console program not installed";
    }

    // Saves a copy, so the caller's stack stays usable. The name given ends in .svg, but the
    // result is looked for under the same base name with .zip. A non-null workFolder receives the
    // folder the record reports after the save, whether or not the save succeeded.
    bool save(const bvk::SliceLayers2D& stack, const char* name, const std::string& options = "",
              QString* workFolder = nullptr)
    {
        MeshFileData record;
        record.layers = stack;
        record.options = options;
        const bool ok = record.saveMeshFile(path(name), 1);
        // The record's own layers are expected to be used up by a failed save as well as by a good
        // one.
        EXPECT_TRUE(record.layers.layers.empty());
        if (workFolder)
            *workFolder = record.workFolder;
        return ok;
    }

    // Hidden entries are listed too, so a temporary with a leading dot is not missed by the checks
    // for leftovers.
    QStringList testFiles() const { return QDir(path("")).entryList(QDir::Files | QDir::Hidden); }
};

// Each case runs with scale 10 and offsets 520 and 480, so (1.5, 2) gives 520 + 15 = 535 and 480 -
// 20 = 460. A point that rounds onto the page point just before it is dropped: (0.01, -0.04) lands
// on 520.1 and 480.4, which is 520,480 again. Only neighbours are compared, so the third case
// keeps its return to the start.
TEST(SvgPageParts, PagePointsAreScaledTurnedAndThinned)
{
    struct Case {
        std::vector<bvk::Point<2, float>> in;
        std::vector<std::pair<int, int>> out;
    };
    // The last case covers values that no int can hold: NaN becomes 0, and 480 - 1e31 is clamped
    // to INT32_MIN, where a plain cast would be undefined behaviour.
    const Case cases[] = {
        {{{1.5f, 2.0f}}, {{535, 460}}},
        {{{0, 0}, {0.01f, -0.04f}, {1, 0}}, {{520, 480}, {530, 480}}},
        {{{0, 0}, {1, 0}, {0, 0}}, {{520, 480}, {530, 480}, {520, 480}}},
        {{{-1.55f, 50}}, {{505, -20}}},
        // To the nearest: 520.6 and 479.4 are 521 and 479, not 520 and 480.
        {{{0.06f, 0.06f}}, {{521, 479}}},
        {{{-0.06f, -0.06f}}, {{519, 481}}},
        {{{std::nanf(""), 1e30f}}, {{0, INT32_MIN}}},
    };
    for (const Case& c : cases) {
        std::vector<bvk::Point<2, int>> got;
        gf_svgPagePoints(got, c.in, 10.0f, 520, 480);
        // Ends the test on a wrong count, because the loop below uses one index for both lists.
        ASSERT_EQ(got.size(), c.out.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, c.out[i].first) << i;
            EXPECT_EQ(got[i].y, c.out[i].second) << i;
        }
    }
}

// The first argument of slicePolyline selects the kind. In these cases 6 and 10 give closed loops,
// outlined in red and blue, while 5, 1 and 0 give open lines in green.
TEST(SvgPageParts, ShapesByKindAndPointCount)
{
    // Loops draw their outline; the area is the layer's path.
    const std::string outer = "style=\"fill:none;stroke:#ff0000;stroke-width:2\"";
    const std::string hole = "style=\"fill:none;stroke:#0000ff;stroke-width:2\"";
    const std::string open = "style=\"fill:none;stroke:#00d000;stroke-width:2\"";
    struct Case {
        const char* what;
        FloatPolyline polyline;
        std::string text;
    };
    // At scale 10 the x steps 0.01 and 0.04 are 0.1 and 0.4 page units and round to 0, so such a
    // point merges with the one before it. The open line of three input points then has two page
    // points left and becomes a line element. A loop of two input points and an open line of one
    // give empty text.
    const Case cases[] = {
        {"triangle", slicePolyline(6, 0, {{0, 0}, {1, 0}, {0, 1}}),
         "<polygon points=\"0,100 10,100 0,90 \" " + outer + "></polygon>\n"},
        {"hole", slicePolyline(10, 0, {{0, 0}, {0, 1}, {1, 0}}),
         "<polygon points=\"0,100 0,90 10,100 \" " + hole + "></polygon>\n"},
        {"closed loop on two page points", slicePolyline(6, 0, {{0, 0}, {0.01f, 0}, {1, 0}}),
         "<polygon x1=\"0\" y1=\"100\" x2=\"10\" y2=\"100\" " + outer + "></polygon>\n"},
        {"open line", slicePolyline(5, 0, {{0, 0}, {2, 3}}),
         "<line x1=\"0\" y1=\"100\" x2=\"20\" y2=\"70\" " + open + "></line>\n"},
        {"open on two page points", slicePolyline(1, 0, {{0, 0}, {0.04f, 0}, {2, 3}}),
         "<line x1=\"0\" y1=\"100\" x2=\"20\" y2=\"70\" " + open + "></line>\n"},
        {"open polyline", slicePolyline(5, 0, {{0, 0}, {1, 0}, {1, 1}}),
         "<polyline points=\"0,100 10,100 10,90 \" " + open + "></polyline>\n"},
        {"hatch", slicePolyline(0, 0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}),
         "<polyline points=\"0,100 10,100 0,90 10,90 \" " + open + "></polyline>\n"},
        {"closed two points", slicePolyline(6, 0, {{0, 0}, {1, 0}}), ""},
        {"open one point", slicePolyline(5, 0, {{0, 0}}), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape(c.polyline), c.text) << c.what;
}

TEST(SvgPageParts, NamesAndOptions)
{
    QString page, label;
    // Labels carry z rounded to three decimals: 0.6 becomes 0.600 and 1.23456 becomes 1.235.
    gf_svgLayerNames(page, label, 12, 0.6f);
    EXPECT_EQ(page, "12.svg");
    EXPECT_EQ(label, "L12(0.600)");
    gf_svgLayerNames(page, label, 3, 1.23456f);
    EXPECT_EQ(label, "L3(1.235)");

    std::string built;
    // The text built here goes back through setOptions as the first case and has to return the
    // same three values.
    gf_svgOptionText(built, -3, 4, 0.5f);
    struct Case {
        std::string options;
        int x, y;
        float scale;
    };
    // Empty fields are skipped, so ",,7,,8,9," reads as 7, 8 and 9. With fewer than three fields
    // the defaults 0, 0 and 1 stay, even for the numbers that were given. Offsets take the leading
    // integer of a field, so 1e3 is 1 and 2x is 2, while the scale is read as a float and 2.5e1 is
    // 25. Offsets beyond the int range are clamped to its ends.
    const Case cases[] = {
        {built, -3, 4, 0.5f},    {"5,6", 0, 0, 1.0f},         {"5,6,", 0, 0, 1.0f},
        {"a,b,c", 0, 0, 1.0f},   {",,7,,8,9,", 7, 8, 9.0f},   {"1e3,2x,2.5e1", 1, 2, 25.0f},
        {"99999999999,-99999999999,1", INT32_MAX, INT32_MIN, 1.0f},
    };
    for (const Case& c : cases) {
        PolyFile2D_SVG svg;
        svg.setOptions(c.options);
        EXPECT_EQ(svg.offsetX, c.x) << c.options;
        EXPECT_EQ(svg.offsetY, c.y) << c.options;
        EXPECT_EQ(svg.scale, c.scale) << c.options;
    }
}

TEST_F(SvgPages, ArchiveHoldsTheIndexAndOnePagePerLayer)
{
    // The later check compares ordered lists. QDir sorts by name, so pages.zip has to sort after
    // whatever is already there.
    const QStringList before = testFiles();
    QString work;
    std::string options;
    gf_svgOptionText(options, 10, 200, 5.0f);
    ASSERT_TRUE(save(pagedStack(), "pages.svg", options, &work));
    const QString archive = path("pages.zip");
    // Layer 5 has no polylines and so gets no page.
    EXPECT_EQ(sortedNames(archive), (QStringList{"1.svg", "2.svg", "4.svg", "index.html"}));
    // Only the archive is left: no page beside it, no temporary, and no work folder.
    EXPECT_EQ(testFiles(), before + QStringList{"pages.zip"});
    // Needed for the next check to mean something, as an empty path would not exist either.
    EXPECT_FALSE(work.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(work));

    const QByteArray index = archiveEntry(archive, "index.html");
    EXPECT_EQ(index.toStdString(),
              "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<title>Slicing layers in SVG by Brenvik</title>\r\n</head>\r\n"
              "<body>\r\n"
              "<a href=\"1.svg\">\r\n<text>L1(0.100)</text>\r\n</a><br/>\r\n\r\n"
              "<a href=\"2.svg\">\r\n<text>L2(0.200)</text>\r\n</a><br/>\r\n\r\n"
              "<a href=\"4.svg\">\r\n<text>L4(0.400)</text>\r\n</a><br/>\r\n\r\n"
              "</body>\r\n</html>\r\n");

    const std::string button = "<rect x=\"%1\" y=\"5\" width=\"70\" height=\"20\" "
                               "style=\"fill:lightgray;stroke:#ff0000;stroke-width:1\"></rect>";
    // Each piece fills its own markers before the pieces are joined. If they were joined first,
    // the arg() call for the target would also replace the %1 of the button and of the caption.
    auto link = [&](const char* target, int x, const char* caption) {
        return QString("<a xlink:href=\"%1\">\r\n").arg(target) + QString::fromStdString(button).arg(x) +
               QString("\r\n<text x=\"%1\" y=\"20\" style=\"font-size:20px\">%2</text>\r\n</a>\r\n").arg(x).arg(caption);
    };
    const QString second = QString::fromLatin1(archiveEntry(archive, "2.svg"));
    // With offsets 10 and 200 and scale 5, the square from 0 to 10 spans x 10 to 60 and y 150 to
    // 200. The path closes with Z, whereas the polygon repeats its first point. The path stands
    // before the polygon because SVG paints in document order, which puts the red outline on top
    // of the grey fill.
    const QString expected =
        "<?xml version=\"1.0\" standalone=\"no\"?>\r\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\r\n"
        "<svg width=\"100%\" height=\"100%\" version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\">\r\n" +
        link("index.html", 5, "Home") + link("1.svg", 80, "Prev") +
        "<text x=\"155\" y=\"20\" style=\"font-size:20px\">L2(0.200)</text>\r\n" + link("3.svg", 370, "Next") +
        "<path d=\"M10,150 L60,150 60,200 10,200 Z \" "
        "style=\"fill:#808080;stroke:none;stroke-width:0;fill-rule:nonzero\"></path>\r\n"
        "<polygon points=\"10,200 60,200 60,150 10,150 10,200 \" "
        "style=\"fill:none;stroke:#ff0000;stroke-width:2\"></polygon>\r\n"
        "</svg>\r\n";
    EXPECT_EQ(second.toStdString(), expected.toStdString());

    // The first page has no Prev, the last no Next; the gap at 3 is linked from both sides.
    const QByteArray first = archiveEntry(archive, "1.svg");
    const QByteArray last = archiveEntry(archive, "4.svg");
    EXPECT_FALSE(first.contains(">Prev<"));
    EXPECT_TRUE(first.contains("<a xlink:href=\"2.svg\">"));
    EXPECT_TRUE(last.contains("<a xlink:href=\"3.svg\">"));
    EXPECT_FALSE(last.contains(">Next<"));

    // A lone layer has no neighbour on either side. Its one polyline is a hole, so a page is
    // expected even when no solid is in it.
    bvk::SliceLayers2D single;
    single.layers[7].polylines.push_back(sliceSquare(0, 0, 1, true));
    ASSERT_TRUE(save(single, "one.svg"));
    const QByteArray only = archiveEntry(path("one.zip"), "7.svg");
    EXPECT_TRUE(only.contains(">Home<"));
    EXPECT_FALSE(only.contains(">Prev<"));
    EXPECT_FALSE(only.contains(">Next<"));
}

TEST_F(SvgPages, RenderedPageShowsTheFillInsideTheSquare)
{
    bvk::SliceLayers2D stack;
    stack.layers[1].polylines = {sliceSquare(0, 0, 10, false), sliceSquare(3, 3, 3, true)};
    std::string options;
    gf_svgOptionText(options, 100, 300, 10.0f);
    ASSERT_TRUE(save(stack, "draw.svg", options));
    const QImage image = rendered(archiveEntry(path("draw.zip"), "1.svg"));
    ASSERT_FALSE(image.isNull());
    // The square spans x 100..200 and y 200..300 on the page, the hole x 130..160, y 240..270.
    EXPECT_EQ(image.pixelColor(115, 285), QColor("#808080"));
    // The samples keep clear of the outlines, which are 2 units wide. (185, 215) is the model
    // point (8.5, 8.5) in the solid, and (145, 255) is (4.5, 4.5), the middle of the hole.
    EXPECT_EQ(image.pixelColor(185, 215), QColor("#808080"));
    EXPECT_EQ(image.pixelColor(145, 255), QColor("#ffffff"));
    EXPECT_EQ(image.pixelColor(250, 250), QColor("#ffffff"));
    EXPECT_EQ(image.pixelColor(70, 23), QColor("lightgray")); // the Home button, beside its caption
}

// The page's fill is the union of the parts' solids, whatever the loops' order: a pin standing
// in a ring's hole, listed before the ring, vanished under the hole's white.
TEST_F(SvgPages, HolesShowOnlyWhereNoOtherSolidLiesInAnyOrder)
{
    // In model units the ring spans 0 to 10, its hole 2 to 8 and the pin 4 to 6, so the pin stands
    // free inside the hole.
    const FloatPolyline ring = sliceSquare(0, 0, 10, false), hole = sliceSquare(2, 2, 6, true);
    const FloatPolyline pin = sliceSquare(4, 4, 2, false);
    // A second part over the ring's hole's right side.
    const FloatPolyline bar = sliceSquare(7, 3, 2, false);
    // The bar covers x 7 to 9 and y 3 to 5, so it crosses the hole's edge at x = 8. All four
    // orders have to give the same picture.
    const std::vector<std::vector<FloatPolyline>> orders = {
        {pin, ring, hole, bar}, {ring, hole, pin, bar}, {bar, hole, pin, ring}, {hole, bar, ring, pin}};
    for (size_t o = 0; o < orders.size(); ++o) {
        SCOPED_TRACE("order " + std::to_string(o));
        bvk::SliceLayers2D stack;
        stack.layers[1].polylines = orders[o];
        std::string options;
        gf_svgOptionText(options, 100, 300, 10.0f);
        ASSERT_TRUE(save(stack, "union.svg", options));
        const QImage image = rendered(archiveEntry(path("union.zip"), "1.svg"));
        ASSERT_FALSE(image.isNull());
        // Page x = 100 + 10 x, y = 300 - 10 y.
        const auto at = [&](float x, float y) { return image.pixelColor(int(100 + 10 * x), int(300 - 10 * y)); };
        EXPECT_EQ(at(1, 1), QColor("#808080")) << "ring";
        EXPECT_EQ(at(5, 5), QColor("#808080")) << "pin";
        // (7.5, 4) is pixel (175, 260), within the hole's outline but covered by the bar. (3, 6.5)
        // is pixel (130, 235), in the hole and beside both solids.
        EXPECT_EQ(at(7.5f, 4), QColor("#808080")) << "bar over the hole";
        EXPECT_EQ(at(3, 6.5f), QColor("#ffffff")) << "hole";
        EXPECT_EQ(at(12, 5), QColor("#ffffff")) << "outside";
    }
}

TEST_F(SvgPages, AnExistingArchiveIsReplaced)
{
    // The 7-Zip command a adds to an archive that exists, so 99.svg would survive if the save
    // packed into the old file.
    writeAll(path("99.svg"), "<svg/>");
    ASSERT_FALSE(run7z({"a", "-tzip", path("pages.zip"), path("99.svg")}).isEmpty());
    ASSERT_EQ(sortedNames(path("pages.zip")), QStringList{"99.svg"});
    ASSERT_TRUE(save(pagedStack(), "pages.svg"));
    EXPECT_EQ(sortedNames(path("pages.zip")), (QStringList{"1.svg", "2.svg", "4.svg", "index.html"}));
}

TEST_F(SvgPages, PagesThatCannotBeWrittenFailTheSave)
{
    // A folder where a page would go.
    {
        // The class is used directly here because the obstacle has to be placed in its work folder
        // before the save starts.
        PolyFile2D_SVG svg;
        ASSERT_FALSE(svg.workDir.isEmpty());
        ASSERT_TRUE(QDir().mkpath(svg.workDir + "/2.svg"));
        bvk::SliceLayers2D stack = pagedStack();
        svg.layers.swap(stack);
        EXPECT_FALSE(svg.saveFile(path("blocked.svg"), 1));
        EXPECT_FALSE(QFileInfo::exists(path("blocked.zip")));
    }
    // No work folder: nothing is written anywhere.
    const bool rootIndex = QFileInfo::exists("/index.html");
    QDir(bufferDir() + "/buff").removeRecursively();
    QString work = "unset";
    EXPECT_FALSE(save(pagedStack(), "nowhere.svg", "", &work));
    EXPECT_TRUE(work.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("nowhere.zip")));
    // With an empty work folder, a path made of folder, slash and name would be /index.html at the
    // root. The state is compared with the one before the save, since the machine may already have
    // such a file.
    EXPECT_EQ(QFileInfo::exists("/index.html"), rootIndex);
}

TEST_F(SvgPages, AFailedPackingLeavesTheOldArchive)
{
    // This need not be a real archive: the script that stands in for the packer does nothing but
    // exit with code 2, and the file is compared as text.
    writeAll(path("old.zip"), "old archive");
    const QString failing = path("fail7z.sh");
    writeAll(failing, "#!/bin/sh\nexit 2\n");
    // Without the execute bit the failure would come from starting the script and not from its
    // exit code.
    QFile::setPermissions(failing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    BufferSettings::instance().exe_7z = failing;
    gf_publishSettings();
    const bool saved = save(pagedStack(), "old.svg");
    // The setting is shared by the whole process, so it is cleared and published again before the
    // checks. Otherwise later tests would pack with the failing script.
    BufferSettings::instance().exe_7z.clear();
    gf_publishSettings();
    EXPECT_FALSE(saved);
    EXPECT_EQ(readAll(path("old.zip")), "old archive");
    for (const QString& name : testFiles())
        EXPECT_FALSE(name.endsWith(".tmp") || name.endsWith(".part")) << name.toStdString();
}
