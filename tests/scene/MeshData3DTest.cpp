// Store entries on their own: analysis, check report, config text, centroid, display solids.

#include "foundation/KeyValueConfig.h"
#include "geometry/Math3D.h"
#include "scene/MeshData3D.h"
#include "tests/scene/StoreFixtures.h"

#include <functional>
#include <set>

using bvk::Mesh3D;
using bvk::MeshData3D;

namespace {

// Feeds generated meshes and slice stacks to single MeshData3D entries and checks what is derived
// from them. Geometry goes into mesh or layers first; analyse() then fills the check counts, type,
// problem flags and feature edges, and for slices also builds a display mesh. It reads the
// application, GL and part settings from singletons, so a test sets these before the call.
// Centroids and clearing build on the analysed state, while the report, config and row tests work
// without analysis.
struct Expected {
    int openLinks; // face edges without a neighbour, whether or not they are counted
    int32_t openEdges;
    int32_t overlapPairs;
    int32_t looseVertices;
    uint8_t openFlag;
    uint8_t meshType;
    uint8_t problemFlags;
};

// Octahedron + a fin on the edge (apex, ring vertex 0) + a copy of its first face: 10 faces,
// and only the fin's two outer edges lack a neighbour.
Mesh3D finnedOctahedron()
{
    Mesh3D m = makeBipyramid(4);
    // Taken before the push_back, so it is the index of the new vertex. The fin's other corners, 0
    // and 2, are the apex and ring vertex 0.
    const uint32_t far = uint32_t(m.vertices.size());
    m.vertices.push_back({});
    m.vertices.back().position = {0, 0, 3};
    Mesh3D::Face fin;
    fin.corners[0] = 0;
    fin.corners[1] = 2;
    fin.corners[2] = far;
    m.faces.push_back(fin);
    // The 8 octahedron faces, the fin and this copy make 10. The standard requires push_back of a
    // vector's own element to work even if the storage moves.
    m.faces.push_back(m.faces.front());
    return m;
}

// Reversed winding makes the signed volume negative. The analysis table expects such a cube to be
// flagged open with type 0, although none of its edges lacks a neighbour.
Mesh3D inwardCube()
{
    Mesh3D m = makeCube(2.0f);
    m.flipFaces();
    return m;
}

// A double-sided triangle beside a cube: its two faces fold onto each other along 3 edges.
Mesh3D cubeWithDoubleSidedTriangle()
{
    // The second face runs the same three corners the other way round, so each edge finds its
    // partner and none stays open.
    Mesh3D sheet = makeMesh({{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {{0, 1, 2}, {0, 2, 1}});
    return joined(makeCube(2.0f), sheet);
}

QString configText(const MeshData3D& entry)
{
    KeyValueConfig config;
    entry.writeConfig(config, QByteArray());
    QByteArray text;
    config.format(text);
    return QString::fromUtf8(text);
}

class MeshEntry : public StoreTest
{
};

} // namespace

TEST_F(MeshEntry, AnalysisTable)
{
    struct Case {
        const char* name;
        std::function<Mesh3D()> mesh;
        int destAppl;
        Expected expected;
    };
    // The cone brings 12 faces and 12 open edges. With 2 x 44 bipyramid faces that makes 100,
    // below 12 x 10 = 120, so the mesh counts as a sheet: flag 1, type 0, no problem. With 2 x 54
    // it makes 120, which is not below the limit, so it stays a solid of type 7 and its open edges
    // become problem bit 2.
    const Case cases[] = {
        // 2 open edges are not above 2: neither open nor a problem.
        {"10 faces, 2 open edges", finnedOctahedron, 1, {2, 0, 0, 0, 0, 7, 0}},
        // 100 < 12 x 10.
        {"100 faces, 12 open edges", [] { return joined(makeBipyramid(44), makeOpenCone(12, 5)); }, 1,
         {12, 12, 0, 0, 1, 0, 0}},
        // 120 is not below 120: a solid with open edges.
        {"120 faces, 12 open edges", [] { return joined(makeBipyramid(54), makeOpenCone(12, 5)); }, 1,
         {12, 12, 0, 0, 0, 7, 2}},
        {"inward cube", inwardCube, 1, {0, 0, 0, 0, 1, 0, 0}},
        {"inward cube, industry", inwardCube, 2, {0, 0, 0, 0, 1, 0, 0}},
        {"outward cube, dental", [] { return makeCube(2.0f); }, 1, {0, 0, 0, 0, 0, 7, 0}},
        {"outward cube, industry", [] { return makeCube(2.0f); }, 2, {0, 0, 0, 0, 0, 3, 0}},
        {"outward cube, shoe moulds", [] { return makeCube(2.0f); }, 3, {0, 0, 0, 0, 0, 3, 0}},
        {"folded pair", cubeWithDoubleSidedTriangle, 1, {0, 0, 3, 0, 0, 7, 4 | 8}},
        {"loose vertex", [] { return withLooseVertex(makeCube(2.0f)); }, 1, {0, 0, 0, 1, 0, 7, 4}},
        // The loose-vertex bit is added after the sheet rule cleared the flags.
        {"sheet with a loose vertex", [] { return withLooseVertex(makeOpenCone(12, 0)); }, 1, {12, 12, 0, 1, 1, 0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The application decides the type of a proper solid: the same outward cube gives 7 for 1,
        // but 3 for 2 and 3. It has to be set before analyse().
        UiSettings::instance().dest_appl = int8_t(c.destAppl);
        MeshData3D entry;
        entry.mesh = c.mesh();
        entry.analyse();
        // Counted from the faces themselves, because check.openEdges stays 0 for up to 2 open
        // edges: the finned octahedron has 2 links without a neighbour and reports 0.
        int openLinks = 0;
        for (const Mesh3D::Face& f : entry.mesh.faces)
            for (const Mesh3D::EdgeLink& e : f.edges)
                openLinks += e.neighbour < 0 ? 1 : 0;
        EXPECT_EQ(openLinks, c.expected.openLinks);
        EXPECT_EQ(entry.check.openEdges, c.expected.openEdges);
        EXPECT_EQ(entry.check.overlapPairs, c.expected.overlapPairs);
        EXPECT_EQ(entry.check.looseVertices, c.expected.looseVertices);
        EXPECT_EQ(entry.check.degenerateFaces, 0);
        EXPECT_EQ(entry.check.openFlag, c.expected.openFlag);
        EXPECT_EQ(entry.meshType, c.expected.meshType);
        EXPECT_EQ(entry.problemFlags, c.expected.problemFlags);
        EXPECT_EQ(entry.kind(), 3);
    }
}

TEST_F(MeshEntry, AnalysisOfAnEmptyEntryChangesNothing)
{
    MeshData3D entry;
    // Old values are planted to show that analyse() leaves them alone. The mesh keeps its vertices
    // and loses only its faces, which is enough for kind() to be 0.
    entry.meshType = 1;
    entry.problemFlags = 8;
    entry.check.openEdges = 5;
    entry.mesh = makeCube(2.0f);
    entry.mesh.faces.clear();
    entry.analyse();
    EXPECT_EQ(entry.kind(), 0);
    EXPECT_EQ(entry.meshType, 1);
    EXPECT_EQ(entry.problemFlags, 8);
    EXPECT_EQ(entry.check.openEdges, 5);
}

TEST_F(MeshEntry, SharpEdgesInGpuModeOnly)
{
    struct Case {
        const char* name;
        std::function<Mesh3D()> mesh;
        int gpu;
        float angle;
        size_t edges;
    };
    // A cube's 12 triangles have 18 edges. The 6 diagonals lie flat; the other 12 have cosine 0,
    // below cos 40 degrees = 0.77, and qualify. The square sheet has 4 open edges, which count at
    // any angle, and one flat diagonal, whose cosine 1 is not below cos 0 = 1.
    const Case cases[] = {
        {"cube, quality", [] { return makeCube(2.0f); }, 1, 40, 12},
        {"cube, best", [] { return makeCube(2.0f); }, 2, 40, 12},
        {"cube, fastest", [] { return makeCube(2.0f); }, 0, 40, 0},
        // cos 100 degrees is below the 0 of a right angle: only open edges are left.
        {"cube, wide angle", [] { return makeCube(2.0f); }, 2, 100, 0},
        {"square sheet, wide angle", [] { return makeGrid(1, 1, 0); }, 2, 100, 4},
        // Flat diagonals (cosine 1) never qualify.
        {"square sheet, zero angle", [] { return makeGrid(1, 1, 0); }, 2, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlSettings::instance().gpu = c.gpu;
        PartSettings::instance().edge_agl = c.angle;
        MeshData3D entry;
        entry.mesh = c.mesh();
        entry.analyse();
        ASSERT_EQ(entry.featureEdges.size(), c.edges);
        // The key depends on the edge's direction, so 1-3 and 3-1 could both be in featureEdges.
        // Sorting each pair before inserting it shows whether a shared edge came in from both of
        // its faces.
        std::set<std::pair<int32_t, int32_t>> undirected;
        for (const auto& item : entry.featureEdges) {
            const bvk::FeatureEdge& e = item.second;
            // The first vertex fills the upper 32 bits and the second the lower: 1-3 has the key
            // 0x0000000100000003. Going through uint32_t keeps a sign from spreading into the
            // upper half.
            EXPECT_EQ(item.first, (uint64_t(uint32_t(e.first)) << 32) | uint32_t(e.second));
            EXPECT_TRUE(undirected.insert({std::min(e.first, e.second), std::max(e.first, e.second)}).second);
            // The edge is an edge of the face that contributed it, in that face's direction.
            const Mesh3D::Face& f = entry.mesh.faces[size_t(e.face)];
            bool found = false;
            for (int k = 0; k < 3; ++k)
                found |= int32_t(f.corners[k]) == e.first && int32_t(f.corners[(k + 1) % 3]) == e.second;
            EXPECT_TRUE(found);
            if (c.edges == 12) {
                // Cube edges join corners that differ in exactly one coordinate bit.
                const int bits = e.first ^ e.second;
                // Corners 1 and 5 give 4, one bit, and pass. A face diagonal such as 0-3 gives 3,
                // two bits, and fails.
                EXPECT_TRUE(bits == 1 || bits == 2 || bits == 4) << e.first << "-" << e.second;
            }
        }
    }
}

TEST_F(MeshEntry, SliceEntryDisplaySolids)
{
    MeshData3D boxed;
    boxed.layers = squareStack({0.5f, 1.0f, 1.5f}, 0.5f);
    boxed.analyse();
    // The display box now fills mesh, yet the kind stays 2: layers take precedence over the faces
    // built from them.
    EXPECT_EQ(boxed.kind(), 2);
    EXPECT_EQ(boxed.mesh.faces.size(), 12u);
    EXPECT_EQ(boxed.mesh.vertices.size(), 8u);
    EXPECT_FLOAT_EQ(boxed.mesh.box.z0, 0.5f);
    EXPECT_FLOAT_EQ(boxed.mesh.box.z1, 1.5f);
    EXPECT_FLOAT_EQ(boxed.mesh.box.x1, 10.0f);
    EXPECT_EQ(boxed.check.openEdges, 0);
    // The squares are 10 x 10 and the box runs from the first layer height to the last: 100 x (1.5
    // - 0.5) = 100.
    EXPECT_NEAR(boxed.mesh.signedVolume(), 100.0, 1e-3);
    EXPECT_EQ(boxed.meshType, 7);

    // The hull spans the first and last layers half a thickness further out.
    PartSettings::instance().cnvx_2d = true;
    MeshData3D hull;
    hull.layers = squareStack({0.5f, 1.0f, 1.5f}, 0.5f);
    hull.analyse();
    EXPECT_EQ(hull.kind(), 2);
    EXPECT_FLOAT_EQ(hull.mesh.box.z0, 0.25f);
    EXPECT_FLOAT_EQ(hull.mesh.box.z1, 1.75f);
    EXPECT_EQ(hull.check.openEdges, 0);
    // Half a thickness, 0.25, is added at both ends: 100 x (1.75 - 0.25) = 150.
    EXPECT_NEAR(hull.mesh.signedVolume(), 150.0, 1e-3);
    EXPECT_EQ(hull.meshType, 7);

    // One layer spans no volume: the hull fails, and either way the flat box shows the layer.
    for (bool convex : {true, false}) {
        SCOPED_TRACE(convex);
        PartSettings::instance().cnvx_2d = convex;
        MeshData3D flat;
        flat.layers = squareStack({0.5f}, 0.5f);
        flat.analyse();
        EXPECT_TRUE(flat.mesh.isPresent());
        EXPECT_FLOAT_EQ(flat.mesh.box.x1, 10.0f);
        // Equal z limits show that the flat box leaves out the layer thickness, whichever setting
        // led to it.
        EXPECT_FLOAT_EQ(flat.mesh.box.z0, 0.5f);
        EXPECT_FLOAT_EQ(flat.mesh.box.z1, 0.5f);
    }
}

TEST_F(MeshEntry, CheckReportTexts)
{
    struct Case {
        bvk::MeshCheckInfo check;
        const char* report;
    };
    // Going by the texts, the values are degenerate faces, overlap pairs, open edges, loose
    // vertices and the open flag. Counts of 0 are left out, and the whole report ends without a
    // comma.
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, "拓扑信息完好"},
        {{3, 0, 0, 0, 1}, "[3]个无效三角形,可能为片体结构"},
        {{0, 0, 0, 0, 1}, "可能为片体结构"},
        {{1, 2, 3, 4, 0}, "[1]个无效三角形,[2]对重叠三角形,[3]条孤立坏边,[4]个无效顶点"},
        {{0, 0, 17, 0, 0}, "[17]条孤立坏边"},
    };
    for (const Case& c : cases) {
        MeshData3D entry;
        entry.check = c.check;
        EXPECT_EQ(entry.checkReport(), QString::fromUtf8(c.report));
    }
    // A single item keeps its trailing comma, unlike the finished report. The text is empty for a
    // count of 0 and for an index outside 0 .. 3.
    EXPECT_EQ(gf_meshCheckItem(1, 2), QString::fromUtf8("[2]对重叠三角形,"));
    EXPECT_TRUE(gf_meshCheckItem(0, 0).isEmpty());
    EXPECT_TRUE(gf_meshCheckItem(4, 1).isEmpty());
    EXPECT_TRUE(gf_meshCheckItem(-1, 1).isEmpty());
}

TEST_F(MeshEntry, TypeNames)
{
    // Only 0, 1, 3 and 7 have names. The gap at 2 and the values just outside the range, -1 and 8,
    // must give an empty text.
    const std::pair<int, const char*> cases[] = {{0, "片体"}, {1, "外壳"}, {3, "异形"}, {7, "实心"},
                                                 {2, ""},     {-1, ""},    {8, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(gf_meshTypeName(c.first), QString::fromUtf8(c.second)) << c.first;
}

TEST_F(MeshEntry, ConfigTextAndRow)
{
    MeshData3D entry;
    entry.mesh = makeCube(2.0f);
    entry.name = QStringLiteral("ab.stl");
    // The name is written as character codes, 97 for a and 46 for the dot, so an equals sign or
    // line break in a name cannot disturb the key=value lines.
    EXPECT_EQ(configText(entry), QStringLiteral("dim=3\nname=97,98,46,115,116,108\n"));
    entry.name.clear();
    EXPECT_EQ(configText(entry), QStringLiteral("dim=3\nname=\n"));

    KeyValueConfig prefixed;
    entry.writeConfig(prefixed, "m0_");
    EXPECT_EQ(prefixed.entries().front().first, QByteArray("m0_dim"));

    MeshData3D slices;
    slices.layers = squareStack({0.5f}, 0.5f);
    // The last character lies beyond the 16-bit range and takes two QChars, so reading the name
    // back has to restore both halves.
    slices.name = QString::fromUtf8("零件\xF0\xA0\x80\x80");
    std::vector<std::string> row;
    slices.writeRow(row);
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0], "");
    EXPECT_EQ(row[1].substr(0, 6), "dim=2\n");
    std::string blob;
    slices.layers.toBlob(blob);
    EXPECT_EQ(row[2], blob);
    // The blob's first byte repeats the kind, 2 for slices and 3 for a mesh.
    EXPECT_EQ(row[2][0], '\x02');

    // Only the name is read back; the kind comes from the blob.
    MeshData3D back;
    back.readConfig(row[1]);
    EXPECT_EQ(back.name, slices.name);
    EXPECT_EQ(back.kind(), 0);
    // A name is set first to show that a config text without the key empties it rather than
    // leaving the old one.
    back.name = QStringLiteral("kept?");
    back.readConfig("dim=3\n");
    EXPECT_TRUE(back.name.isEmpty());

    // The row still holds the slice entry's three values; writeRow has to replace them, not append
    // to them.
    entry.writeRow(row);
    entry.mesh.toBlob(blob);
    EXPECT_EQ(row[2], blob);
    EXPECT_EQ(row[2][0], '\x03');
}

TEST_F(MeshEntry, Centroids)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The shift by 5 in x is in element 12, as in row-vector matrices.
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    const float doubled[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    struct Case {
        const char* name;
        std::function<Mesh3D()> mesh;
        const float* m;
        P3 expected;
    };
    // A closed solid gives its volume centroid, put through the matrix: 1 + 5 = 6 when moved, 1 x
    // 2 = 2 when doubled. The sheet with a small cube spans x 0 .. 8.5, y 0 .. 2 and z 0 .. 0.5,
    // so its box centre is (4.25, 1, 0.25).
    const Case cases[] = {
        {"cube", [] { return makeCube(2.0f); }, nullptr, {1, 1, 1}},
        {"cube away from the origin", [] { return makeCube(2.0f, 10.0f); }, nullptr, {11, 1, 1}},
        {"cube, identity", [] { return makeCube(2.0f, 10.0f); }, identity, {11, 1, 1}},
        {"cube, moved", [] { return makeCube(2.0f); }, moved, {6, 1, 1}},
        {"cube, doubled", [] { return makeCube(2.0f); }, doubled, {2, 2, 2}},
        // An open sheet: the box centre, through the matrix.
        {"sheet", [] { return joined(makeGrid(2, 2, 0), makeCube(0.5f, 8.0f)); }, nullptr, {4.25f, 1, 0.25f}},
        {"sheet, moved", [] { return makeGrid(2, 2, 0); }, moved, {6, 1, 0}},
        // Two cubes of opposite orientation: signed volume 0, not flagged open.
        {"zero volume", [] { return joined(makeCube(2.0f), inwardCube()); }, nullptr, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshData3D entry;
        entry.mesh = c.mesh();
        entry.analyse();
        // A null matrix in the table stands for the overload without an argument; null itself is
        // not passed to centroid().
        const P3 got = c.m ? entry.centroid(c.m) : entry.centroid();
        EXPECT_NEAR(got.x, c.expected.x, 1e-4);
        EXPECT_NEAR(got.y, c.expected.y, 1e-4);
        EXPECT_NEAR(got.z, c.expected.z, 1e-4);
    }

    // Zero signed volume and no open flag: box centre, not a division by zero.
    MeshData3D flat;
    flat.mesh = makeGrid(2, 2, 0);
    // analyse() is not called here, so the box has to be updated by hand. Setting openFlag to 0
    // keeps the open-sheet rule from answering first, which leaves the zero volume to be handled.
    flat.mesh.updateBox();
    flat.check.openFlag = 0;
    for (const float* m : {static_cast<const float*>(nullptr), moved}) {
        const P3 got = m ? flat.centroid(m) : flat.centroid();
        EXPECT_FLOAT_EQ(got.x, m ? 6.0f : 1.0f);
        EXPECT_FLOAT_EQ(got.y, 1.0f);
        EXPECT_FLOAT_EQ(got.z, 0.0f);
    }
    // Without geometry the empty box has the centre 0.
    MeshData3D empty;
    empty.check.openFlag = 1;
    const P3 none = empty.centroid();
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);
}

TEST_F(MeshEntry, ClearingKeepsIdNameAndOpenFlag)
{
    MeshData3D entry;
    // This is the 100-face mesh that is flagged open, so the flag, the open edge count and the
    // feature edges all hold something before clearing.
    entry.mesh = joined(makeBipyramid(44), makeOpenCone(12, 5));
    entry.id = "0123456789abcdef0123456789abcdef";
    entry.name = QStringLiteral("n");
    entry.analyse();
    ASSERT_EQ(entry.check.openFlag, 1);
    ASSERT_FALSE(entry.featureEdges.empty());
    entry.clearGeometry();
    EXPECT_EQ(entry.kind(), 0);
    EXPECT_TRUE(entry.mesh.vertices.empty());
    EXPECT_TRUE(entry.mesh.faces.empty());
    // An empty box is inverted, with its lower limit above the upper one; zeros would look like a
    // point at the origin.
    EXPECT_GT(entry.mesh.box.x0, entry.mesh.box.x1);
    EXPECT_TRUE(entry.featureEdges.empty());
    EXPECT_EQ(entry.check.openEdges, 0);
    EXPECT_EQ(entry.meshType, 0);
    EXPECT_EQ(entry.problemFlags, 0);
    // The flag outlives the geometry while openEdges beside it returns to 0, so check must not be
    // reset as a whole, and a set flag does not prove that there is a mesh.
    EXPECT_EQ(entry.check.openFlag, 1);
    EXPECT_EQ(entry.id, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(entry.name, QStringLiteral("n"));
}
