/*
 * Pins what the format table answers for each id and path: suffix lookup, names, traits, reader
 * and writer pointers, encodings, dialog filters, image suffixes, option texts and the scale that
 * fits a box into a picture. The tests share no state and call free functions directly. The
 * broader ones walk a local array of cases, and several overlap on purpose: a changed id, suffix
 * or trait shows up in the name table, the traits table and the filter strings together.
 */
#include "formats/FormatRegistry.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

// Only the text after the last dot of the file name decides, with case ignored: "part.obj.stl" is
// STL, "part.stl.bak" is nothing, and the dot in the directory "/a.stl/part" does not count.
TEST(FormatRegistry, FormatOfPath)
{
    struct Case { const char* path; int id; };
    const Case cases[] = {
        {"/a/part.stl", kFormatStl},
        {"/a/PART.STL", kFormatStl},
        {"C:/x/Part.Stl", kFormatStl},
        {"/a/part.obj.stl", kFormatStl},
        {"/a/part.stl.bak", kFormatNone},
        {"/a/part", kFormatNone},
        {"/a.stl/part", kFormatNone},
        {"", kFormatNone},
        {"/a/b.3MF", kFormat3mf},
        {"/a/b.3ds", kFormat3ds},
        {"/a/b.cli", kFormatCli},
        {"/a/b.goo", kFormatGoo},
        {"/a/b.jpeg", kFormatNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gf_formatTypeOfPath(QString::fromUtf8(c.path)), c.id) << c.path;
}

// The ids are written as plain numbers, so renumbering the constants fails here. Ids -1 and 15
// give empty texts yet count as writable, while 14 does not: gf_isWritableFormat is no range
// check, unlike gf_formatHas with kWritable, which is false for both.
TEST(FormatRegistry, SuffixNameAndWritableTable)
{
    struct Case { int id; const char* suffix; const char* name; bool writable; };
    const Case cases[] = {
        {0, "stl", "STereo-Lithography", true},
        {1, "obj", "OBJect", true},
        {2, "amf", "Additive Manufacturing File", true},
        {3, "3mf", "3d Manufacturing Format", true},
        {4, "off", "Object File Format", true},
        {5, "ply", "PoLYgon", true},
        {6, "x3d", "Xml 3D", true},
        {7, "3ds", "3D Studio", false},
        {8, "vtk", "Visualization ToolKit", true},
        {9, "slc", "SLiCe", true},
        {10, "cli", "Common Layer Interface", true},
        {11, "svg", "Scalable Vector Graphics", true},
        {12, "jpg", "Grayscale Images", true},
        {13, "goo", "GOO for DLP", true},
        {14, "", "", false},
        {-1, "", "", true},
        {15, "", "", true},
    };
    for (const Case& c : cases) {
        // Adds the id to each failure message, since the comparisons below would not show which
        // row failed.
        SCOPED_TRACE(c.id);
        EXPECT_EQ(gf_formatSuffix(c.id), QString::fromLatin1(c.suffix));
        EXPECT_EQ(gf_formatDisplayName(c.id), QString::fromLatin1(c.name));
        EXPECT_EQ(gf_isWritableFormat(c.id), c.writable);
        // Every suffix names its own id back.
        if (c.id >= 0 && c.id < kFormatNone)
            EXPECT_EQ(gf_formatTypeOfPath(QStringLiteral("x.") + gf_formatSuffix(c.id)), c.id);
    }
}

TEST(FormatRegistry, TraitsReadersWritersAndEncodings)
{
    // kind: 'm' mesh, 's' slice, 'w' slice written whole (all parts in one file).
    struct Case { int id; char kind; bool read; bool write; std::vector<int> encodings; };
    const Case cases[] = {
        {kFormatStl, 'm', true, true, {1, 8}},     {kFormatObj, 'm', true, true, {8}},
        {kFormatAmf, 'm', true, true, {4, 8}},     {kFormat3mf, 'm', true, true, {16}},
        {kFormatOff, 'm', true, true, {8}},        {kFormatPly, 'm', true, true, {1, 8}},
        {kFormatX3d, 'm', true, true, {8}},        {kFormat3ds, 'm', true, false, {}},
        {kFormatVtk, 'm', true, true, {1, 8}},     {kFormatSlc, 's', true, true, {1}},
        {kFormatCli, 's', true, true, {1, 2, 8}},  {kFormatSvg, 'w', false, true, {16}},
        {kFormatJpg, 'w', false, true, {4}},       {kFormatGoo, 'w', false, true, {1}},
    };
    // A format added without a row here stops the test, so no new entry goes unchecked.
    ASSERT_EQ(std::size(cases), size_t(kFormatCount));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(gf_formatHas(c.id, kMeshFormat), c.kind == 'm');
        EXPECT_EQ(gf_formatHas(c.id, kSliceFormat), c.kind != 'm');
        // SLC has kSliceFormat but must fail this combined mask, so gf_formatHas has to require
        // every bit asked for, not just one of them.
        EXPECT_EQ(gf_formatHas(c.id, kSliceFormat | kWholeStack), c.kind == 'w');
        EXPECT_EQ(gf_formatHas(c.id, kReadable), c.read);
        EXPECT_EQ(gf_formatHas(c.id, kWritable), c.write);
        // The pointers must agree with the trait bits: SVG, JPG and GOO have no reader, 3DS has no
        // writer.
        EXPECT_EQ(gf_formatReader(c.id) != nullptr, c.read);
        EXPECT_EQ(gf_formatWriter(c.id) != nullptr, c.write);
        EXPECT_EQ(gf_isWritableFormat(c.id), c.write);
        // Compared as vectors, so the order of the encodings counts too.
        EXPECT_EQ(gf_formatEncodings(c.id), c.encodings);
    }
    for (int id : {-1, int(kFormatNone), 15}) {
        SCOPED_TRACE(id);
        for (unsigned trait : {kMeshFormat, kSliceFormat, kReadable, kWritable, kWholeStack})
            EXPECT_FALSE(gf_formatHas(id, trait));
        EXPECT_EQ(gf_formatReader(id), nullptr);
        EXPECT_EQ(gf_formatWriter(id), nullptr);
        EXPECT_TRUE(gf_formatEncodings(id).empty());
    }
}

TEST(FormatRegistry, DialogFilters)
{
    EXPECT_EQ(gf_formatFilterText(0), QStringLiteral("STereo-Lithography (*.stl)"));
    EXPECT_EQ(gf_formatFilterText(kFormatNone), QStringLiteral(" (*.)"));

    // The eleven readable formats in id order; SVG, JPG and GOO are left out because they cannot
    // be read.
    const QString all = QStringLiteral("2D/3D Files (*.stl *.obj *.amf *.3mf *.off *.ply *.x3d *.3ds *.vtk *.slc *.cli)");
    EXPECT_EQ(gf_openFileFilter(true), QStringList{all});
    const QStringList full = gf_openFileFilter(false);
    // One combined entry plus eleven single ones. It is an ASSERT because the indexed reads below
    // need the list to be long enough.
    ASSERT_EQ(full.size(), 12);
    EXPECT_EQ(full.first(), all);
    EXPECT_EQ(full.at(1), QStringLiteral("STereo-Lithography (*.stl)"));
    EXPECT_EQ(full.last(), QStringLiteral("Common Layer Interface (*.cli)"));

    // Slice formats are left out even when writable, and 3DS is the one mesh format without a
    // writer, which leaves eight names.
    const QStringList write = gf_meshWriteFormatNames();
    const QStringList expected = {
        QStringLiteral("STereo-Lithography (*.stl)"), QStringLiteral("OBJect (*.obj)"),
        QStringLiteral("Additive Manufacturing File (*.amf)"), QStringLiteral("3d Manufacturing Format (*.3mf)"),
        QStringLiteral("Object File Format (*.off)"), QStringLiteral("PoLYgon (*.ply)"),
        QStringLiteral("Xml 3D (*.x3d)"), QStringLiteral("Visualization ToolKit (*.vtk)"),
    };
    EXPECT_EQ(write, expected);
    EXPECT_FALSE(write.join(QString()).contains(QStringLiteral("3ds")));
}

TEST(FormatRegistry, SliceImageSuffix)
{
    EXPECT_EQ(gf_sliceImageSuffix(0), QStringLiteral("bin"));
    EXPECT_EQ(gf_sliceImageSuffix(1), QStringLiteral("jpg"));
    EXPECT_EQ(gf_sliceImageSuffix(2), QStringLiteral("bmp"));
    // QString compares null and empty as equal, so either result passes for an unknown number.
    EXPECT_EQ(gf_sliceImageSuffix(3), QString());
    EXPECT_EQ(gf_sliceImageSuffix(-1), QString());
}

TEST(FormatRegistry, OptionTexts)
{
    // The old content shows that the text is replaced, not appended to; the later calls reuse the
    // string for the same reason.
    std::string text = "stale";
    gf_cliOptionText(text, 0.5f, -10.f, 2.25f);
    EXPECT_EQ(text, "0.5,-10,2.25,");
    gf_svgOptionText(text, -3, 40, 12.5f);
    EXPECT_EQ(text, "-3,40,12.5,");
    // The first two values must print as unsigned: a signed conversion would give -1 and
    // -2147483648.
    gf_imageOptionText(text, 0xFFFFFFFFu, 0x80000000u, 1920, -1080, 96.f, 20.5f, 4, 2, 255);
    EXPECT_EQ(text, "4294967295,2147483648,1920,-1080,96,20.5,4,2,255,");
}

TEST(FormatRegistry, FitImageScale)
{
    using Box = bvk::Primitive<3, 2, float>;
    struct Case { const char* what; Box box; float scale; };
    // The scale is the smaller of the two ratios: 100/10 = 10 and 50/20 = 2.5 give 2.5, while a
    // box 10 wide and 2 high gives min(10, 25) = 10. With no extent in x or y it stays 1.
    const Case cases[] = {
        {"10 wide, 20 high into 100 x 50", {0, 0, 0, 10, 20, 5}, 2.5f},
        {"width decides", {-5, -1, 0, 5, 1, 0}, 10.f},
        {"empty box", Box(), 1.f},
        // Flat boxes fit along the axis that has an extent instead of dividing by zero.
        {"vertical line", {3, 0, 0, 3, 25, 0}, 2.f},
        {"one point", {3, 4, 0, 3, 4, 0}, 1.f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(gf_fitImageScale(100, 50, c.box), c.scale) << c.what;
}
