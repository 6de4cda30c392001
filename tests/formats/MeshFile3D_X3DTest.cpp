/*
 * Checks the X3D reader and writer by passing small hand-built documents through files in the test
 * folder. The scene and shape helpers assemble the text, loadText stores it and loads it back, and
 * the tests compare counts, positions or logged messages. Saved text is compared byte for byte,
 * and Assimp serves as a second reader and writer. The last test goes through MeshFileData
 * instead, whose save empties the mesh it is given.
 */
#include "XmlFormatFixtures.h"

#include "formats/MeshFile3D_X3D.h"
#include "formats/MeshFileData.h"
#include "tests/geometry/MeshFixtures.h"

using bvk::Mesh3D;
using bvk::MeshFile3D_X3D;

namespace {

// The blank after the last number in both lists belongs to the expected text, since the comparison
// is exact.
const QByteArray kTriangleText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE X3D PUBLIC \"ISO//Web3D//DTD X3D 3.3//EN\" \"http://www.web3d.org/specifications/x3d-3.3.dtd\">\n"
    "<X3D profile=\"Interchange\" version=\"3.3\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsd:noNamespaceSchemaLocation=\"http://www.web3d.org/specifications/x3d-3.3.dtd\">\n"
    "<Scene>\n<Shape>\n"
    "<IndexedTriangleSet index=\"0 1 2 \">\n"
    "<Coordinate point=\"0 0 0 1 0 0 0 1 0 \"></Coordinate>\n"
    "</IndexedTriangleSet>\n</Shape>\n</Scene>\n</X3D>\n";

QByteArray scene(const QByteArray& shapes, const char* root = "X3D")
{
    return QByteArray("<?xml version=\"1.0\"?>\n<") + root + " version=\"3.3\">\n<Scene>\n" + shapes + "</Scene>\n</" +
           root + ">\n";
}

// The index attribute is a parameter because IndexedFaceSet names it coordIndex and
// IndexedTriangleSet names it index.
QByteArray shape(const char* set, const char* indexName, const QByteArray& indices, const QByteArray& points)
{
    return QByteArray("<Shape><") + set + " " + indexName + "='" + indices + "'>\n<Coordinate point='" + points +
           "'/></" + set + "></Shape>\n";
}

} // namespace

class X3dFormat : public FormatTest
{
protected:
    bool loadText(MeshFile3D_X3D& file, const QByteArray& text, const char* name = "in.x3d")
    {
        writeAll(path(name), text);
        // Cases reuse one file name, so the cache is cleared between writing and loading to keep
        // an earlier result out of the check.
        clearCache();
        return file.loadFile(path(name));
    }
};

TEST_F(X3dFormat, WrittenTextIsExactAndReadsBack)
{
    MeshFile3D_X3D file;
    file.mesh = makeTriangle();
    ASSERT_TRUE(file.saveFile(path("t.x3d"), 1));
    EXPECT_EQ(readAll(path("t.x3d")).toStdString(), onDisk(kTriangleText).toStdString());

    MeshFile3D_X3D back;
    ASSERT_TRUE(back.loadFile(path("t.x3d")));
    EXPECT_EQ(positionsOf(back.mesh), positionsOf(file.mesh));
    ASSERT_EQ(back.mesh.faces.size(), 1u);
    EXPECT_EQ(back.mesh.faces[0].corners[2], 2u);
}

TEST_F(X3dFormat, SetsAndTheirIndexRules)
{
    struct Case {
        QByteArray text;
        size_t vertices;
        size_t faces;
    };
    // Corners of a unit square, so indices 0 to 3 are valid. Two triangles on them still give 4
    // vertices, not 6, because the set's points are shared.
    const QByteArray quadPoints = "0 0 0 1 0 0 1 1 0 0 1 0";
    const Case cases[] = {
        // A quad ended by -1: two triangles; the empty list after it is ignored.
        {scene(shape("IndexedFaceSet", "coordIndex", "0 1 2 3 -1", quadPoints)), 4, 2},
        // Seven indices: two triangles, the seventh ignored.
        {scene(shape("IndexedTriangleSet", "index", "0 1 2 0 2 3 1", quadPoints)), 4, 2},
        // Tag names in any letter case; the root in small letters.
        {scene(shape("indexedtriangleset", "index", "0 1 2", quadPoints).replace("Coordinate", "coordinate"), "x3d"), 4, 1},
        // Commas without blanks: "0,0,0" reads as one number, leaving too few points for the triangle.
        {scene(shape("IndexedTriangleSet", "index", "0 1 2", "0,0,0 1,0,0 0,1,0")), 0, 0},
        // Commas behind numbers followed by blanks read as they should.
        {scene(shape("IndexedTriangleSet", "index", "0 1 2", "0, 0, 0, 1, 0, 0, 0, 1, 0")), 3, 1},
        // An index outside its own set's points drops that triangle only.
        {scene(shape("IndexedTriangleSet", "index", "0 1 2 0 1 9", "0 0 0 1 0 0 0 1 0")), 3, 1},
    };
    for (const Case& c : cases) {
        MeshFile3D_X3D file;
        // A load succeeds exactly when a triangle is left. In the case of commas without blanks,
        // three words give the numbers 0, 1 and 0, which is one point; indices 1 and 2 then name
        // nothing, and the vertices are dropped too.
        EXPECT_EQ(loadText(file, c.text), c.faces > 0) << c.text.constData();
        EXPECT_EQ(file.mesh.vertices.size(), c.vertices) << c.text.constData();
        EXPECT_EQ(file.mesh.faces.size(), c.faces) << c.text.constData();
    }
}

TEST_F(X3dFormat, EqualShapesEndFiveUnitsApart)
{
    const QByteArray one = shape("IndexedTriangleSet", "index", "0 1 2", "0 0 0 10 0 0 0 10 0");
    MeshFile3D_X3D file;
    ASSERT_TRUE(loadText(file, scene(one + one)));
    ASSERT_EQ(file.mesh.vertices.size(), 6u);
    // The first shape's far corner lies 10 along x from its origin corner, and the second shape's
    // origin corner must lie 5 beyond that, so the copy moves by 15. Comparing a difference leaves
    // the position of the whole scene open.
    EXPECT_FLOAT_EQ(file.mesh.vertices[3].position.x - file.mesh.vertices[1].position.x, 5.f);
    // The second shape's indices are raised by the 3 vertices already in the mesh.
    EXPECT_EQ(file.mesh.faces[1].corners[0], 3u);
}

TEST_F(X3dFormat, FilesThatAreNotX3dOrAreBrokenFail)
{
    struct Case {
        QByteArray text;
        const char* logged;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?>\n<Scene>" + shape("IndexedTriangleSet", "index", "0 1 2", "0 0 0 1 0 0 0 1 0") +
             "</Scene>",
         "X3D Error: No X3D element at the start of"},
        {QByteArray(1100, ' ') + scene(shape("IndexedTriangleSet", "index", "0 1 2", "0 0 0 1 0 0 0 1 0")),
         "X3D Error: No X3D element at the start of"},
        {scene("<Coordinate point='0 0 0 1 0 0 0 1 0'/>" +
               shape("IndexedTriangleSet", "index", "0 1 2", "0 0 0 1 0 0 0 1 0")),
         "X3D Error: File (ASCII format) Vertex data was crashed!"},
        {scene("<Shape><IndexedTriangleSet index='0 1 2'/></Shape>"), ""},
    };
    for (const Case& c : cases) {
        // The first two cases expect the same message, so a log kept from one case would let the
        // next pass without logging anything.
        formatLog().clear();
        MeshFile3D_X3D file;
        EXPECT_FALSE(loadText(file, c.text));
        EXPECT_FALSE(file.mesh.isPresent());
        if (*c.logged)
            EXPECT_TRUE(formatLog().join('\n').contains(QLatin1String(c.logged))) << formatLog().join('\n').toStdString();
    }
}

TEST_F(X3dFormat, IndependentReaderAgreesBothWays)
{
    MeshFile3D_X3D file;
    file.mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    ASSERT_TRUE(file.saveFile(path("ours.x3d"), 1));
    EXPECT_EQ(assimpFaces(path("ours.x3d")), 2);

    // Only the face count is compared after this detour, because STL repeats shared corners and
    // the vertex count depends on how they are merged.
    writeAll(path("src.stl"), textStl(twoTriangles()));
    ASSERT_TRUE(assimpExport(path("src.stl"), path("theirs.x3d")));
    MeshFile3D_X3D theirs;
    ASSERT_TRUE(theirs.loadFile(path("theirs.x3d")));
    EXPECT_EQ(theirs.mesh.faces.size(), 2u);
}

TEST_F(X3dFormat, ANameWithMarkupCharactersSurvivesSaveAndLoad)
{
    MeshFileData record;
    record.mesh = makeTriangle();
    // Both & and < are markup in XML and would break the document if the name reached it
    // unescaped.
    const QString name = path("a&b<c.x3d");
    ASSERT_TRUE(record.saveMeshFile(name, 1));
    // A result of 3 means the file was parsed, so saving left no cache entry for this content.
    ASSERT_EQ(record.loadMeshFile(name), 3);
    EXPECT_EQ(record.mesh.faces.size(), 1u);
}
