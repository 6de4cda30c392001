/*
 * Checks reading and writing of 3MF packages through small models built in the test itself. Most
 * load tests hand model text to loadModel, which packs it into a package, clears the cache and
 * loads it, after which the merged mesh and the shared format log are compared with fixed values.
 * Save tests go the other way: they set a mesh, save it, and compare the entries of the archive
 * with exact text or load them again. The log outlives a single load within a test, so cases that
 * look for a message clear it first. The buffer folder setting is shared as well, and the test
 * that breaks it puts it back before saving again.
 */
#include "XmlFormatFixtures.h"

#include "formats/MeshFile3D_3MF.h"
#include "formats/MeshFileData.h"
#include "tests/foundation/ZipBytes.h"
#include "tests/geometry/MeshFixtures.h"

using bvk::Mesh3D;
using bvk::MeshFile3D_3MF;

namespace {

// UnitsScaleEveryCoordinate swaps this whole text, XML declaration included, for a head of its
// own, so twoObjects must go on starting with it unchanged.
const QByteArray kModelHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\">\n";

// Closes nothing but the model element, so the body has to be balanced by itself.
QByteArray modelText(const QByteArray& body, const QByteArray& head = kModelHead)
{
    return head + body + "</model>";
}

// Objects 1 and 2: one triangle each, object 2 at x 100.
QByteArray twoObjects(const QByteArray& build)
{
    // Vertex numbers start again at 0 in both objects. After a load without loss, object 1 holds
    // merged vertices 0 to 2 and object 2 holds 3 to 5, which is what the indices in the tests
    // below rely on. Other tests edit this text with replace(), matching the closing resources tag
    // or the triangles up to the start of object 2. A changed space or line break here would make
    // those replacements do nothing, without an error.
    return modelText("<resources>\n"
                     "<object id=\"1\"><mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"1\" y=\"0\" "
                     "z=\"0\"/><vertex x=\"0\" y=\"1\" z=\"0\"/></vertices>"
                     "<triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles></mesh></object>\n"
                     "<object id=\"2\"><mesh><vertices><vertex x=\"100\" y=\"0\" z=\"0\"/><vertex x=\"101\" y=\"0\" "
                     "z=\"0\"/><vertex x=\"100\" y=\"1\" z=\"0\"/></vertices>"
                     "<triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles></mesh></object>\n"
                     "</resources>\n" +
                     build);
}

} // namespace

// Adds to the common fixture a way to load model text without writing a package by hand.
class ThreeMfFormat : public FormatTest
{
protected:
    // Packs text as the model part (under entry) and loads the package.
    bool loadModel(MeshFile3D_3MF& file, const QByteArray& text, const QString& entry = QStringLiteral("3D/3dmodel.model"))
    {
        // The archive path is the same for every call, so the package of an earlier case is
        // removed first. Otherwise a failed pack could leave the old package to be loaded in its
        // place.
        const QString archive = path("in.3mf");
        QFile::remove(archive);
        // The counter gives each call its own source folder, pack0, then pack1 and so on, so files
        // of an earlier case cannot mix in. EXPECT is used because an ASSERT macro returns without
        // a value and does not compile in a function returning bool.
        EXPECT_TRUE(packTexts(archive, path("pack") + QString::number(++m_packs), {{entry, text}}));
        // Has to come between packing and loading: the path repeats from case to case while the
        // content changes.
        clearCache();
        return file.loadFile(archive);
    }

private:
    // GoogleTest builds a new fixture object for each test, so the count starts at 0 in each of
    // them.
    int m_packs = 0;
};

// Pins the written package down to the byte, so a change in attribute order, line breaks or number
// format shows up here. The title and the object name both come from the file name: cube.3mf gives
// "cube".
TEST_F(ThreeMfFormat, PackageHoldsExactlyTheThreePartsAndTheModelPartByteForByte)
{
    MeshFile3D_3MF file;
    file.mesh = makeMesh({{0, 0, 0}, {10, 0, 0}, {0, 10.5f, 0}}, {{0, 1, 2}});
    ASSERT_TRUE(file.saveFile(path("cube.3mf"), 1));

    // The comparison includes the order of the names, which here is also ascending character
    // order: "3", then "[", then "_".
    EXPECT_EQ(zipEntryNames(path("cube.3mf")),
              QStringList({QStringLiteral("3D/3dmodel.model"), QStringLiteral("[Content_Types].xml"),
                           QStringLiteral("_rels/.rels")}));
    // The ids tie the parts together: the object has id 2, its pid 3 points at the colour group,
    // and the build item names object 2. Empty elements are written with a separate closing tag,
    // and numbers carry no trailing zeros, so 10.5 stays "10.5" and 10 stays "10".
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<model unit=\"millimeter\" xml:lang=\"en-US\" "
        "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\" "
        "xmlns:m=\"http://schemas.microsoft.com/3dmanufacturing/material/2015/02\" requiredextensions=\"\">\n"
        "<metadata name=\"Copyright\">Brenvik</metadata>\n"
        "<metadata name=\"Application\">Laminora by Brenvik</metadata>\n"
        "<metadata name=\"LicenseTerms\">All rights reserved</metadata>\n"
        "<metadata name=\"Title\">cube</metadata>\n"
        "<metadata name=\"Designer\">Brenvik</metadata>\n"
        "<resources>\n"
        "<basematerials id=\"1\">\n"
        "<base name=\"BaseMaterial\" displaycolor=\"#808080\"></base>\n"
        "</basematerials>\n"
        "<m:colorgroup id=\"3\">\n"
        "<m:color color=\"#808080\"></m:color>\n"
        "</m:colorgroup>\n"
        "<object id=\"2\" name=\"cube\" type=\"model\" pid=\"3\" pindex=\"0\">\n"
        "<mesh>\n<vertices>\n"
        "<vertex x=\"0\" y=\"0\" z=\"0\"></vertex>\n"
        "<vertex x=\"10\" y=\"0\" z=\"0\"></vertex>\n"
        "<vertex x=\"0\" y=\"10.5\" z=\"0\"></vertex>\n"
        "</vertices>\n<triangles>\n"
        "<triangle v1=\"0\" v2=\"1\" v3=\"2\"></triangle>\n"
        "</triangles>\n</mesh>\n</object>\n</resources>\n"
        "<build>\n<item objectid=\"2\"></item>\n</build>\n</model>";
    // Both sides are turned into std::string so that a failure prints the two texts in readable
    // form.
    EXPECT_EQ(archiveEntry(path("cube.3mf"), QStringLiteral("3D/3dmodel.model")).toStdString(), onDisk(expected).toStdString());
    EXPECT_EQ(archiveEntry(path("cube.3mf"), QStringLiteral("_rels/.rels")),
              onDisk("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
                         "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
                         "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"></Relationship>\n"
                         "</Relationships>"));
    EXPECT_EQ(archiveEntry(path("cube.3mf"), QStringLiteral("[Content_Types].xml")),
              onDisk("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
                         "<Default Extension=\"rels\" "
                         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"></Default>\n"
                         "<Default Extension=\"model\" "
                         "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"></Default>\n"
                         "</Types>"));

    // Read back, with the digest over the model part rather than the archive.
    clearCache();
    // A second object does the reading, so nothing left in the one that saved can make the
    // comparison pass.
    MeshFile3D_3MF back;
    ASSERT_TRUE(back.loadFile(path("cube.3mf")));
    EXPECT_EQ(positionsOf(back.mesh), positionsOf(file.mesh));
    ASSERT_EQ(back.mesh.faces.size(), 1u);
    // The digest is taken over the expected text itself and not over its onDisk form, which is
    // what the archive entry was compared with above.
    EXPECT_EQ(back.digest, textDigest(expected, kFormat3mf));
}

TEST_F(ThreeMfFormat, CoordinatesAreWrittenInTheShortestFormThatReadsBack)
{
    MeshFile3D_3MF file;
    // formatText is called directly here, without a save, so the path is set by hand and the
    // result is read from fileData.
    file.filePath = path("g.3mf");
    // The float nearest to 123.456789 needs eight digits to be read back exactly: "123.4568" would
    // give a different float, "123.45679" gives the same one. The other two values cover the
    // exponent form and the sign of negative zero, which must survive.
    file.mesh = makeMesh({{123.456789f, 0.00001f, -0.f}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    file.formatText();
    EXPECT_NE(file.fileData.find("<vertex x=\"123.45679\" y=\"1e-05\" z=\"-0\"></vertex>\n"), std::string::npos);
}

TEST_F(ThreeMfFormat, UnitsScaleEveryCoordinate)
{
    // The factor is the number of millimetres in one unit. With inch, the vertex at x 1 lands at
    // 25.4 and the one at x 100 at 2540.
    const std::pair<const char*, float> units[] = {{"inch", 25.4f}, {"micron", 0.001f}, {"millimeter", 1.f}};
    for (const auto& [unit, factor] : units) {
        MeshFile3D_3MF file;
        // This head has no XML declaration, so the test also requires that a model without one can
        // be read.
        const QByteArray head = QByteArray("<model unit=\"") + unit + "\">\n";
        ASSERT_TRUE(loadModel(file, twoObjects("").replace(kModelHead, head))) << unit;
        EXPECT_FLOAT_EQ(file.mesh.vertices[1].position.x, factor) << unit;
        EXPECT_FLOAT_EQ(file.mesh.vertices[3].position.x, 100 * factor) << unit;
    }
}

// A build item moves the object it names, while objects that no item names are still merged where
// they are. The mesh therefore keeps 6 vertices and 2 faces in all the cases.
TEST_F(ThreeMfFormat, BuildItemsPlaceTheirObjects)
{
    struct Case {
        const char* build;
        float object2x; // x of object 2's first vertex after the load
    };
    // The twelve numbers are three rows of a turn followed by the move, and a point is multiplied
    // from the left. In the first case x 100 plus 10 gives 110. In the last one (100, 0, 0) picks
    // the first row, 0 1 0, and becomes (0, 100, 0), so x is 0. That case also puts line breaks
    // between the attributes.
    const Case cases[] = {
        // Item 5 names no object; object 2 moves, object 1 stays.
        {"<build><item objectid=\"2\" transform=\"1 0 0 0 1 0 0 0 1 10 20 30\"/><item objectid=\"5\" "
         "transform=\"1 0 0 0 1 0 0 0 1 7 7 7\"/></build>",
         110.f},
        // Twice the same object: merged once, with the later transform.
        {"<build><item objectid=\"2\" transform=\"1 0 0 0 1 0 0 0 1 10 20 30\"/><item objectid=\"2\" "
         "transform=\"1 0 0 0 1 0 0 0 1 -50 0 0\"/></build>",
         50.f},
        // Eleven numbers are not a transform.
        {"<build><item objectid=\"2\" transform=\"1 0 0 0 1 0 0 0 1 10 20\"/></build>", 100.f},
        // A turn of 90 degrees about z: x becomes y.
        {"<build>\n<item\nobjectid=\"2\"\ntransform=\"0 1 0 -1 0 0 0 0 1 0 0 0\"></item>\n</build>", 0.f},
    };
    for (const Case& c : cases) {
        MeshFile3D_3MF file;
        ASSERT_TRUE(loadModel(file, twoObjects(c.build))) << c.build;
        // The sizes are asserted before indexing, since reading vertex 3 of a shorter mesh would
        // be undefined behaviour.
        ASSERT_EQ(file.mesh.vertices.size(), 6u) << c.build;
        ASSERT_EQ(file.mesh.faces.size(), 2u) << c.build;
        EXPECT_EQ(xyz(file.mesh.vertices[0].position), Xyz({0, 0, 0})) << c.build;
        EXPECT_FLOAT_EQ(file.mesh.vertices[3].position.x, c.object2x) << c.build;
        // Object 2's triangle starts at its own vertex 0. Merging must shift that by the three
        // vertices of object 1, giving 3.
        EXPECT_EQ(file.mesh.faces[1].corners[0], 3u) << c.build;
    }
    MeshFile3D_3MF moved;
    ASSERT_TRUE(loadModel(moved, twoObjects(cases[0].build)));
    // The loop looks at x alone, so this checks all three axes on object 2's second vertex: (101,
    // 0, 0) plus (10, 20, 30).
    EXPECT_EQ(xyz(moved.mesh.vertices[4].position), Xyz({111, 20, 30}));
}

TEST_F(ThreeMfFormat, AnObjectOfComponentsOnlyMovesNothing)
{
    // Object 7 has no mesh and refers to objects 1 and 2. Its build item carries a move, but that
    // move is not passed on to the objects it refers to, so all six vertices keep their places.
    const QByteArray text = twoObjects("<build><item objectid=\"7\" transform=\"1 0 0 0 1 0 0 0 1 10 20 30\"/></build>")
                                .replace("</resources>", "<object id=\"7\"><components><component objectid=\"1\"/>"
                                                         "<component objectid=\"2\"/></components></object>\n"
                                                         "</resources>");
    MeshFile3D_3MF file;
    ASSERT_TRUE(loadModel(file, text));
    EXPECT_EQ(positionsOf(file.mesh), std::vector<Xyz>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {100, 0, 0}, {101, 0, 0}, {100, 1, 0}}));
}

TEST_F(ThreeMfFormat, SingleQuotesAndLineBreaksInsideTagsAreRead)
{
    MeshFile3D_3MF file;
    // The vertices stand directly in the object, with no mesh or resources element around them,
    // and must still be read. One tag has a line break right after its name, so a reader that
    // expects a space there would lose the vertex at (4, 5, 6).
    ASSERT_TRUE(loadModel(file, modelText("<object id='1'><vertices><vertex x='1.5' y='2' z='3'/>"
                                          "<vertex\nx='4'\ny='5'\nz='6'/><vertex x='7' y='8' z='9'/></vertices>"
                                          "<triangles><triangle v1='0' v2='1' v3='2'/></triangles></object>\n")));
    EXPECT_EQ(positionsOf(file.mesh), std::vector<Xyz>({{1.5f, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
}

TEST_F(ThreeMfFormat, TrianglesOutsideTheirObjectAreRemovedAndCounted)
{
    // The triangles replace those of object 1, and "kept" counts how many of them remain. Object 2
    // always adds one face of its own, hence the "+ 1" in the size check.
    struct Case {
        const char* triangles;
        size_t kept;
        const char* logged; // empty: no line
    };
    // In the first case the triangle without v3 is dropped and counted like one with a bad index,
    // and the load still succeeds. In the second, indices 3 and -1 account for the two in the
    // message. The last case has its corners in reverse order, which is valid and must not be
    // reported.
    const Case cases[] = {
        {"<triangle v1=\"0\" v2=\"1\"/><triangle v1=\"0\" v2=\"1\" v3=\"2\"/>", 1, "3MF Error: [1] Face Indices Out of Range"},
        // Index 3 is a vertex of the next object only: checked against its own object.
        {"<triangle v1=\"0\" v2=\"1\" v3=\"3\"/><triangle v1=\"0\" v2=\"-1\" v3=\"2\"/><triangle v1=\"0\" v2=\"1\" "
         "v3=\"2\"/>",
         1, "3MF Error: [2] Face Indices Out of Range"},
        {"<triangle v1=\"2\" v2=\"1\" v3=\"0\"/>", 1, ""},
    };
    for (const Case& c : cases) {
        // Both objects have the same triangle list. The searched text therefore runs on to the
        // start of object 2, so that it matches object 1's list and leaves the other alone.
        const QByteArray text = twoObjects("").replace("<triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles></mesh></object>\n<object id=\"2\"",
                                                       QByteArray("<triangles>") + c.triangles + "</triangles></mesh></object>\n<object id=\"2\"");
        MeshFile3D_3MF file;
        formatLog().clear();
        ASSERT_TRUE(loadModel(file, text)) << c.triangles;
        EXPECT_EQ(file.mesh.faces.size(), c.kept + 1) << c.triangles;
        // contains() on a string list compares whole entries, so the number in brackets must be
        // right as well. Where no message is expected the entries are joined, which turns it into
        // a search for the phrase anywhere.
        if (*c.logged)
            EXPECT_TRUE(formatLog().contains(QLatin1String(c.logged))) << formatLog().join('\n').toStdString();
        else
            EXPECT_FALSE(formatLog().join('\n').contains(QLatin1String("Out of Range")));
    }
}

TEST_F(ThreeMfFormat, BrokenPackagesAndModelsAreRefusedWithAReason)
{
    // Plain XML with the suffix: refused before anything is read.
    writeAll(path("plain.3mf"), twoObjects(""));
    // A load refused this early must not leave a digest behind, because nothing of the model was
    // read.
    MeshFile3D_3MF plain;
    EXPECT_FALSE(plain.loadFile(path("plain.3mf")));
    EXPECT_TRUE(plain.digest.empty());
    EXPECT_TRUE(formatLog().join('\n').contains(QLatin1String("3MF Error: Not a zip archive")));

    // A zip signature over broken bytes: 7-Zip's failure fails the load.
    writeAll(path("broken.3mf"), QByteArray("PK\x03\x04", 4) + QByteArray(200, 'x'));
    // Cleared so that the message of the plain file cannot answer for this one.
    formatLog().clear();
    MeshFile3D_3MF broken;
    EXPECT_FALSE(broken.loadFile(path("broken.3mf")));
    EXPECT_TRUE(broken.digest.empty());
    EXPECT_TRUE(formatLog().join('\n').contains(QLatin1String("3MF Error: 7-Zip could not list the archive")))
        << formatLog().join('\n').toStdString();

    struct Case {
        QString entry;
        QByteArray text;
        const char* logged;
    };
    // The first package has a model under another name and no relationships to point at it. Next
    // come a vertex before any object and a triangle outside any object. In the last one 1e39 is
    // beyond the largest float, about 3.4e38, so the vertex is refused rather than taken as
    // infinity.
    const Case cases[] = {
        {QStringLiteral("3D/model.model"), twoObjects(""), "3MF Error: The package names no model part [%1]"},
        {QStringLiteral("3D/3dmodel.model"),
         modelText("<vertices><vertex x=\"1\" y=\"2\" z=\"3\"/></vertices><object id=\"1\"/>"),
         "3MF Error: File (ASCII format) Vertex data was crashed!"},
        {QStringLiteral("3D/3dmodel.model"), modelText("<triangle v1=\"0\" v2=\"1\" v3=\"2\"/>"),
         "3MF Error: File (ASCII format) Facet data was crashed!"},
        {QStringLiteral("3D/3dmodel.model"), modelText("<object id=\"1\"><vertex x=\"1e39\" y=\"0\" z=\"0\"/>"
                                                      "<vertex x=\"0\" y=\"1\" z=\"0\"/><vertex x=\"1\" y=\"1\" z=\"0\"/>"
                                                      "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/></object>"),
         "3MF Error: File (ASCII format) Vertex data was crashed!"},
    };
    for (const Case& c : cases) {
        formatLog().clear();
        MeshFile3D_3MF file;
        EXPECT_FALSE(loadModel(file, c.text, c.entry)) << c.logged;
        // A failed load must not leave a partly filled mesh for the caller.
        EXPECT_FALSE(file.mesh.isPresent()) << c.logged;
        QString logged = QString::fromLatin1(c.logged);
        // The message about the missing model part includes the archive path, which is known only
        // at run time. The others have no %1, and QString::arg prints a warning when there is no
        // marker to fill.
        if (logged.contains(QLatin1String("%1")))
            logged = logged.arg(path("in.3mf"));
        EXPECT_TRUE(formatLog().contains(logged)) << formatLog().join('\n').toStdString();
    }
}

// Packages as other programs write them: the model part named only by the package
// relationships (a picture's relationship listed first), and a picture named like the model
// listed before it in a package without relationships.
TEST_F(ThreeMfFormat, TheModelPartIsFoundWhereverOtherToolsPutIt)
{
    const QByteArray picture("\x89PNG\r\n\x1a\n", 8);
    // The picture's relationship comes first, so the model has to be chosen by its type and not by
    // position. The targets start with a slash while the entry names in the zip do not, so the two
    // cannot be compared as they stand.
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Target=\"/Metadata/thumbnail.png\" Id=\"rel1\" "
        "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail\"/>"
        "<Relationship Target=\"/3D/Objects/part.model\" Id=\"rel0\" "
        "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>";
    struct Case {
        const char* what;
        std::vector<std::pair<QByteArray, QByteArray>> entries;
    };
    // The order of the entries is part of each case: the picture comes first in both, and a reader
    // that takes the first entry fails.
    const Case cases[] = {
        {"named by the relationships",
         {{"Metadata/thumbnail.png", picture}, {"_rels/.rels", rels}, {"3D/Objects/part.model", twoObjects("")}}},
        {"a picture of the model's name first",
         {{"Metadata/3dmodel.png", picture}, {"3D/3dmodel.model", twoObjects("")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(path("other.3mf"), zip_bytes::zipWithEntries(c.entries));
        clearCache();
        MeshFileData record;
        // Goes through MeshFileData, so recognising the format is tested too. A load that works
        // gives 3 here, a refused one gives 0 in the next test.
        ASSERT_EQ(record.loadMeshFile(path("other.3mf")), 3) << formatLog().join('\n').toStdString();
        EXPECT_EQ(record.mesh.faces.size(), 2u);
    }
}

// A package of a few hundred bytes whose model entry lists 10 GiB: refused from the listing
// before 7-Zip writes anything, and the work folder is empty at once and gone with the object.
TEST_F(ThreeMfFormat, AModelEntryListingTenGibibytesIsRefusedBeforeExtraction)
{
    // The cast has to come before the shift, because 10 << 30 does not fit in an int. The result
    // is 10737418240, the number expected in the message, against a limit of 4 GiB or 4294967296.
    // The real content is the small two-object model.
    writeAll(path("bomb.3mf"), zip_bytes::zipWithEntry("3D/3dmodel.model", twoObjects(""), quint64(10) << 30));
    // Declared outside the block so that the path can still be checked after the object is
    // destroyed.
    QString folder;
    {
        MeshFile3D_3MF file;
        folder = file.workFolder();
        // Stops the test if there is no folder, since a QDir with an empty path means the current
        // directory and the emptiness check below would look at the wrong place.
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_FALSE(file.loadFile(path("bomb.3mf")));
        EXPECT_FALSE(file.mesh.isPresent());
        EXPECT_TRUE(formatLog().contains(
            QLatin1String("3MF Error: The archive lists 10737418240 bytes to extract, more than 4294967296")))
            << formatLog().join('\n').toStdString();
        EXPECT_TRUE(formatLog().filter(QLatin1String("Extract file")).isEmpty());
        // Checked while the object is still alive, so it shows that nothing was extracted and not
        // merely that it was cleaned up later.
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_EQ(file.loadFault, bvk::LoadArchiveTooLarge);
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
    // The user is told why, not only that the file cannot be read.
    MeshFileData record;
    EXPECT_EQ(record.loadMeshFile(path("bomb.3mf")), 0);
    EXPECT_EQ(record.faultText(path("bomb.3mf")), QString::fromUtf8("压缩包要解压的内容超过 4GB 的上限"));
}

TEST_F(ThreeMfFormat, AFailedSaveLeavesTheOldFileAsItWas)
{
    writeAll(path("keep.3mf"), "old content");
    // A buffer folder that cannot be made: it would lie inside a file.
    writeAll(path("plain-file"), "not a folder");
    // This setting is a singleton, so it stays broken until it is set again further down. It has
    // to be changed before the object is made, as the object then reports an empty work folder.
    BufferSettings::instance().setDir(path("plain-file/missing"));
    {
        MeshFile3D_3MF file;
        EXPECT_TRUE(file.workFolder().isEmpty());
        file.mesh = makeTriangle();
        // Both kinds of target are tried: one that exists and must keep its content, and one that
        // does not exist and must not appear.
        EXPECT_FALSE(file.saveFile(path("keep.3mf"), 1));
        EXPECT_FALSE(file.saveFile(path("new.3mf"), 1));
    }
    EXPECT_EQ(readAll(path("keep.3mf")), QByteArray("old content"));
    EXPECT_FALSE(QFileInfo::exists(path("new.3mf")));

    // A save that works replaces it whole and leaves no temporary file behind.
    BufferSettings::instance().setDir(bufferDir());
    MeshFile3D_3MF file;
    file.mesh = makeTriangle();
    ASSERT_TRUE(file.saveFile(path("keep.3mf"), 1));
    EXPECT_EQ(zipEntryNames(path("keep.3mf")).size(), 3);
    // Hidden files are listed too, otherwise a temporary file with a hidden name would be missed.
    const QStringList left = QDir(QFileInfo(path("keep.3mf")).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left.filter(QStringLiteral(".part")), QStringList());
}

TEST_F(ThreeMfFormat, TheWorkFolderGoesWithTheObject)
{
    QString folder;
    {
        MeshFile3D_3MF file;
        folder = file.workFolder();
        // QFileInfo::exists is false for an empty path, so without this check the last expectation
        // would pass even if no folder was ever made.
        ASSERT_FALSE(folder.isEmpty());
        file.mesh = makeTriangle();
        ASSERT_TRUE(file.saveFile(path("w.3mf"), 1));
        // The model part stays in the folder after the save, so the removal tested below is that
        // of a folder with content.
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/3D/3dmodel.model")));
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(ThreeMfFormat, IndependentReaderAgreesBothWays)
{
    // Assimp serves as the second implementation: it counts the faces of a package saved here,
    // then writes one from an STL file that must load here. A mistake made alike in our reader and
    // writer would pass a plain round trip but not this.
    MeshFile3D_3MF file;
    file.mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    ASSERT_TRUE(file.saveFile(path("ours.3mf"), 1));
    EXPECT_EQ(assimpFaces(path("ours.3mf")), 2);

    writeAll(path("src.stl"), textStl(twoTriangles()));
    ASSERT_TRUE(assimpExport(path("src.stl"), path("theirs.3mf")));
    MeshFile3D_3MF theirs;
    ASSERT_TRUE(theirs.loadFile(path("theirs.3mf")));
    EXPECT_EQ(theirs.mesh.faces.size(), 2u);
}

TEST_F(ThreeMfFormat, ANameWithMarkupCharactersSurvivesSaveAndLoad)
{
    MeshFileData record;
    record.mesh = makeTriangle();
    const QString file = path("a&b<c.3mf");
    ASSERT_TRUE(record.saveMeshFile(file, 1));
    const QByteArray model = archiveEntry(file, QStringLiteral("3D/3dmodel.model"));
    // The name is the file name without its suffix. It is written twice, as element text and as an
    // attribute value, and both places must be escaped.
    EXPECT_TRUE(model.contains("<metadata name=\"Title\">a&amp;b&lt;c</metadata>"));
    EXPECT_TRUE(model.contains("name=\"a&amp;b&lt;c\""));
    // The same record that saved the file loads it again. One face, not two, shows that loading
    // replaces the mesh instead of adding to it.
    ASSERT_EQ(record.loadMeshFile(file), 3);
    EXPECT_EQ(record.mesh.faces.size(), 1u);
}
