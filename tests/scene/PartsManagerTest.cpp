// The part store: ids, creating and removing parts, the forest and its walks, per-subtree
// changes, rows from files, and what starting a part operation does to the scene.

#include "foundation/SqliteTable.h"
#include "foundation/ViewSettings.h"
#include "geometry/Math3D.h"
#include "scene/OperationScene.h"
#include "tests/scene/PartFixtures.h"

#include <QFileInfo>

#include <functional>
#include <map>
#include <string>

using bvk::MeshData3D;
using bvk::MeshesManager;
using bvk::Part3D;
using bvk::PartsManager;

namespace {

// Has the form of a mesh id, but no test stores a mesh under it, so a lookup fails for want of the
// mesh and not because of the id's form.
const std::string kUnknownId = "0123456789abcdef0123456789abcdef";

using Parts = PartStoreTest;

// Records the ids in the order forEachPart reaches them. An id of 0 walks the whole map in id
// order, and an absent id gives an empty list.
std::vector<uint16_t> visitOrder(uint16_t id)
{
    std::vector<uint16_t> seen;
    PartsManager::forEachPart(id, [&seen](Part3D* p) { seen.push_back(p->id); });
    return seen;
}

// The predicate handed to checkState, which asks it about the parts of a subtree and sums the
// answers up as none, some or all.
bool isSelected(const Part3D* p)
{
    return p->slct != 0;
}

// Puts records straight into the map without asking the store for ids, so the store can learn of
// them only from the map. The counter is 32 bits wide because a 16-bit one would wrap to 0 after
// 65535 and never end a range up to there.
void fillIds(uint32_t from, uint32_t to)
{
    for (uint32_t id = from; id <= to; ++id)
        PartsManager::parts().emplace(uint16_t(id), Part3D(uint16_t(id)));
}

// The id a mesh gets from its own content, as opposed to fileDigest, which is taken over the bytes
// of the file it was read from.
std::string meshId(const bvk::Mesh3D& mesh)
{
    std::string id;
    mesh.md5Hex(id);
    return id;
}

// A layout file written by hand: a mesh row per mesh under the given id, and a part naming it.
void writeLayout(const QString& db, const std::vector<std::pair<std::string, const bvk::Mesh3D*>>& meshes)
{
    SqliteTable meshTable;
    SqliteTable partTable;
    MeshesManager::describeTable(meshTable);
    PartsManager::describeTable(partTable);
    uint16_t id = 10001;
    for (const auto& m : meshes) {
        MeshData3D entry; // outside the store: only its row is wanted
        entry.mesh = *m.second;
        // The id is taken as given and not worked out from the mesh, which is what lets a test
        // write a row whose id and content disagree.
        entry.id = m.first;
        entry.writeRow(meshTable.appendRow());
        Part3D part(id++);
        part.setMesh(&entry, true);
        part.writeRow(partTable.appendRow());
    }
    // A failed ASSERT leaves only this helper, and the calling test runs on. The mesh table is
    // closed before the part table opens the same file.
    ASSERT_TRUE(meshTable.open(db));
    ASSERT_TRUE(meshTable.writeRows(true));
    meshTable.close();
    ASSERT_TRUE(partTable.open(db));
    ASSERT_TRUE(partTable.writeRows(true));
}

// The extent in X, which tells cubes of different size apart. A null entry gives 0, so a missing
// mesh fails the comparison instead of crashing the test.
float edgeOf(const MeshData3D* entry)
{
    return entry ? entry->mesh.box.x1 - entry->mesh.box.x0 : 0.0f;
}

} // namespace

TEST_F(Parts, IdsStartAt10001AndFreedIdsComeBack)
{
    EXPECT_EQ(PartsManager::firstPart(0), nullptr);
    // The lists start with an entry in them to show that listParts and partIds empty their output
    // even when they find nothing and return false.
    std::vector<Part3D*> all{nullptr};
    EXPECT_FALSE(PartsManager::listParts(all, 0));
    EXPECT_TRUE(all.empty());
    std::vector<int> ids{1};
    EXPECT_FALSE(PartsManager::partIds(ids, 0));
    EXPECT_TRUE(ids.empty());

    Part3D* a = PartsManager::createGroup(QStringLiteral("frame"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->id, 10001);
    EXPECT_EQ(a->name, QStringLiteral("frame.asm"));
    EXPECT_EQ(a->mesh, "abcdef0123456789");
    EXPECT_EQ(a->entry, MeshesManager::emptyMesh());
    // A null entry makes a group, just as createGroup does, and it takes the next id.
    Part3D* b = PartsManager::createPart(nullptr, QString());
    EXPECT_EQ(b->id, 10002);
    EXPECT_TRUE(b->name.isEmpty()); // a group takes a name only when given one
    EXPECT_EQ(a->id, 10001); // addresses stay valid while records are added

    EXPECT_TRUE(PartsManager::removePart(10001));
    EXPECT_FALSE(PartsManager::removePart(10001));
    // The smallest free id is given out: 10001 has just been freed, and the call after it skips
    // 10002, which b still holds, and gets 10003.
    EXPECT_EQ(PartsManager::createGroup(QString())->id, 10001);
    EXPECT_EQ(PartsManager::createGroup(QString())->id, 10003);
    EXPECT_EQ(PartsManager::findPart(10002), b);
    // 0 is never the id of a part: as an argument it stands for the whole map, and as a root id
    // for having no parent.
    EXPECT_EQ(PartsManager::findPart(0), nullptr);
}

TEST_F(Parts, AFullMapGivesNullAndNeverAReservedId)
{
    // Ids below 10001 that a layout brought along do not count as taken.
    fillIds(1, 3);
    // Leaves 65535 as the one free id. It is the largest 16-bit value, so the creation after it
    // has to return null and must not wrap round to 0.
    fillIds(10001, 65534);
    Part3D* last = PartsManager::createGroup(QString());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->id, 65535);

    const size_t count = PartsManager::parts().size();
    MeshData3D* entry = storeCube(2.0f);
    EXPECT_EQ(PartsManager::createPart(entry, QString()), nullptr);
    EXPECT_EQ(PartsManager::createGroup(QStringLiteral("g")), nullptr);
    // Counted after storeCube has added its mesh, so that only the failing calls below could
    // change the number.
    const size_t stored = MeshesManager::meshes().size();
    EXPECT_EQ(PartsManager::addPartForMesh(makeCube(5.0f), QStringLiteral("c.stl")), nullptr);
    EXPECT_EQ(PartsManager::addSubPart(makeCube(6.0f), 10001, -1), nullptr);
    // The file is a good STL, so loadPartFile can fail here only for want of a free id.
    writeAll(path("cube.stl"), binaryStl(faceCorners(makeCube(7.0f)), 12));
    EXPECT_EQ(PartsManager::loadPartFile(path("cube.stl")), nullptr);
    EXPECT_EQ(MeshesManager::meshes().size(), stored); // no mesh stored for a part never made

    std::vector<uint16_t> copies;
    PartsManager::copySubtree(PartsManager::findPart(10001), nullptr, copies);
    EXPECT_TRUE(copies.empty());
    EXPECT_EQ(PartsManager::parts().size(), count);
    // 0 is where a 16-bit id would wrap to, and 4 is the first gap below 10001, as 1 to 3 are
    // taken. Neither may have been handed out.
    EXPECT_EQ(PartsManager::parts().count(0), 0u);
    EXPECT_EQ(PartsManager::parts().count(4), 0u);

    // One id freed in the middle of a full map is enough for the next creation to succeed.
    PartsManager::removePart(20000);
    EXPECT_EQ(PartsManager::createGroup(QString())->id, 20000);
}

// New ids stay the smallest free ones through removals, a layout opened into an empty map and
// the map replaced by a snapshot, against a brute-force search of the map.
TEST_F(Parts, NewIdsAreTheSmallestFreeThroughRemovalsAndReplacedMaps)
{
    // The reference answer: it tries each id from kFirstPartId upwards against the map itself and
    // remembers nothing between calls, so it stays right however the map was changed.
    const auto smallestFree = [] {
        uint32_t id = PartsManager::kFirstPartId;
        while (PartsManager::parts().count(uint16_t(id)))
            ++id;
        return id;
    };
    // A generator with a fixed seed repeats the same rounds on every run. Unsigned overflow wraps
    // by definition, and the low 8 bits are dropped because they repeat after short periods in
    // generators of this kind.
    uint32_t x = 7;
    const auto next = [&x](uint32_t n) {
        x = x * 1103515245u + 12345u;
        return (x >> 8) % n;
    };
    // About one round in three removes a random part and the others create one, so the map grows
    // while holes keep opening in it. An ASSERT in here ends only this call of the lambda.
    const auto churn = [&](int rounds) {
        for (int i = 0; i < rounds; ++i) {
            if (next(3) == 0 && !PartsManager::parts().empty()) {
                auto it = PartsManager::parts().begin();
                std::advance(it, next(uint32_t(PartsManager::parts().size())));
                ASSERT_TRUE(PartsManager::removePart(it->first));
            } else {
                // Searched before createGroup runs, since afterwards the id would already be
                // taken.
                const uint32_t want = smallestFree();
                Part3D* p = PartsManager::createGroup(QString());
                ASSERT_NE(p, nullptr);
                ASSERT_EQ(p->id, want) << "round " << i;
            }
        }
    };
    churn(600);

    // A layout with holes low down, opened into an empty map after ids up to 10005 were given.
    PartsManager::parts().clear();
    for (int i = 0; i < 20; ++i)
        PartsManager::createGroup(QString());
    // Of the ids 10001 to 10020 these two are left out of the saved layout, which gives the 18
    // parts and the free 10002 expected after it is merged.
    for (int id : {10002, 10003})
        ASSERT_TRUE(PartsManager::removePart(uint16_t(id)));
    const QString file = path("holes.lyf");
    ASSERT_TRUE(PartsManager::saveLayout(file, false));
    PartsManager::parts().clear();
    for (int i = 0; i < 5; ++i)
        PartsManager::createGroup(QString());
    // The clear acts on the map itself, so a next id remembered from the five groups would be out
    // of date: after the merge the answer has to be 10002, not 10006.
    PartsManager::parts().clear();
    ASSERT_TRUE(PartsManager::mergeLayout(file));
    ASSERT_EQ(PartsManager::parts().size(), 18u);
    EXPECT_EQ(PartsManager::createGroup(QString())->id, 10002);
    churn(200);

    // The map replaced by an older snapshot.
    PartsManager::forgetHistory();
    ASSERT_TRUE(PartsManager::recordHistory(false));
    const size_t held = PartsManager::parts().size();
    for (int i = 0; i < 50; ++i)
        PartsManager::createGroup(QString());
    // The second snapshot holds the 50 new groups, so one step back lands on the first and brings
    // the map back to its earlier size. The removal that follows is in neither snapshot.
    ASSERT_TRUE(PartsManager::recordHistory(false));
    PartsManager::removePart(10001);
    ASSERT_TRUE(PartsManager::stepHistory(-1));
    ASSERT_EQ(PartsManager::parts().size(), held);
    PartsManager::forgetHistory();
    churn(200);
}

TEST_F(Parts, PartsForMeshesShareEntries)
{
    // The name is the file name without its directory and with the suffix in lower case. A name
    // without a suffix, like the one below, gets .3d.
    Part3D* a = PartsManager::addPartForMesh(makeCube(2.0f), QStringLiteral("/in/Block.STL"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, QStringLiteral("Block.stl"));
    EXPECT_EQ(a->dim, 3);
    EXPECT_EQ(a->tag, MeshData3D::TypeSolid);
    EXPECT_EQ(a->mesh, meshId(makeCube(2.0f)));
    EXPECT_EQ(a->root.id, 0);
    EXPECT_EQ(a->slct, 0);
    // Equal content gives an equal id, so the second part takes the entry of the first and the
    // store still holds one mesh.
    Part3D* b = PartsManager::addPartForMesh(makeCube(2.0f), QStringLiteral("again"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->entry, a->entry);
    EXPECT_EQ(b->name, QStringLiteral("again.3d"));
    EXPECT_EQ(MeshesManager::meshes().size(), 1u);

    // An empty mesh makes no part and uses up no id.
    EXPECT_EQ(PartsManager::addPartForMesh(bvk::Mesh3D(), QStringLiteral("none")), nullptr);
    EXPECT_EQ(PartsManager::parts().size(), 2u);
    EXPECT_EQ(PartsManager::partsSharingMesh(b->id), (std::vector<int>{10001, 10002}));
}

TEST_F(Parts, SubPartsAreNamedAfterTheirParent)
{
    Part3D* parent = PartsManager::addPartForMesh(makeCube(2.0f), QStringLiteral("bracket.stl"));
    parent->slct = 1;
    const size_t stored = MeshesManager::meshes().size();
    // No part has the id 10999. The parent has to be looked up before the mesh is stored, or the
    // failed call would leave a mesh behind that no part names.
    EXPECT_EQ(PartsManager::addSubPart(makeCube(1.0f), 10999, -1), nullptr);
    EXPECT_EQ(MeshesManager::meshes().size(), stored);
    EXPECT_EQ(PartsManager::parts().size(), 1u);

    // The type asked for goes into the part's tag, while the shared entry keeps its own type. With
    // -1 the caller names no type, and the tag comes out solid.
    const struct {
        signed char type;
        uint8_t want;
    } cases[] = {{-1, MeshData3D::TypeSolid}, {0, MeshData3D::TypeSheet}, {3, MeshData3D::TypeIrregular}};
    std::vector<uint16_t> childIds;
    for (const auto& c : cases) {
        // Each cube is shifted by 3 more than the last, at x 0, 3 and 6, which makes their content
        // and so their mesh ids differ; equal cubes would share one entry.
        Part3D* sub = PartsManager::addSubPart(makeCube(1.0f, float(childIds.size()) * 3), parent->id, c.type);
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->name, QStringLiteral("s_bracket.stl"));
        EXPECT_EQ(sub->tag, c.want);
        EXPECT_EQ(sub->entry->meshType, MeshData3D::TypeSolid);
        EXPECT_EQ(sub->root.id, parent->id);
        EXPECT_EQ(sub->root.dim, 3);
        EXPECT_EQ(sub->slct, 1);
        EXPECT_TRUE(sub->isRootedMesh());
        childIds.push_back(sub->id);
    }
    EXPECT_EQ(parent->childs, childIds);

    parent->copyNo = 2;
    // A copy number above 0 goes between the parent's base name and the suffix: bracket.stl with
    // copyNo 2 gives s_bracket_2.stl.
    EXPECT_EQ(PartsManager::addSubPart(makeCube(1.0f, 20), parent->id, -1)->name, QStringLiteral("s_bracket_2.stl"));
}

TEST_F(Parts, PartFilesLoadOnceAndFailuresStoreNothing)
{
    writeAll(path("Gear.STL"), binaryStl(faceCorners(makeCube(2.0f)), 12));
    Part3D* a = PartsManager::loadPartFile(path("Gear.STL"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, QStringLiteral("Gear.stl"));
    EXPECT_EQ(a->dim, 3);
    // The second load makes a new part on the same entry, so changing the mesh through one part
    // shows in the other.
    Part3D* b = PartsManager::loadPartFile(path("Gear.STL"));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->entry, b->entry);

    EXPECT_EQ(PartsManager::loadPartFile(path("missing.stl")), nullptr);
    // This file exists but does not parse, unlike the missing one above. Both failures have to
    // leave the counts of parts and meshes as they were.
    writeAll(path("junk.stl"), QByteArray("not a mesh"));
    EXPECT_EQ(PartsManager::loadPartFile(path("junk.stl")), nullptr);
    EXPECT_EQ(PartsManager::parts().size(), 2u);
    EXPECT_EQ(MeshesManager::meshes().size(), 1u);
}

TEST_F(Parts, RemovingRelinksChildren)
{
    // A - B - C: removing B leaves C under A.
    Part3D* a = cubePart(2.0f);
    Part3D* b = cubePart(1.0f);
    Part3D* c = cubePart(3.0f);
    Part3D* d = cubePart(4.0f);
    a->slct = 1;
    a->attachChild(b);
    b->attachChild(c);
    a->attachChild(d);
    // Cleared after the links are made, so the 1 found later can only come from removePart, which
    // hands c the selection of its new parent.
    c->slct = 0;
    ASSERT_TRUE(PartsManager::removePart(b->id));
    // The orphan goes to the end of the new parent's list, behind d, and does not take the place b
    // had.
    EXPECT_EQ(a->childs, (std::vector<uint16_t>{d->id, c->id}));
    EXPECT_EQ(c->root.id, a->id);
    EXPECT_EQ(c->root.dim, 3);
    EXPECT_EQ(c->slct, 1);

    // A top-level group: its members become top-level and keep their parent's dim and tag.
    Part3D* g = PartsManager::createGroup(QStringLiteral("g"));
    Part3D* m1 = cubePart(5.0f);
    Part3D* m2 = PartsManager::createGroup(QString());
    g->attachChild(m1);
    g->attachChild(m2);
    // Copied out first because removePart destroys the record g points to.
    const uint16_t gid = g->id;
    ASSERT_TRUE(PartsManager::removePart(gid));
    EXPECT_EQ(m1->root.id, 0);
    EXPECT_EQ(m2->root.id, 0);
    EXPECT_EQ(PartsManager::findPart(gid), nullptr);
    EXPECT_EQ(MeshesManager::meshes().size(), 5u); // meshes wait for the purge
}

TEST_F(Parts, TriStateChecksOverSubtrees)
{
    Part3D* g = PartsManager::createGroup(QString());
    Part3D* a = cubePart(1.0f);
    Part3D* b = cubePart(2.0f);
    Part3D* empty = PartsManager::createGroup(QString());
    Part3D* outer = PartsManager::createGroup(QString());
    g->attachChild(a);
    g->attachChild(b);
    outer->attachChild(g);
    outer->attachChild(empty);

    struct Case {
        const char* what;
        uint8_t selA, selB;
        uint16_t id;
        int want;
    };
    // The answers are 0 for none, 1 for some and 2 for all. A group's own flag does not count,
    // only its members do, and a group without children counts as unchecked; that is why outer
    // gives 1 even with both cubes selected.
    const Case cases[] = {
        {"one of two", 1, 0, g->id, 1},          {"both", 1, 1, g->id, 2},
        {"neither", 0, 0, g->id, 0},             {"group without children", 1, 1, empty->id, 0},
        {"mesh part", 1, 0, a->id, 2},           {"unselected mesh part", 1, 0, b->id, 0},
        {"partial inside", 1, 0, outer->id, 1},  {"all inside and an empty group", 1, 1, outer->id, 1},
        {"absent id", 1, 1, 9999, 0},
    };
    for (const Case& c : cases) {
        a->slct = c.selA;
        b->slct = c.selB;
        EXPECT_EQ(PartsManager::checkState(c.id, isSelected), c.want) << c.what;
    }
    g->childs.push_back(4242); // a missing child counts as unchecked
    a->slct = b->slct = 1;
    EXPECT_EQ(PartsManager::checkState(g->id, isSelected), 1);
}

TEST_F(Parts, WalksFollowTheTreeOrIdOrder)
{
    Part3D* a = cubePart(1.0f);
    Part3D* b = cubePart(2.0f);
    Part3D* g = PartsManager::createGroup(QString());
    Part3D* sub = PartsManager::addSubPart(makeCube(0.5f), b->id, 1);
    g->attachChild(b);
    g->attachChild(a);
    g->childs.push_back(4242);
    // Parents come before their children, and children follow the order of childs, not of ids: b
    // was attached first, so b and its sub part precede a. The absent 4242 is skipped.
    EXPECT_EQ(visitOrder(g->id), (std::vector<uint16_t>{g->id, b->id, sub->id, a->id}));
    EXPECT_EQ(visitOrder(0), (std::vector<uint16_t>{a->id, b->id, g->id, sub->id}));
    EXPECT_TRUE(visitOrder(9999).empty());

    std::vector<Part3D*> listed{a};
    // listSubtree adds to the list without emptying it, so the a put in beforehand stays in front
    // and shows up twice.
    PartsManager::listSubtree(listed, g, 0);
    EXPECT_EQ(listed, (std::vector<Part3D*>{a, g, b, a})); // mesh parts' children are not listed
    listed.clear();
    // The filter 8 keeps groups only, and firstPart further down reads it the same way.
    PartsManager::listSubtree(listed, g, 8);
    EXPECT_EQ(listed, std::vector<Part3D*>{g});
    PartsManager::listSubtree(listed, nullptr, 0);
    EXPECT_EQ(listed.size(), 1u);

    PartsManager::setSelected(g->id, true);
    EXPECT_TRUE(a->slct && b->slct && g->slct && sub->slct);
    PartsManager::setHidden(b->id, true);
    EXPECT_TRUE(b->hide && sub->hide && !a->hide && !g->hide);
    // g is a group and b and sub are hidden, which leaves a as the only selected, visible part
    // with a mesh. Once it is deselected there is no current part.
    EXPECT_EQ(PartsManager::currentPart(), a);
    PartsManager::setSelected(a->id, false);
    EXPECT_EQ(PartsManager::currentPart(), nullptr);
    // An id of 0 applies the change to every part in the map, not to one subtree.
    PartsManager::setParam(0, QStringLiteral("钛合金"));
    for (const auto& p : PartsManager::parts())
        EXPECT_EQ(p.second.param, QStringLiteral("钛合金"));
    PartsManager::setColorMode(4);
    for (const auto& p : PartsManager::parts())
        EXPECT_EQ(p.second.colorMode, 4);

    std::vector<Part3D*> selected;
    EXPECT_TRUE(PartsManager::listParts(selected, 32));
    // The filter 32 lists the selected parts in id order, the hidden b and sub among them.
    EXPECT_EQ(selected, (std::vector<Part3D*>{b, g, sub}));
    EXPECT_EQ(PartsManager::firstPart(8), g);
    std::vector<int> ids;
    EXPECT_TRUE(PartsManager::partIds(ids, 1));
    EXPECT_EQ(ids, std::vector<int>{g->id});
}

TEST_F(Parts, TransformsAndMovesOverSubtrees)
{
    Part3D* part = cubePart(2.0f);
    Part3D* sub = PartsManager::addSubPart(makeCube(1.0f), part->id, 1);
    Part3D* g = PartsManager::createGroup(QString());
    g->attachChild(part);
    // Copies of the records, not pointers to them, so they keep the matrices and boxes from before
    // the calls below.
    std::map<uint16_t, Part3D> before = PartsManager::parts();

    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    PartsManager::transformPart(g->id, identity);
    PartsManager::transformPart(0, identity);
    for (const auto& p : PartsManager::parts()) {
        EXPECT_TRUE(std::equal(p.second.trfm, p.second.trfm + 16, before.at(p.first).trfm));
        EXPECT_EQ(p.second.box.x1, before.at(p.first).box.x1);
    }

    // The matrices are stored column by column, with the translation in elements 12 to 14: this
    // one moves by 10 along X.
    float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    PartsManager::transformPart(g->id, shift);
    EXPECT_EQ(part->trfm[12], 10);
    EXPECT_EQ(sub->trfm[12], 10);
    EXPECT_FLOAT_EQ(sub->box.x0, 10);
    // A transform reaches the meshes below a group but not the group's own matrix, and its box
    // stays empty.
    EXPECT_TRUE(gf_isIdentity4(g->trfm));
    EXPECT_TRUE(g->box.isEmpty());

    // So small a move leaves the matrix element at exactly 10, while the boxes of the part and of
    // its child do shift to 10.0005.
    PartsManager::translatePart(part->id, {0.0005f, 0, 0});
    EXPECT_EQ(part->trfm[12], 10);
    EXPECT_FLOAT_EQ(part->box.x0, 10.0005f);
    EXPECT_FLOAT_EQ(sub->box.x0, 10.0005f);
    PartsManager::translatePart(0, {0, 0, 2});
    EXPECT_EQ(part->trfm[14], 2);
    // With id 0 each part moves once. A child moved again along with its parent would be at 4
    // here, not 2.
    EXPECT_EQ(sub->trfm[14], 2);
    EXPECT_TRUE(gf_isIdentity4(g->trfm));

    bvk::Primitive<3, 2, float> box;
    // The union of the boxes below the group: the part runs from 10.0005 to 12.0005, and the sub
    // part, only 1 wide, lies within that.
    PartsManager::subtreeBox(box, g->id);
    EXPECT_FLOAT_EQ(box.x0, 10.0005f);
    EXPECT_FLOAT_EQ(box.x1, 12.0005f);
    EXPECT_FLOAT_EQ(box.z0, 2);
    Part3D* lone = PartsManager::createGroup(QString());
    PartsManager::subtreeBox(box, lone->id);
    EXPECT_TRUE(box.isEmpty());

    // A support that reaches above its part.
    EXPECT_FALSE(part->hasTallChild());
    // The box is raised by hand to 1 above the part's top. Only the direct parent answers yes; the
    // group above it does not.
    sub->box.z1 = part->box.z1 + 1;
    EXPECT_TRUE(part->hasTallChild());
    EXPECT_FALSE(sub->hasTallChild());
    EXPECT_FALSE(g->hasTallChild());
}

TEST_F(Parts, CopiesTakeNewIdsParentFirstAndShareMeshes)
{
    Part3D* part = cubePart(2.0f);
    part->name = QStringLiteral("p.stl");
    part->digit = 6;
    part->param = QStringLiteral("plan");
    part->copyNo = 1;
    Part3D* c1 = PartsManager::addSubPart(makeCube(0.5f), part->id, 0);
    Part3D* c2 = PartsManager::addSubPart(makeCube(0.7f), part->id, 1);
    part->childs.push_back(4242);
    Part3D* g = PartsManager::createGroup(QString());
    const size_t stored = MeshesManager::meshes().size();

    std::vector<uint16_t> ids{1};
    PartsManager::copySubtree(part, g, ids);
    // The copies are added after the 1 already in the list and take the next free ids, as 10001 to
    // 10004 are in use. The parent comes first, so its new id is known when the children are
    // linked to it. The absent 4242 is not copied.
    ASSERT_EQ(ids, (std::vector<uint16_t>{1, 10005, 10006, 10007}));
    const Part3D* top = PartsManager::findPart(10005);
    EXPECT_EQ(top->entry, part->entry);
    EXPECT_EQ(top->name, part->name);
    EXPECT_EQ(top->digit, 6);
    EXPECT_EQ(top->param, QStringLiteral("plan"));
    EXPECT_EQ(top->copyNo, 1);
    EXPECT_EQ(top->root.id, g->id);
    EXPECT_EQ(top->childs, (std::vector<uint16_t>{10006, 10007}));
    EXPECT_EQ(PartsManager::findPart(10006)->entry, c1->entry);
    EXPECT_EQ(PartsManager::findPart(10006)->tag, 0);
    EXPECT_EQ(PartsManager::findPart(10007)->entry, c2->entry);
    EXPECT_EQ(PartsManager::findPart(10007)->root.id, 10005);
    EXPECT_EQ(g->childs, std::vector<uint16_t>{10005});
    // The source keeps its list as it was, with the absent child still in it; only the copy's list
    // is free of it.
    EXPECT_EQ(part->childs, (std::vector<uint16_t>{c1->id, c2->id, 4242}));
    EXPECT_EQ(MeshesManager::meshes().size(), stored);

    // Without a new parent the copy claims the source's parent; into its own subtree it stops.
    ids.clear();
    PartsManager::copySubtree(c1, nullptr, ids);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(PartsManager::findPart(ids[0])->root.id, part->id);
    ids.clear();
    PartsManager::copySubtree(part, part, ids);
    // Three ids stand for the part, c1 and c2. The new copy becomes a child of the part being
    // copied and must not be copied in turn, or the walk would never end.
    EXPECT_EQ(ids.size(), 3u);
    PartsManager::copySubtree(nullptr, g, ids);
    EXPECT_EQ(ids.size(), 3u);
}

TEST_F(Parts, MeshPurgeKeepsWhatPartsName)
{
    Part3D* a = cubePart(1.0f);
    Part3D* b = cubePart(2.0f);
    Part3D* g = PartsManager::createGroup(QString());
    g->attachChild(a);
    PartsManager::addSubPart(makeCube(3.0f), b->id, 1);
    ASSERT_EQ(MeshesManager::meshes().size(), 3u);
    const std::string keep = b->mesh;
    PartsManager::removePart(a->id);
    // 10004 is the sub part just added under b. With it and a gone, the purge has only the mesh of
    // b to keep.
    PartsManager::removePart(10004);
    PartsManager::purgeUnusedMeshes();
    ASSERT_EQ(MeshesManager::meshes().size(), 1u);
    EXPECT_EQ(MeshesManager::meshes().front().id, keep);

    PartsManager::removePart(b->id);
    PartsManager::purgeUnusedMeshes();
    EXPECT_TRUE(MeshesManager::meshes().empty());
    // The empty entry that groups point to is not in the meshes list, so it outlives a purge that
    // leaves the list empty.
    EXPECT_EQ(MeshesManager::findMesh("abcdef0123456789"), MeshesManager::emptyMesh());
    EXPECT_EQ(PartsManager::parts().size(), 1u);

    // A part whose mesh the store lost counts as empty, as does a childless group.
    Part3D* lost = PartsManager::addPartForMesh(makeCube(4.0f), QStringLiteral("lost"));
    Part3D* keeper = PartsManager::createGroup(QString());
    keeper->attachChild(PartsManager::addPartForMesh(makeCube(5.0f), QString()));
    lost->mesh = kUnknownId;
    // This also takes g, whose only member was removed above, so just keeper and its child are
    // left.
    PartsManager::removeEmptyGroups();
    std::vector<int> ids;
    PartsManager::partIds(ids, 0);
    EXPECT_EQ(ids, (std::vector<int>{keeper->id, keeper->childs[0]}));
}

TEST_F(Parts, TypesAndVolumesOfSharedMeshes)
{
    Part3D* a = cubePart(2.0f);
    Part3D* b = cubePart(2.0f);
    Part3D* c = cubePart(3.0f);
    Part3D* g = PartsManager::createGroup(QString());
    b->entry = nullptr; // looked up again and cached
    // The type spreads to the tags of all parts that name the same mesh, here a and b, and leaves
    // c alone. The entry's own meshType does not change.
    PartsManager::setTypeForMesh(a->id, MeshData3D::TypeShell);
    EXPECT_EQ(a->tag, MeshData3D::TypeShell);
    EXPECT_EQ(b->tag, MeshData3D::TypeShell);
    EXPECT_EQ(b->entry, a->entry);
    EXPECT_EQ(c->tag, MeshData3D::TypeSolid);
    EXPECT_EQ(a->entry->meshType, MeshData3D::TypeSolid);
    EXPECT_EQ(PartsManager::partsSharingMesh(b->id), (std::vector<int>{a->id, b->id}));
    // Groups all point to the one empty entry, but they do not count as sharing a mesh.
    EXPECT_TRUE(PartsManager::partsSharingMesh(g->id).empty());
    EXPECT_TRUE(PartsManager::partsSharingMesh(9999).empty());
    PartsManager::setTypeForMesh(9999, 0);
    PartsManager::setTypeForMesh(g->id, 5); // groups share the empty entry
    EXPECT_EQ(g->tag, 5);
    EXPECT_EQ(a->tag, MeshData3D::TypeShell);

    EXPECT_NEAR(PartsManager::totalVolume(), 8 + 8 + 27, 1e-3);
    // Element 10 scales Z, which doubles the volume of c from 27 to 54. The matrix is written
    // directly here, so the test also has to mark the kept volume as out of date.
    c->trfm[10] = 2;
    c->volumeDirty = 1;
    EXPECT_NEAR(PartsManager::totalVolume(), 8 + 8 + 54, 1e-3);
}

TEST_F(Parts, RowsWithoutANumberOrAKnownMeshAreNotStored)
{
    MeshData3D* cube = storeCube(2.0f);
    bvk::PartMap map;
    struct Case {
        // The two columns of a part's row: its number as text, then key=value lines.
        std::vector<std::string> row;
        bool keepMeshless;
        int stored; // id, or 0 for none
    };
    const Case cases[] = {
        {{"abc", "dim=0\nmesh=abcdef0123456789"}, true, 0},
        {{"", "dim=0\nmesh=abcdef0123456789"}, false, 0},
        {{"10004", "dim=0\nmesh=abcdef0123456789"}, false, 10004},
        {{"10005", "dim=3\nmesh=" + cube->id}, false, 10005},
        {{"10006", "dim=3\nmesh=" + kUnknownId}, false, 0},
        {{"10006", "dim=3\nmesh=" + kUnknownId}, true, 10006},
        {{"10007", "dim=3\nmesh=../" + cube->id}, false, 0},
        // Outside 16 bits: 75537 would otherwise land on 10001.
        {{"75537", "dim=0\nmesh=abcdef0123456789"}, true, 0},
        {{"-10001", "dim=0\nmesh=abcdef0123456789"}, true, 0},
        {{"65535", "dim=0\nmesh=abcdef0123456789"}, true, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row[0] + " " + c.row[1]);
        const size_t before = map.size();
        // The row goes into the map passed in, and the store's own map stays empty, as the last
        // check shows. A refused row returns null and leaves the map at its size.
        Part3D* part = PartsManager::putRow(map, c.row, c.keepMeshless);
        if (c.stored == 0) {
            EXPECT_EQ(part, nullptr);
            EXPECT_EQ(map.size(), before);
            continue;
        }
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part, &map.at(uint16_t(c.stored)));
        EXPECT_EQ(part->id, c.stored);
        // With keepMeshless the part is stored without looking its mesh up, so its entry is null
        // even for 65535, whose row names the empty mesh of groups.
        EXPECT_EQ(part->entry, c.keepMeshless ? nullptr : MeshesManager::findMesh(part->mesh));
    }
    // Text without a number must not be read as id 0 and stored under it.
    EXPECT_EQ(map.count(0), 0u);
    EXPECT_EQ(map.at(10004).entry, MeshesManager::emptyMesh());

    // A row of an id already present replaces its record.
    Part3D* again = PartsManager::putRow(map, {"10005", "dim=3\nslct=1\nmesh=" + cube->id}, false);
    EXPECT_EQ(again, &map.at(10005));
    EXPECT_EQ(again->slct, 1);
    EXPECT_TRUE(PartsManager::parts().empty());
}

TEST_F(Parts, LinkRepairAndLoopsFromFiles)
{
    Part3D* a = PartsManager::createGroup(QString());
    Part3D* b = PartsManager::createGroup(QString());
    Part3D* c = cubePart(1.0f);
    Part3D* d = cubePart(2.0f);
    // a and b list each other; c hangs under itself; d under a part that is gone.
    a->childs = {b->id, 4242, a->id, c->id, b->id};
    a->root.id = b->id;
    b->childs = {a->id};
    b->root.id = a->id;
    c->root.id = c->id;
    c->childs = {c->id};
    d->root = {4242, 3, 7};

    // Walks over the loop end, each part visited once.
    EXPECT_EQ(visitOrder(a->id), (std::vector<uint16_t>{a->id, b->id, c->id}));
    EXPECT_EQ(visitOrder(c->id), std::vector<uint16_t>{c->id});
    c->slct = 1;
    // Of the parts below a only c is selected, so the answer is some. The check also has to end
    // although a and b list each other.
    EXPECT_EQ(PartsManager::checkState(a->id, isSelected), 1); // the missing child is unchecked
    EXPECT_EQ(PartsManager::checkState(b->id, isSelected), 1);
    std::vector<Part3D*> listed;
    PartsManager::listSubtree(listed, b, 0);
    EXPECT_EQ(listed, (std::vector<Part3D*>{b, a, c}));
    std::vector<uint16_t> ids;
    PartsManager::copySubtree(a, nullptr, ids);
    EXPECT_EQ(ids.size(), 3u);
    // The copies are taken out again so that the repair below works on the four original records
    // only.
    for (uint16_t id : ids)
        PartsManager::removePart(id);

    PartsManager::fixLinks();
    EXPECT_EQ(a->root.id, 0); // the lower id of the loop opens it
    EXPECT_EQ(b->root.id, a->id);
    // The absent 4242 and a itself are gone from the list, but the repeated b stays, so code that
    // walks childs has to cope with a child listed twice.
    EXPECT_EQ(a->childs, (std::vector<uint16_t>{b->id, c->id, b->id}));
    EXPECT_TRUE(b->childs.empty());
    EXPECT_EQ(c->root.id, 0);
    EXPECT_TRUE(c->childs.empty());
    EXPECT_EQ(d->root.id, 0);
    // Only the parent's id is cleared; the dim in root is kept, and with no parent the part counts
    // as a top mesh.
    EXPECT_EQ(d->root.dim, 3);
    EXPECT_TRUE(d->isTopMesh());

    // A longer loop through a mesh part, entered from outside.
    Part3D* e = PartsManager::createGroup(QString());
    Part3D* f = PartsManager::createGroup(QString());
    Part3D* h = PartsManager::createGroup(QString());
    Part3D* out = PartsManager::createGroup(QString());
    // The loop runs from e to h to f and back to e, and out hangs on f from outside. It is opened
    // at e, the lowest id, so f, h and out keep their parents, and only the list of h loses its
    // link to e.
    e->root.id = h->id;
    f->root.id = e->id;
    h->root.id = f->id;
    out->root.id = f->id;
    h->childs = {e->id};
    PartsManager::fixLinks();
    EXPECT_EQ(e->root.id, 0);
    EXPECT_EQ(f->root.id, e->id);
    EXPECT_EQ(h->root.id, f->id);
    EXPECT_EQ(out->root.id, f->id);
    EXPECT_TRUE(h->childs.empty());
}

TEST_F(Parts, StartingAnOperationResetsTheScene)
{
    Part3D* a = cubePart(1.0f);
    Part3D* g = PartsManager::createGroup(QString());
    a->colorMode = 1;
    g->colorMode = 4;
    // These values differ from the ones expected after the call, so each check shows that a reset
    // took place. The two parts start with different colour modes for the same reason.
    GlSettings::instance().clipPlane[3] = -2.5;
    bvk::meshTransparency = 120;

    gf_beginOperationScene(7);
    EXPECT_EQ(bvk::currentOperationType, 7);
    EXPECT_EQ(GlSettings::instance().clipPlane[2], 1.0);
    EXPECT_EQ(GlSettings::instance().clipPlane[3], 1.0);
    EXPECT_EQ(bvk::meshTransparency, 0);
    EXPECT_EQ(a->colorMode, 0);
    EXPECT_EQ(g->colorMode, 0);

    // Type 0 stands for no operation running, the state the program also starts in.
    gf_beginOperationScene(0);
    EXPECT_EQ(bvk::currentOperationType, 0);
}

// A layout that stores a mesh under the id (file digest) of another file: the mesh is kept
// under the digest of its own bytes, so that the other file, imported later, shows itself and
// not the layout's mesh.
TEST_F(Parts, ALayoutMeshNeverTakesTheIdOfAnotherFile)
{
    const QByteArray stl = binaryStl(faceCorners(makeCube(2.0f)), 12);
    writeAll(path("cube.stl"), stl);
    // This id comes from the bytes of the STL file, so it differs from the id of the same cube's
    // mesh content.
    const std::string fileId = fileDigest(stl, kFormatStl);
    const bvk::Mesh3D other = makeCube(5.0f, 1.0f);
    const QString db = path("poison.lyf");
    writeLayout(db, {{fileId, &other}});

    bvk::PartMap map;
    ASSERT_TRUE(PartsManager::loadLayoutInto(map, db, true, false));
    ASSERT_EQ(map.size(), 1u);
    const Part3D& part = map.begin()->second;
    EXPECT_EQ(part.mesh, meshId(other));
    EXPECT_FLOAT_EQ(edgeOf(part.entry), 5.0f);
    // Nothing may be found under the file's id yet, neither in the store nor in the cache, or the
    // import that follows would pick up the cube of size 5.
    EXPECT_EQ(MeshesManager::findMesh(fileId), nullptr);
    EXPECT_FALSE(QFileInfo::exists(cachePath(fileId)));

    MeshData3D* imported = MeshesManager::loadMeshFile(path("cube.stl"));
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->id, fileId);
    EXPECT_NE(imported, part.entry);
    EXPECT_FLOAT_EQ(edgeOf(imported), 2.0f);

    // The same file's own mesh under its id is recognised and shared, not copied.
    map.clear();
    // A copy, because the purge further down destroys the entry that imported points to, while
    // this mesh is still written to layouts afterwards.
    const bvk::Mesh3D same = imported->mesh;
    writeLayout(db, {{fileId, &same}});
    ASSERT_TRUE(PartsManager::loadLayoutInto(map, db, true, false));
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->second.entry, imported);
    // The two are the imported file's mesh and the other one from the first layout, which nothing
    // has purged yet.
    EXPECT_EQ(MeshesManager::meshes().size(), 2u);

    // The same with the file's mesh only in its cache file: the row's mesh is compared with the
    // file and takes its id only when it is the same.
    const QByteArray fileBlob = cachedBlob(fileId);
    ASSERT_FALSE(fileBlob.isEmpty());
    const struct {
        const bvk::Mesh3D* row;
        bool shared;
    } cases[] = {{&other, false}, {&same, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shared ? "same mesh" : "other mesh");
        map.clear();
        // With no ids to keep, the purge empties the store but leaves the cache files. The map is
        // cleared first because its parts point to the entries destroyed here.
        MeshesManager::purgeUnused({});
        writeLayout(db, {{fileId, c.row}});
        ASSERT_TRUE(PartsManager::loadLayoutInto(map, db, true, false));
        ASSERT_EQ(map.size(), 1u);
        const Part3D& loaded = map.begin()->second;
        EXPECT_EQ(loaded.mesh, c.shared ? fileId : meshId(other));
        ASSERT_NE(loaded.entry, nullptr);
        EXPECT_EQ(loaded.entry->id, loaded.mesh);
        EXPECT_FLOAT_EQ(edgeOf(loaded.entry), c.shared ? 2.0f : 5.0f);
        EXPECT_EQ(MeshesManager::meshes().size(), 1u);
        // The cache file has to stay byte for byte the same, also when the row brought a different
        // mesh under its id.
        EXPECT_EQ(cachedBlob(fileId), fileBlob);
    }
}

// A repaired mesh is other content than the file it came from: it gets the id of its own
// bytes, the layout names that id, and the file imported again next to the reopened layout
// still shows the unrepaired mesh while the layout shows the repaired one.
TEST_F(Parts, ARepairedMeshGetsTheIdOfItsRepairedContent)
{
    bvk::Mesh3D holed = makeCube(2.0f);
    // Leaves 11 of the 12 triangles, so the hole is one triangle with three open edges, the number
    // checked after loading.
    holed.faces.pop_back();
    const QByteArray stl = binaryStl(faceCorners(holed), 11);
    writeAll(path("holed.stl"), stl);
    const std::string fileId = fileDigest(stl, kFormatStl);
    MeshData3D* entry = MeshesManager::loadMeshFile(path("holed.stl"));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->check.openEdges, 3);
    // Two parts share the damaged entry, so the repair of a has to take b along. The third part
    // has its own mesh and must keep its id.
    Part3D* a = PartsManager::createPart(entry, QString());
    Part3D* b = PartsManager::createPart(entry, QString());
    Part3D* other = cubePart(3.0f, 5.0f);
    ASSERT_TRUE(a && b && other);
    const std::string otherId = other->mesh;

    ASSERT_TRUE(PartsManager::repairPartMesh(a));
    std::string repairedId;
    // Worked out anew from the repaired mesh, so the check does not rely on the id the store wrote
    // down.
    a->entry->mesh.md5Hex(repairedId);
    EXPECT_EQ(a->mesh, repairedId);
    EXPECT_NE(a->mesh, fileId);
    EXPECT_EQ(a->entry->check.openEdges, 0);
    // The cube of size 2 has the volume 8 only if the new triangle closes the hole and faces the
    // same way as its neighbours.
    EXPECT_NEAR(a->entry->mesh.signedVolume(), 8.0, 1e-4);
    EXPECT_EQ(b->entry, a->entry);
    EXPECT_EQ(b->mesh, repairedId);
    EXPECT_EQ(other->mesh, otherId);
    // The file's id still names the file's content, in the store and in the cache.
    EXPECT_EQ(MeshesManager::findMesh(fileId)->check.openEdges, 3);
    std::string unrepaired;
    holed.toBlob(unrepaired);
    EXPECT_EQ(cachedBlob(fileId).size(), int(unrepaired.size()));
    EXPECT_TRUE(QFileInfo::exists(cachePath(repairedId)));

    const QString db = path("repaired.lyf");
    // No part names the unrepaired entry any more, so this drops it before the layout is saved.
    PartsManager::purgeUnusedMeshes();
    ASSERT_TRUE(PartsManager::saveLayout(db, true));
    // The parts go first because they point to the entries the purge destroys. With the store and
    // the cache empty as well, the repaired mesh can only come from the layout file.
    PartsManager::parts().clear();
    MeshesManager::purgeUnused({});
    clearCache();

    // Loaded before the layout, so the unrepaired mesh already sits in the store under the file's
    // id when the layout brings in the repaired one.
    MeshData3D* again = MeshesManager::loadMeshFile(path("holed.stl"));
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->check.openEdges, 3);
    bvk::PartMap map;
    ASSERT_TRUE(PartsManager::loadLayoutInto(map, db, true, false));
    ASSERT_EQ(map.size(), 3u);
    for (const auto& p : map) {
        if (p.second.mesh == otherId)
            continue;
        EXPECT_EQ(p.second.mesh, repairedId);
        ASSERT_NE(p.second.entry, nullptr);
        EXPECT_EQ(p.second.entry->check.openEdges, 0);
    }
    EXPECT_EQ(again->check.openEdges, 3);
    EXPECT_EQ(MeshesManager::findMesh(fileId), again);
}
