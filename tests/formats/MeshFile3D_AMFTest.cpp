/*
 * Checks reading and writing of AMF files in both forms, plain text (mode 1) and zipped (mode 2).
 * Small text builders assemble objects, constellations and instances, loadText writes the result
 * to a file and loads it, and the merged mesh is compared with values worked out by hand. Saves
 * are compared with one fixed text, which serves both forms. Failures are recognised by the return
 * value, the format log and what is left on disk.
 */
#include "XmlFormatFixtures.h"

#include "formats/MeshFile3D_AMF.h"
#include "formats/MeshFileData.h"
#include "foundation/XmlStream.h"
#include "geometry/Math3D.h"
#include "tests/foundation/ZipBytes.h"
#include "tests/geometry/MeshFixtures.h"

using bvk::AmfInstance;
using bvk::Mesh3D;
using bvk::MeshFile3D_AMF;

namespace {

// The full text expected for makeTriangle() saved as part.amf: the name "part" comes from the
// file, so the tests comparing against it have to save under that name. Colour, id and line breaks
// count as well, since the comparison is byte for byte.
const QByteArray kTriangleText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<amf unit=\"millimeter\" version=\"1.0\">\n"
                                 "<object id=\"0\">\n"
                                 "<metadata type=\"Name\">part</metadata>\n"
                                 "<color><r>0.5</r><g>0.5</g><b>0.5</b><a>1.0</a></color>\n"
                                 "<mesh>\n<vertices>\n"
                                 "<vertex><coordinates><x>0</x><y>0</y><z>0</z></coordinates></vertex>\n"
                                 "<vertex><coordinates><x>1</x><y>0</y><z>0</z></coordinates></vertex>\n"
                                 "<vertex><coordinates><x>0</x><y>1</y><z>0</z></coordinates></vertex>\n"
                                 "</vertices>\n<volume>\n"
                                 "<triangle><v1>0</v1><v2>1</v2><v3>2</v3></triangle>\n"
                                 "</volume>\n</mesh>\n</object>\n</amf>\n";

// QByteArray::number writes six significant digits by default, so the tests keep to short values
// that lose nothing.
QByteArray vertexText(float x, float y, float z)
{
    return "<vertex><coordinates><x>" + QByteArray::number(double(x)) + "</x><y>" + QByteArray::number(double(y)) +
           "</y><z>" + QByteArray::number(double(z)) + "</z></coordinates></vertex>";
}

// An object holding one triangle with its corner at (x, 0, 0).
QByteArray objectText(int id, float x)
{
    // Corner numbers start at 0 within the object. Merging has to add the number of vertices that
    // came before it.
    return "<object id=\"" + QByteArray::number(id) + "\"><mesh><vertices>" + vertexText(x, 0, 0) +
           vertexText(x + 1, 0, 0) + vertexText(x, 1, 0) +
           "</vertices><volume><triangle><v1>0</v1><v2>1</v2><v3>2</v3></triangle></volume></mesh></object>\n";
}

QByteArray amfText(const QByteArray& body, const char* unit = "millimeter")
{
    return QByteArray("<?xml version=\"1.0\"?>\n<amf unit=\"") + unit + "\">\n" + body + "</amf>\n";
}

// With empty values this gives an instance that places its object without moving it.
QByteArray instanceText(int objectId, const QByteArray& values)
{
    return "<instance objectid=\"" + QByteArray::number(objectId) + "\">" + values + "</instance>";
}

// Takes every third vertex, which is the first one of each object as long as all the objects have
// three. With a larger object the later samples fall inside it, as in
// ObjectsMergeInIdOrderWithAllTheirVolumes.
std::vector<float> firstXs(const Mesh3D& mesh)
{
    std::vector<float> out;
    for (size_t i = 0; i < mesh.vertices.size(); i += 3)
        out.push_back(mesh.vertices[i].position.x);
    return out;
}

} // namespace

class AmfFormat : public FormatTest
{
protected:
    // Every call writes to the same path, so the cache is cleared after writing and before
    // loading.
    bool loadText(MeshFile3D_AMF& file, const QByteArray& text)
    {
        writeAll(path("in.amf"), text);
        clearCache();
        return file.loadFile(path("in.amf"));
    }
};

TEST_F(AmfFormat, TextFormIsWrittenAsExpectedAndReadBack)
{
    MeshFile3D_AMF file;
    file.mesh = makeTriangle();
    ASSERT_TRUE(file.saveFile(path("part.amf"), 1));
    EXPECT_EQ(readAll(path("part.amf")).toStdString(), onDisk(kTriangleText).toStdString());

    MeshFile3D_AMF back;
    ASSERT_TRUE(back.loadFile(path("part.amf")));
    // The mode is set by the load according to the form it found, and is 2 for the zipped file in
    // the next test.
    EXPECT_EQ(back.mode, 1);
    EXPECT_EQ(positionsOf(back.mesh), positionsOf(file.mesh));
    EXPECT_EQ(back.mesh.faces.size(), 1u);
    // Computed from the text itself, not from its onDisk form. The zipped form must give the same
    // digest, so the digest depends on the model and not on how it is stored.
    EXPECT_EQ(back.digest, textDigest(kTriangleText, kFormatAmf));
}

TEST_F(AmfFormat, ZipFormHoldsOneEntryNamedLikeTheArchive)
{
    MeshFile3D_AMF file;
    file.mesh = makeTriangle();
    ASSERT_TRUE(file.saveFile(path("part.amf"), 2));
    EXPECT_EQ(zipEntryNames(path("part.amf")), QStringList(QStringLiteral("part.amf")));
    EXPECT_EQ(archiveEntry(path("part.amf"), QStringLiteral("part.amf")), onDisk(kTriangleText));

    clearCache();
    MeshFile3D_AMF back;
    ASSERT_TRUE(back.loadFile(path("part.amf")));
    EXPECT_EQ(back.mode, 2);
    EXPECT_EQ(back.mesh.faces.size(), 1u);
    EXPECT_EQ(back.digest, textDigest(kTriangleText, kFormatAmf));

    // Under another name no entry matches the archive.
    ASSERT_TRUE(QFile::rename(path("part.amf"), path("other.amf")));
    clearCache();
    formatLog().clear();
    MeshFile3D_AMF renamed;
    EXPECT_FALSE(renamed.loadFile(path("other.amf")));
    EXPECT_TRUE(renamed.digest.empty());
    EXPECT_TRUE(formatLog().contains(QStringLiteral("AMF Error: The archive has no entry named [other]")));
}

TEST_F(AmfFormat, ObjectsMergeInIdOrderWithAllTheirVolumes)
{
    // The second triangle lists its corners as v3, v2, v1, so they must be taken by tag name and
    // not by position.
    const QByteArray twoVolumes = "<object id=\"5\"><mesh><vertices>" + vertexText(0, 0, 0) + vertexText(1, 0, 0) +
                                  vertexText(0, 1, 0) + vertexText(1, 1, 0) +
                                  "</vertices><volume><triangle><v1>0</v1><v2>1</v2><v3>2</v3></triangle></volume>"
                                  "<volume><triangle><v3>2</v3><v2>3</v2><v1>1</v1></triangle></volume></mesh></object>\n";
    MeshFile3D_AMF file;
    ASSERT_TRUE(loadText(file, amfText(objectText(3, 30) + twoVolumes + objectText(1, 10))));
    // Objects 3, 5, 1 are merged as 1, 3, 5. Object 1 fills vertices 0 to 2, object 3 fills 3 to 5
    // and object 5 fills 6 to 9. The samples at 0, 3, 6 and 9 are thus 10, 30, 0 and 1, the last
    // being the fourth vertex of object 5.
    EXPECT_EQ(firstXs(file.mesh), std::vector<float>({10, 30, 0, 1}));
    ASSERT_EQ(file.mesh.faces.size(), 4u);
    // The second volume's triangle has v1 = 1 and v2 = 3. With the six vertices of the objects
    // before it, these become 7 and 9.
    EXPECT_EQ(file.mesh.faces[3].corners[0], 7u);
    EXPECT_EQ(file.mesh.faces[3].corners[1], 9u);
}

TEST_F(AmfFormat, ConstellationsPlaceOneCopyPerInstance)
{
    const QByteArray objects = objectText(1, 10) + objectText(2, 20) + objectText(3, 30);
    struct Case {
        QByteArray constellations;
        std::vector<float> xs; // x of each merged copy's first vertex
    };
    // In the first case the instances name object 2 before object 1, but the copies come out in id
    // order: 10 unmoved, then 20 + 5 = 25. In the third case the later deltax of 3 replaces the 1,
    // giving 13, and it is read despite the blank and line break before it. In the last case no
    // placement counts, so all three objects are merged where they are.
    const Case cases[] = {
        // Object 3 is named by no instance and is left out.
        {"<constellation id=\"1\">" + instanceText(2, "<deltax>5</deltax>") + instanceText(1, "") + "</constellation>",
         {10, 25}},
        // Two constellations placing object 1: two copies.
        {"<constellation id=\"1\">" + instanceText(1, "<deltax>1</deltax>") + "</constellation><constellation id=\"2\">" +
             instanceText(1, "<deltax>2</deltax>") + "</constellation>",
         {11, 12}},
        // Two instances of one object in one constellation fill one entry, value by value.
        {"<constellation id=\"1\">" + instanceText(1, "<deltax>1</deltax><deltay>4</deltay>") +
             instanceText(1, "<deltax> \n3</deltax>") + "</constellation>",
         {13}},
        // A turn of 0.05 degrees is below the threshold.
        {"<constellation id=\"1\">" + instanceText(1, "<rz>0.05</rz>") + "</constellation>", {10}},
        // An instance before any constellation is ignored.
        {instanceText(1, "<deltax>1</deltax>"), {10, 20, 30}},
    };
    for (const Case& c : cases) {
        MeshFile3D_AMF file;
        ASSERT_TRUE(loadText(file, amfText(objects + c.constellations))) << c.constellations.constData();
        // The comparison is exact, which matters for the small turn: if 0.05 degrees were applied,
        // x would be about 9.999996 instead of 10.
        EXPECT_EQ(firstXs(file.mesh), c.xs) << c.constellations.constData();
    }
}

TEST_F(AmfFormat, InstanceTurnsAboutXYZThenMoves)
{
    // The turn takes (1, 0, 0) to (0, 1, 0) and the move then gives (10, 1, 0). Moving first would
    // give (11, 0, 0) and, after the turn, (0, 11, 0).
    AmfInstance instance;
    instance.rz = 90;
    instance.deltax = 10;
    float m[16];
    instance.matrix(m);
    const P3 p = gf_transformPoint4(m, P3(1, 0, 0));
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 1, 1e-5);
    EXPECT_NEAR(p.z, 0, 1e-5);

    // x first, then z: (0, 1, 0) -> (0, 0, 1) stays under z.
    AmfInstance both;
    both.rx = 90;
    both.rz = 90;
    both.matrix(m);
    // This point tells the two orders apart: turning about z first would take it to (-1, 0, 0),
    // and the turn about x would leave it there.
    const P3 q = gf_transformPoint4(m, P3(0, 1, 0));
    EXPECT_NEAR(q.x, 0, 1e-5);
    EXPECT_NEAR(q.y, 0, 1e-5);
    EXPECT_NEAR(q.z, 1, 1e-5);

    MeshFile3D_AMF file;
    // Repeats the first turn and move through a whole file, so the values must also get from the
    // tags into the instance. The constellation has no id and is accepted without one.
    ASSERT_TRUE(loadText(file, amfText(objectText(1, 0) + "<constellation>" +
                                       instanceText(1, "<rz>90</rz><deltax>10</deltax>") + "</constellation>")));
    EXPECT_NEAR(file.mesh.vertices[1].position.x, 10, 1e-5);
    EXPECT_NEAR(file.mesh.vertices[1].position.y, 1, 1e-5);
}

TEST_F(AmfFormat, CoordinateTextsAndUnits)
{
    // Leading blanks and line breaks are skipped, and a text that is no number counts as 0. This
    // differs from a missing coordinate, which makes the load fail in BrokenFilesFailWithAReason.
    const QByteArray blanks = "<object><mesh><vertices>"
                              "<vertex><coordinates><x> 1.5</x><y>\n2</y><z>abc</z></coordinates></vertex>" +
                              vertexText(1, 0, 0) + vertexText(0, 1, 0) +
                              "</vertices><volume><triangle><v1>0</v1><v2>1</v2><v3>2</v3></triangle></volume>"
                              "</mesh></object>";
    MeshFile3D_AMF file;
    ASSERT_TRUE(loadText(file, amfText(blanks)));
    EXPECT_EQ(xyz(file.mesh.vertices[0].position), Xyz({1.5f, 2, 0}));

    // The object's first two vertices are at x 1 and x 2, so inches give 25.4 and 50.8
    // millimetres.
    MeshFile3D_AMF inch;
    ASSERT_TRUE(loadText(inch, amfText(objectText(1, 1), "inch")));
    EXPECT_FLOAT_EQ(inch.mesh.vertices[0].position.x, 25.4f);
    EXPECT_FLOAT_EQ(inch.mesh.vertices[1].position.x, 50.8f);
}

TEST_F(AmfFormat, BrokenFilesFailWithAReason)
{
    struct Case {
        QByteArray text;
        const char* logged;
    };
    // In the first two cases a good object follows the broken part, and the load must fail all the
    // same. A triangle without v3 is an error here, whereas the 3MF reader drops and counts it. In
    // the fourth case the object's vertices are 0 to 2, so corner 3 costs it its one triangle, and
    // with no face left the load fails. The last case fixes no message, just the failure.
    const Case cases[] = {
        {amfText("<volume><triangle><v1>0</v1><v2>1</v2><v3>2</v3></triangle></volume>" + objectText(1, 0)),
         "AMF Error: File (ASCII format) Facet data was crashed!"},
        {amfText("<object><mesh><vertices><vertex><coordinates><x>1</x><y>2</y></coordinates></vertex>"
                 "</vertices></mesh></object>" + objectText(2, 0)),
         "AMF Error: File (ASCII format) Vertex data was crashed!"},
        {amfText("<object><mesh><vertices>" + vertexText(0, 0, 0) + vertexText(1, 0, 0) + vertexText(0, 1, 0) +
                 "</vertices><volume><triangle><v1>0</v1><v2>1</v2></triangle></volume></mesh></object>"),
         "AMF Error: File (ASCII format) Facet data was crashed!"},
        // A corner beyond its own object is dropped before anything is merged.
        {amfText(objectText(1, 0).replace("<v3>2</v3>", "<v3>3</v3>")), "AMF Error: [1] Face Indices Out of Range"},
        {QByteArray("not xml at all"), ""},
    };
    for (const Case& c : cases) {
        formatLog().clear();
        MeshFile3D_AMF file;
        EXPECT_FALSE(loadText(file, c.text)) << c.text.constData();
        EXPECT_FALSE(file.mesh.isPresent());
        if (*c.logged)
            EXPECT_TRUE(formatLog().contains(QLatin1String(c.logged))) << formatLog().join('\n').toStdString();
    }
}

// The zipped form: an entry that lists 10 GiB is refused from the listing; nothing is extracted.
TEST_F(AmfFormat, AZippedEntryListingTenGibibytesIsRefusedBeforeExtraction)
{
    // The entry must be named like the archive, or the load would fail for the missing name and
    // never reach the size check. The cast keeps the shift from overflowing an int.
    writeAll(path("bomb.amf"), zip_bytes::zipWithEntry("bomb.amf", kTriangleText, quint64(10) << 30));
    QString folder;
    {
        MeshFile3D_AMF file;
        folder = file.workFolder();
        // Without a folder name the checks below would look at the current directory, or pass for
        // a folder that never existed.
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_FALSE(file.loadFile(path("bomb.amf")));
        EXPECT_TRUE(formatLog().contains(
            QLatin1String("AMF Error: The archive lists 10737418240 bytes to extract, more than 4294967296")))
            << formatLog().join('\n').toStdString();
        // Has to run before the object goes, because its folder goes with it.
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(AmfFormat, FailedSavesLeaveTheOldFile)
{
    writeAll(path("keep.amf"), "old content");
    // A buffer folder that cannot be made: it would lie inside a file.
    writeAll(path("plain-file"), "not a folder");
    // The setting is shared by the whole program, so it is put back below before a second object
    // is made.
    BufferSettings::instance().setDir(path("plain-file/missing"));
    {
        MeshFile3D_AMF file;
        file.mesh = makeTriangle();
        // The zipped form is used, and the existing file must come through the failed save
        // unchanged.
        EXPECT_FALSE(file.saveFile(path("keep.amf"), 2));
    }
    EXPECT_EQ(readAll(path("keep.amf")), QByteArray("old content"));
    BufferSettings::instance().setDir(bufferDir());
    MeshFile3D_AMF file;
    file.mesh = makeTriangle();
    // No folder to put the file in: nothing is written anywhere.
    EXPECT_FALSE(file.saveFile(path("nowhere/part.amf"), 2));
    // A failed save must not create the missing target folder either.
    EXPECT_FALSE(QFileInfo::exists(path("nowhere")));
}

TEST_F(AmfFormat, IndependentReaderAndMarkupInNames)
{
    MeshFile3D_AMF file;
    // Two triangles sharing an edge, read back by Assimp, so the text is judged by a reader other
    // than our own.
    file.mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    ASSERT_TRUE(file.saveFile(path("ours.amf"), 1));
    EXPECT_EQ(assimpFaces(path("ours.amf")), 2);

    // Both modes write to the same path, so the second round also replaces the text file with an
    // archive.
    for (int mode : {1, 2}) {
        MeshFileData record;
        record.mesh = makeTriangle();
        const QString name = path("a&b<c.amf");
        ASSERT_TRUE(record.saveMeshFile(name, mode));
        // In the zipped form the entry name carries the raw characters and the suffix, while the
        // name inside the text is escaped and has no suffix.
        const QByteArray text = mode == 1 ? readAll(name) : archiveEntry(name, QStringLiteral("a&b<c.amf"));
        EXPECT_TRUE(text.contains("<metadata type=\"Name\">a&amp;b&lt;c</metadata>")) << mode;
        // Needed because the second round loads the same path with different content.
        clearCache();
        ASSERT_EQ(record.loadMeshFile(name), 3) << mode;
        EXPECT_EQ(record.mesh.faces.size(), 1u);
    }
}
