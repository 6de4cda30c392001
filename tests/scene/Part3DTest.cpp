// The part record: its key=value text, names, placement, tree links, filters and measures.

#include "foundation/KeyValueConfig.h"
#include "geometry/Math3D.h"
#include "scene/Part3D.h"
#include "tests/scene/PartFixtures.h"

#include <cmath>
#include <functional>
#include <random>

using bvk::MeshData3D;
using bvk::Part3D;

namespace {

const std::string kUnknownId = "0123456789abcdef0123456789abcdef";

QByteArray textOf(const Part3D& part)
{
    KeyValueConfig cfg;
    part.writeConfig(cfg, std::string());
    QByteArray text;
    cfg.format(text);
    return text;
}

// Reads the text over a copy of the start record, which lets a test tell a key that resets when
// absent from one that keeps its old value.
Part3D fromText(const QByteArray& text, const Part3D& start = Part3D(7))
{
    Part3D part = start;
    QByteArray copy = text;
    KeyValueConfig cfg;
    cfg.parse(copy);
    part.readConfig(cfg, std::string());
    return part;
}

void translation(float m[16], float x, float y, float z)
{
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    std::copy(id, id + 16, m);
}

void expectBox(const bvk::Primitive<3, 2, float>& b, std::array<float, 6> want)
{
    EXPECT_FLOAT_EQ(b.x0, want[0]);
    EXPECT_FLOAT_EQ(b.y0, want[1]);
    EXPECT_FLOAT_EQ(b.z0, want[2]);
    EXPECT_FLOAT_EQ(b.x1, want[3]);
    EXPECT_FLOAT_EQ(b.y1, want[4]);
    EXPECT_FLOAT_EQ(b.z1, want[5]);
}

} // namespace

TEST(PartRecord, FreshRecordTextIsExactAndReadsBack)
{
    const Part3D fresh(10001);
    // An empty box is written inside out, with its minimum above its maximum, and the digit 255 of
    // a fresh record is written as -1.
    const QByteArray want = "dim=0\ntag=0\nmesh=\nname=\nchilds=\n"
                            "box=1.1e+20,1.1e+20,1.1e+20,-1e+20,-1e+20,-1e+20\n"
                            "trfm=1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1\n"
                            "param=\nroot_dim=0\nroot_tag=0\nroot_id=0\n"
                            "slct=0\nhide=0\ndigit=-1\nbench=0\ntool=0\ncount=0\ndraw=0\n";
    EXPECT_EQ(textOf(fresh).toStdString(), want.toStdString());

    // Every field read from a record that holds other values.
    Part3D busy(7);
    // The values set here differ from a fresh record's; a key the reader skipped would leave its
    // old value behind and spoil the text comparison below.
    busy.dim = 3;
    busy.tag = 7;
    busy.mesh = kUnknownId;
    busy.name = QStringLiteral("x.stl");
    busy.childs = {3, 4};
    busy.box = {};
    busy.box.x0 = 1;
    busy.trfm[12] = 9;
    busy.param = QStringLiteral("plan");
    busy.root = {5, 3, 1};
    busy.slct = busy.hide = 1;
    busy.digit = 4;
    busy.bench = busy.tool = busy.draw = 2;
    busy.count = 3;
    const Part3D back = fromText(want, busy);
    EXPECT_EQ(back.digit, 255);
    EXPECT_EQ(textOf(back), want);
    EXPECT_EQ(back.dim, 0);
    EXPECT_TRUE(back.mesh.empty());
    EXPECT_TRUE(back.name.isEmpty() && back.param.isEmpty() && back.childs.empty());
    // "%g" keeps six digits: the empty box reads back empty, though not bit for bit.
    EXPECT_TRUE(back.box.isEmpty());
    EXPECT_FLOAT_EQ(back.box.z0, 1.1e20f);
    EXPECT_FLOAT_EQ(back.box.z1, -1e20f);
    EXPECT_TRUE(std::equal(back.trfm, back.trfm + 16, fresh.trfm));
    EXPECT_EQ(back.root.id, 0);
    EXPECT_EQ(back.id, 7); // the id is the row's, never a key
}

TEST(PartRecord, KeysReadWithTheirDefaults)
{
    Part3D start(7);
    start.box.x0 = 1;
    start.box.y0 = 2;
    start.box.z0 = 3;
    start.box.x1 = 4;
    start.box.y1 = 5;
    start.box.z1 = 6;
    start.slct = 1;
    start.digit = 9;
    start.mesh = kUnknownId;
    struct Case {
        const char* text;
        std::function<void(const Part3D&)> check;
    };
    // Absent digit and slct keys reset to 255 and 0 instead of keeping the 9 and 1 of the start
    // record. A box with fewer than six numbers overwrites only those it has, and an unreadable
    // one becomes 0. Bytes wrap modulo 256: -3 gives 253 and 263 gives 7. Empty items in childs
    // are dropped. An uppercase or non-hex mesh id reads as empty, while the lowercase ones of 16
    // and 32 digits are kept.
    const Case cases[] = {
        {"dim=3", [](const Part3D& p) { EXPECT_EQ(p.digit, 255); }},
        {"digit=-1", [](const Part3D& p) { EXPECT_EQ(p.digit, 255); }},
        {"digit=12", [](const Part3D& p) { EXPECT_EQ(p.digit, 12); }},
        {"digit=x", [](const Part3D& p) { EXPECT_EQ(p.digit, 255); }},
        {"dim=3", [](const Part3D& p) { EXPECT_EQ(p.slct, 0); }},
        {"slct=5", [](const Part3D& p) { EXPECT_EQ(p.slct, 1); }},
        {"slct=yes", [](const Part3D& p) { EXPECT_EQ(p.slct, 0); }},
        {"dim=-3;tag=263", [](const Part3D& p) { EXPECT_EQ(p.dim, 253); EXPECT_EQ(p.tag, 7); }},
        {"box=-1,-2,-3,9", [](const Part3D& p) { expectBox(p.box, {-1, -2, -3, 9, 5, 6}); }},
        {"box=1,x,3", [](const Part3D& p) { expectBox(p.box, {1, 0, 3, 4, 5, 6}); }},
        {"trfm=2,0,0", [](const Part3D& p) { EXPECT_EQ(p.trfm[0], 2); EXPECT_EQ(p.trfm[5], 1); }},
        {"childs=3,4,,10002", [](const Part3D& p) { EXPECT_EQ(p.childs, (std::vector<uint16_t>{3, 4, 10002})); }},
        {"dim=3;root_id=10003;root_dim=3", [](const Part3D& p) { EXPECT_TRUE(p.isRootedMesh()); EXPECT_EQ(p.root.id, 10003); }},
        {"mesh=0123456789ABCDEF0123456789ABCDEF", [](const Part3D& p) { EXPECT_TRUE(p.mesh.empty()); }},
        {"mesh=../../etc/passwd", [](const Part3D& p) { EXPECT_TRUE(p.mesh.empty()); }},
        {"mesh=0123456789abcdef0123456789abcdef", [](const Part3D& p) { EXPECT_EQ(p.mesh, kUnknownId); }},
        {"mesh=abcdef0123456789", [](const Part3D& p) { EXPECT_EQ(p.mesh, "abcdef0123456789"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        c.check(fromText(c.text, start));
    }
}

TEST(PartRecord, RowIdsThatAreNoNumberReadAsZero)
{
    // The id is read from its leading digits and cut to 16 bits, so "12abc" gives 12 and 65537
    // gives 65537 - 65536 = 1.
    const struct {
        const char* id;
        int want;
    } cases[] = {{"10001", 10001}, {"12abc", 12}, {"abc", 0}, {"", 0}, {" ", 0}, {"65537", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Part3D part(5);
        EXPECT_EQ(part.readRow({c.id, "dim=3\nslct=1"}), c.want);
        EXPECT_EQ(part.id, c.want);
        // A bad id does not stop the rest of the row from being read.
        EXPECT_EQ(part.dim, 3);
        EXPECT_EQ(part.slct, 1);
    }
    Part3D bare(5);
    EXPECT_EQ(bare.readRow({}), 0);
    EXPECT_EQ(bare.digit, 255);
}

TEST(PartRecord, RandomNamesSurviveTextRecordText)
{
    // The pool holds characters that separate items in the config text (=, ;, comma, newline), a
    // percent sign, a NUL, characters outside ASCII and the two halves of a surrogate pair. The
    // halves are drawn one by one, so they can also turn up alone or reversed.
    const std::vector<ushort> pool = {'a', 'Z', '0', ' ', '=', ';', ',', '\n', '.', '%', 0x4E2D, 0x6587,
                                      0x7247, 0x4F53, 0x2295, 0xFF1B, 0xD83D, 0xDE00, 0};
    // A fixed seed makes every run draw the same names, so a failing round fails again.
    std::mt19937 rng(20261213);
    for (int round = 0; round < 200; ++round) {
        QString name;
        QString param;
        const int n = int(rng() % 12);
        for (int i = 0; i < n; ++i) {
            name.append(QChar(pool[rng() % pool.size()]));
            param.prepend(QChar(pool[rng() % pool.size()]));
        }
        Part3D part(uint16_t(10001 + round));
        part.name = name;
        part.param = param;
        part.childs = {uint16_t(rng()), uint16_t(rng())};
        // Steps of 1/8 are exact in binary, and the largest, 124.875, needs just the six digits
        // that "%g" keeps, so this value comes back unchanged.
        part.trfm[13] = float(rng() % 1000) / 8;
        std::vector<std::string> row;
        part.writeRow(row);
        ASSERT_EQ(row.size(), 2u);
        Part3D back;
        ASSERT_EQ(back.readRow(row), part.id);
        EXPECT_EQ(back.name, name);
        EXPECT_EQ(back.param, param);
        EXPECT_EQ(back.childs, part.childs);
        std::vector<std::string> again;
        back.writeRow(again);
        // Writing the record again has to give the same row, which also covers fields not compared
        // one by one, such as the matrix.
        EXPECT_EQ(again, row);
    }
}

TEST(PartRecord, NamesFromPathsAndCopyNumbers)
{
    // The folder is dropped and the last extension is put in lower case. A name without one gets a
    // suffix by dim, .2d or .3d. With dim 0 the suffix is .asm, which replaces even an extension
    // that was there.
    const struct {
        const char* path;
        uint8_t dim;
        const char* want;
    } names[] = {
        {"/data/in/Bracket.STL", 3, "Bracket.stl"},
        {"gear.v2.obj", 3, "gear.v2.obj"},
        {"layers", 2, "layers.2d"},
        {"body", 3, "body.3d"},
        {"", 3, ".3d"},
        {"/data/assembly.stl", 0, "assembly.asm"},
        {"frame", 0, "frame.asm"},
        {"支架.stl", 3, "支架.stl"},
    };
    for (const auto& c : names) {
        SCOPED_TRACE(c.path);
        Part3D part;
        part.dim = c.dim;
        part.setName(QString::fromUtf8(c.path));
        EXPECT_EQ(part.name, QString::fromUtf8(c.want));
    }

    // The copy number goes in front of the extension, and 0 adds nothing. A name that already ends
    // in that number is not numbered twice: bracket_2 stays as it is for 2 but becomes bracket_2_3
    // for 3.
    const struct {
        const char* name;
        uint16_t copy;
        const char* want;
    } copies[] = {
        {"bracket.stl", 2, "bracket_2.stl"},
        {"bracket.stl", 0, "bracket.stl"},
        {".stl", 3, "_3.stl"},
        {"bracket_2.stl", 2, "bracket_2.stl"},
        {"bracket_2.stl", 3, "bracket_2_3.stl"},
        {"Bracket.STL", 1, "Bracket_1.stl"},
        {"_", 4, "_4."},
    };
    for (const auto& c : copies) {
        SCOPED_TRACE(c.name);
        Part3D part;
        part.name = QString::fromUtf8(c.name);
        EXPECT_EQ(part.displayName(c.copy), QString::fromUtf8(c.want));
        part.copyNo = c.copy;
        EXPECT_EQ(part.fileName(true), QString::fromUtf8(c.want));
    }
    Part3D part;
    part.name = QStringLiteral("gear.v2.obj");
    EXPECT_EQ(part.fileName(false), QStringLiteral("gear.v2"));
}

TEST(PartRecord, AttachAndDetachChildren)
{
    struct Case {
        const char* what;
        uint8_t dim;
        bvk::PartHeader root;
        bool inherits;
    };
    // A child takes over the parent's selection only if the parent is a mesh or slice part at the
    // top or directly under a group (root dim 0). A group, or a part under another mesh part, does
    // not pass it on. The root is given as id, dim, tag.
    const Case cases[] = {
        {"top mesh part", 3, {}, true},
        {"slice part under a group", 2, {10009, 0, 0}, true},
        {"group", 0, {}, false},
        {"mesh part under a mesh part", 3, {10009, 3, 7}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Part3D parent(10001);
        parent.dim = c.dim;
        parent.tag = 7;
        parent.root = c.root;
        parent.slct = 1;
        Part3D child(10002);
        child.attachChild(nullptr);
        parent.attachChild(&child);
        parent.attachChild(&child);
        EXPECT_EQ(parent.childs, std::vector<uint16_t>{10002});
        EXPECT_EQ(child.root.id, 10001);
        EXPECT_EQ(child.root.dim, c.dim);
        EXPECT_EQ(child.root.tag, 7);
        EXPECT_EQ(child.slct, c.inherits ? 1 : 0);
        EXPECT_EQ(child.isRootedMesh(), false); // the child itself is a group
    }
    Part3D parent(10001);
    // With an id listed twice, one call removes just the first and the order of the rest stays. An
    // unknown id returns false and changes nothing.
    parent.childs = {10002, 10003, 10002};
    EXPECT_FALSE(parent.detachChild(10004));
    EXPECT_EQ(parent.childs, (std::vector<uint16_t>{10002, 10003, 10002}));
    EXPECT_TRUE(parent.detachChild(10002));
    EXPECT_EQ(parent.childs, (std::vector<uint16_t>{10003, 10002}));
}

TEST(PartRecord, TallyOfCheckStates)
{
    // flags[0] says an unchecked item was seen, flags[1] a checked one. Both together give 1,
    // partly checked; a checked one alone gives 2; with nothing seen the result is 0.
    const struct {
        bool flags[2];
        int want;
    } states[] = {{{true, true}, 1}, {{false, true}, 2}, {{true, false}, 0}, {{false, false}, 0}};
    for (const auto& c : states)
        EXPECT_EQ(gf_tallyCheckState(c.flags), c.want);

    // States follow Qt::CheckState: 0 unchecked, 1 partial, 2 checked. A partial item settles the
    // result at once, so it returns true and sets no flag. The values 3 and -1 count for nothing.
    const struct {
        int state;
        bool stops;
        bool flags[2];
    } items[] = {{0, false, {true, false}}, {2, false, {false, true}}, {1, true, {false, false}},
                 {3, false, {false, false}}, {-1, false, {false, false}}};
    for (const auto& c : items) {
        bool flags[2] = {false, false};
        EXPECT_EQ(gf_tallyCheckItem(c.state, flags), c.stops) << c.state;
        EXPECT_EQ(flags[0], c.flags[0]) << c.state;
        EXPECT_EQ(flags[1], c.flags[1]) << c.state;
    }
}

TEST(PartRecord, SwapKeepsEntryCopyAndPickRange)
{
    Part3D a(1);
    a.name = QStringLiteral("a.stl");
    a.copyNo = 3;
    a.pickFirst = 10;
    a.entry = reinterpret_cast<MeshData3D*>(&a);
    Part3D b(2);
    b.name = QStringLiteral("b.stl");
    b.digit = 5;
    b.colorMode = 2;
    a.swap(b);
    // The record's data changes places, while the mesh entry, copy number and pick range stay with
    // the object they were set on.
    EXPECT_EQ(a.id, 2);
    EXPECT_EQ(a.name, QStringLiteral("b.stl"));
    EXPECT_EQ(a.digit, 5);
    EXPECT_EQ(a.colorMode, 2);
    EXPECT_EQ(a.copyNo, 3);
    EXPECT_EQ(a.pickFirst, 10u);
    EXPECT_NE(a.entry, nullptr);
    EXPECT_EQ(b.id, 1);
    EXPECT_EQ(b.entry, nullptr);
    EXPECT_EQ(b.copyNo, 0);
}

using PartGeometry = PartStoreTest;

TEST_F(PartGeometry, BindingTakesKindTypeNameBoxAndMeasures)
{
    MeshData3D* entry = storeCube(2.0f, 0.0f, "block.STL");
    ASSERT_NE(entry, nullptr);
    Part3D part(10001);
    part.slct = 1;
    part.copyNo = 4;
    // With true the part takes its kind, type and name from the mesh and drops its old selection
    // and copy number. The measures are ready at once: 2 * 2 * 2 = 8 and 6 * 4 = 24.
    part.setMesh(entry, true);
    EXPECT_EQ(part.dim, 3);
    EXPECT_EQ(part.tag, MeshData3D::TypeSolid);
    EXPECT_EQ(part.mesh, entry->id);
    EXPECT_EQ(part.entry, entry);
    EXPECT_EQ(part.name, QStringLiteral("block.stl"));
    EXPECT_EQ(part.slct, 0);
    EXPECT_EQ(part.copyNo, 0);
    expectBox(part.box, {0, 0, 0, 2, 2, 2});
    EXPECT_NEAR(part.volumeValue, 8.0, 1e-4);
    EXPECT_NEAR(part.areaValue, 24.0, 1e-4);
    EXPECT_EQ(part.volumeDirty, 0);
    EXPECT_EQ(part.areaDirty, 0);

    // A replaced mesh keeps the kind, type, name and placement.
    float m[16];
    translation(m, 5, 0, 0);
    part.applyMatrix(m);
    part.tag = MeshData3D::TypeShell;
    MeshData3D* bigger = storeCube(3.0f);
    part.setMesh(bigger, false);
    EXPECT_EQ(part.tag, MeshData3D::TypeShell);
    EXPECT_EQ(part.name, QStringLiteral("block.stl"));
    // The new mesh's box is put through the kept placement: 0..3 in x moves by 5 to 5..8.
    expectBox(part.box, {5, 0, 0, 8, 3, 3});
    EXPECT_NEAR(part.volumeValue, 27.0, 1e-4);

    // Binding nothing turns the part into a group, whose entry is the manager's shared empty mesh
    // and not null.
    part.setMesh(nullptr, true);
    EXPECT_EQ(part.dim, 0);
    EXPECT_EQ(part.tag, 0);
    EXPECT_EQ(part.mesh, "abcdef0123456789");
    EXPECT_EQ(part.entry, bvk::MeshesManager::emptyMesh());
}

TEST_F(PartGeometry, MeasuresAreLazyAndSheetsCountAsShells)
{
    Part3D part(10001);
    part.dim = 3;
    part.tag = MeshData3D::TypeSolid;
    EXPECT_EQ(part.volume(), 0.0); // nothing bound: stays dirty
    EXPECT_EQ(part.volumeDirty, 1);
    part.entry = storeCube(2.0f);
    EXPECT_NEAR(part.volume(), 8.0, 1e-4);
    EXPECT_NEAR(part.area(), 24.0, 1e-4);
    EXPECT_EQ(part.volumeDirty, 0);
    part.trfm[0] = 2; // not marked dirty: the cache holds
    EXPECT_NEAR(part.volume(), 8.0, 1e-4);
    part.volumeDirty = 1;
    part.areaDirty = 1;
    // Doubling x makes a 4 by 2 by 2 block: volume 16, area 2 * (8 + 8 + 4) = 40.
    EXPECT_NEAR(part.volume(), 16.0, 1e-3);
    EXPECT_NEAR(part.area(), 40.0, 1e-3);

    Part3D sheet(10002);
    sheet.dim = 3;
    sheet.tag = MeshData3D::TypeSheet;
    sheet.entry = part.entry;
    // For a sheet the volume is its area times 0.2, here 4.8, and not the 8 that the mesh
    // encloses.
    EXPECT_NEAR(sheet.volume(), 0.2 * 24.0, 1e-3);
}

TEST_F(PartGeometry, PlacementOfMeshPartsAndGroups)
{
    Part3D part(10001);
    part.setMesh(storeCube(2.0f), true);

    float rz[16];
    // A quarter turn about z sends (x, y) to (-y, x), so 0..2 in y becomes -2..0 in x.
    gf_rotationZ(rz, M_PI / 2);
    bvk::Primitive<3, 2, float> turned;
    part.computeBox(turned, rz);
    EXPECT_NEAR(turned.x0, -2, 1e-5);
    EXPECT_NEAR(turned.x1, 0, 1e-5);
    EXPECT_NEAR(turned.y1, 2, 1e-5);

    // Within 1e-6 of the identity: nothing changes, not even a stale box.
    float near[16] = {1 + 5e-7f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 9e-7f, 0, 0, 1};
    // Wrong on purpose: a recomputed box would bring it back to 2.
    part.box.z1 = 99;
    part.applyMatrix(near);
    EXPECT_EQ(part.box.z1, 99);
    EXPECT_EQ(part.trfm[0], 1);
    EXPECT_EQ(part.trfm[12], 0);

    float m[16];
    translation(m, 1, 2, 3);
    part.applyMatrix(m);
    expectBox(part.box, {1, 2, 3, 3, 4, 5});
    EXPECT_EQ(part.trfm[14], 3);
    // The new matrix acts after the stored one, so the offset (1, 2, 3) is turned to (-2, 1, 3).
    // Applied the other way round, element 12 would stay 1.
    part.applyMatrix(rz);
    EXPECT_NEAR(part.trfm[12], -2, 1e-5);
    EXPECT_NEAR(part.box.x0, -4, 1e-5);

    // Small moves shift the box but leave the stored matrix alone.
    const Part3D before = part;
    part.translate({0.0005f, 0, -0.0009f});
    EXPECT_FLOAT_EQ(part.box.x0, before.box.x0 + 0.0005f);
    EXPECT_FLOAT_EQ(part.box.z1, before.box.z1 - 0.0009f);
    EXPECT_TRUE(std::equal(part.trfm, part.trfm + 16, before.trfm));
    part.translate({0, 0, 10});
    EXPECT_FLOAT_EQ(part.trfm[14], before.trfm[14] + 10);

    // A group has no mesh of its own to place, so both calls must leave its box empty and its
    // matrix the identity.
    Part3D group(10002);
    group.setMesh(nullptr, true);
    group.applyMatrix(m);
    group.translate({1, 1, 1});
    EXPECT_TRUE(group.box.isEmpty());
    EXPECT_TRUE(gf_isIdentity4(group.trfm));
    // The extra parentheses keep the macro from splitting its arguments at the commas of the
    // template list.
    EXPECT_EQ(group.box.x0, (bvk::Primitive<2, 2, float>::kEmptyMin));
}

TEST_F(PartGeometry, FiltersAndPredicates)
{
    MeshData3D* clean = storeCube(2.0f);
    MeshData3D* broken = storeCube(3.0f);
    broken->problemFlags = MeshData3D::ProblemOpen;

    Part3D top(1);
    top.setMesh(clean, true);
    top.slct = 1;
    Part3D support(2);
    support.setMesh(broken, true);
    support.root = {1, 3, 7};
    Part3D group(3);
    group.setMesh(nullptr, true);
    Part3D member(4);
    member.dim = 2;
    member.root = {3, 0, 0};
    member.hide = 1;
    member.slct = 1;

    // A filter is a set of bits and a part has to pass each one that is set; 0 lets everything
    // through. Bit 1 wants no parent, 4 a part that is no group, 8 a group, 16 a part that is not
    // hidden. For 33, bit 32 passes top and member and bit 1 passes top and group, which leaves
    // only top.
    const struct {
        int filter;
        bool want[4];
    } cases[] = {
        {0, {true, true, true, true}},     {1, {true, false, true, false}},  {2, {true, false, false, true}},
        {4, {true, true, false, true}},    {8, {false, false, true, false}}, {16, {true, true, true, false}},
        {32, {true, false, false, true}},  {64, {true, true, false, false}},
        {128, {false, true, false, true}}, // the member has no cached entry; the group's is clean
        {33, {true, false, false, false}}, {48, {true, false, false, false}}, {50, {true, false, false, false}},
        {114, {true, false, false, false}},
    };
    const Part3D* parts[] = {&top, &support, &group, &member};
    for (const auto& c : cases)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(parts[i]->matches(c.filter), c.want[i]) << "filter " << c.filter << " part " << i;

    EXPECT_TRUE(top.isTopMesh());
    EXPECT_TRUE(support.isRootedMesh() && !support.isRootedTool() && !support.isRootedSheet());
    support.tool = 1;
    support.tag = 0;
    EXPECT_TRUE(support.isRootedTool() && support.isRootedSheet());
    // Its parent is a group, and only a parent that is itself a mesh part makes a part rooted.
    EXPECT_TRUE(member.isTopMesh());

    Part3D unknown(5);
    unknown.dim = 3;
    unknown.mesh = kUnknownId;
    unknown.entry = clean; // a stale cache does not count
    EXPECT_TRUE(unknown.isGroupEmpty());
    EXPECT_FALSE(top.isGroupEmpty());
    EXPECT_TRUE(group.isGroupEmpty());
    group.childs = {4};
    EXPECT_FALSE(group.isGroupEmpty());

    EXPECT_EQ(top.meshEntry(false), clean);
    top.entry = nullptr;
    EXPECT_EQ(top.meshEntry(false), clean);
    unknown.entry = clean;
    // The argument true goes past the cached entry to the id, under which no mesh is stored.
    EXPECT_EQ(unknown.meshEntry(true), nullptr);

    EXPECT_FALSE(top.hasOpenEdges());
    clean->check.openEdges = 3;
    EXPECT_TRUE(top.hasOpenEdges());
    // Tag 0 marks a sheet, for which open edges are not reported even though the mesh still
    // records three.
    top.tag = 0;
    EXPECT_FALSE(top.hasOpenEdges());
}
