/*
 * Checks a list of object pointers, GLObList, and the links that MeshPatch sets up between its
 * nodes, edges and faces. The list tests append stack items and compare forward and backward
 * walks, so both link directions are covered after each kind of change. The patch tests pass
 * points and index triples through fixtures::build_patch to BuildFromArrays, then read the public
 * left, right, directions and flags fields directly. Tests that expect a well-formed patch finish
 * with expect_consistent, while special cases such as doubled or degenerate triangles check their
 * own values.
 */
#include "OffsetFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// The tests own their items on the stack and hand the lists plain addresses, so a list must not
// delete what it holds.
struct Item : bv::GLObject
{
    // Tells items apart when a list is turned into a vector of numbers.
    int value = 0;
};

// Next takes the position by reference: it returns the item there and moves the position on, so
// the loop ends when the position turns null after the last item.
std::vector<int> values(const bv::GLObList<Item>& list)
{
    std::vector<int> out;
    bv::GLObList<Item>::Position pos = list.Head();
    while (pos != nullptr)
        out.push_back(bv::GLObList<Item>::Next(pos)->value);
    return out;
}

// Walks from the tail with Prev. Comparing this with the reverse of values() catches a backward
// link left stale by a change that kept the forward links right.
std::vector<int> values_backwards(const bv::GLObList<Item>& list)
{
    std::vector<int> out;
    bv::GLObList<Item>::Position pos = list.Tail();
    while (pos != nullptr)
        out.push_back(bv::GLObList<Item>::Prev(pos)->value);
    return out;
}

// Checks the patch's links: sides chain around each face, every edge's left face lists it
// forward and its right face backward, and node lists hold their incident elements.
void expect_consistent(const bv::MeshPatch& patch)
{
    for (const bv::MeshFace* f : patch.faces) {
        for (int i = 0; i < f->edge_count; ++i) {
            const bv::MeshEdge* e = f->edges[i];
            // A true direction means the face walks the edge from start to end, so its far node is
            // e->end. That node has to be the face's next vertex; the modulo closes the loop, so
            // side 2 of a triangle must arrive at Vertex(0).
            const bv::MeshNode* to = f->directions[i] ? e->end : e->start;
            EXPECT_EQ(to, f->Vertex((i + 1) % f->edge_count));
            // A face that has lost its side of an edge to a later face fails here, so this helper
            // does not suit patches with such overlapping faces.
            if (f->directions[i])
                EXPECT_EQ(e->left, f);
            else
                EXPECT_EQ(e->right, f);
        }
    }
    for (const bv::MeshEdge* e : patch.edges) {
        // flags[0] marks a boundary edge, and it has to agree exactly with one side being empty.
        EXPECT_EQ(e->flags[0], e->left == nullptr || e->right == nullptr);
        for (const bv::MeshNode* n : {e->start, e->end}) {
            bool listed = false;
            for (const bv::MeshEdge* x : n->edges)
                listed = listed || x == e;
            EXPECT_TRUE(listed);
        }
    }
}

TEST(GLObList, KeepsAppendOrderBothWays)
{
    Item items[4];
    bv::GLObList<Item> list;
    EXPECT_TRUE(list.IsEmpty());
    // Popping from an empty list yields null instead of failing.
    EXPECT_EQ(list.PopTail(), nullptr);
    for (int i = 0; i < 4; ++i) {
        items[i].value = i;
        list.Append(&items[i]);
    }
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(values(list), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(values_backwards(list), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(list.First(), &items[0]);
    EXPECT_EQ(list.Last(), &items[3]);
    // PopTail hands back the item and takes its node out, so the walk on the next line ends at 2.
    EXPECT_EQ(list.PopTail(), &items[3]);
    EXPECT_EQ(values(list), (std::vector<int>{0, 1, 2}));
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Count(), 0);
}

TEST(GLObList, RemoveItemHeldTwiceRemovesOnlyTheFirstNode)
{
    Item a, b, c;
    a.value = 1;
    b.value = 2;
    c.value = 3;
    bv::GLObList<Item> list;
    for (Item* x : {&b, &a, &c, &a})
        list.Append(x);
    // The list reads 2, 1, 3, 1 before the call. Taking out the first hit leaves 2, 3, 1, with the
    // same item still at the tail.
    list.RemoveItem(&a);
    EXPECT_EQ(values(list), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(list.Last(), &a);
    EXPECT_EQ(list.Count(), 3);
    Item absent;
    // Removing an item that was not appended leaves the list as it was.
    list.RemoveItem(&absent);
    EXPECT_EQ(list.Count(), 3);
}

TEST(GLObList, CurrentItemMayBeRemovedWhileIterating)
{
    Item items[6];
    bv::GLObList<Item> list;
    for (int i = 0; i < 6; ++i) {
        items[i].value = i;
        list.Append(&items[i]);
    }
    // Next has already moved on when the item comes out.
    bv::GLObList<Item>::Position pos = list.Head();
    while (pos != nullptr) {
        // The position is saved before Next changes it, because RemoveNode needs the node of the
        // current item while pos already refers to the one after it.
        bv::GLObList<Item>::Position here = pos;
        Item* item = bv::GLObList<Item>::Next(pos);
        if (item->value % 2 == 0) {
            EXPECT_EQ(list.RemoveNode(here), item);
        }
    }
    // 0, 2 and 4 are gone: the head, one in the middle and one next to the tail.
    EXPECT_EQ(values(list), (std::vector<int>{1, 3, 5}));
    // The range-for follows the same rule.
    for (Item* item : list)
        if (item->value == 3)
            list.RemoveItem(item);
    EXPECT_EQ(values(list), (std::vector<int>{1, 5}));
    EXPECT_EQ(values_backwards(list), (std::vector<int>{5, 1}));
}

TEST(GLObList, SpliceMovesNodesAndAppendListCopiesThem)
{
    Item items[5];
    for (int i = 0; i < 5; ++i)
        items[i].value = i;
    bv::GLObList<Item> a;
    bv::GLObList<Item> b;
    a.Append(&items[0]);
    b.Append(&items[1]);
    b.Append(&items[2]);

    // AppendList leaves its source untouched: b still reads 1, 2 and is used again below.
    a.AppendList(b);
    EXPECT_EQ(values(a), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(values(b), (std::vector<int>{1, 2}));

    bv::GLObList<Item> c;
    c.Append(&items[3]);
    c.Append(&items[4]);
    // After SpliceTail the source is let go with Release. The items have to stay reachable through
    // a, which then reads 0 to 4 in both directions while c is empty.
    a.SpliceTail(c);
    c.Release();
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_EQ(a.Count(), 5);
    EXPECT_EQ(values(a), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(values_backwards(a), (std::vector<int>{4, 3, 2, 1, 0}));

    bv::GLObList<Item> empty;
    // Splicing into an empty list has no old tail to link to, so the head has to be set as well as
    // the tail.
    empty.SpliceTail(b);
    b.Release();
    EXPECT_EQ(values(empty), (std::vector<int>{1, 2}));
    EXPECT_EQ(empty.Last(), &items[2]);
}

TEST(MeshPatch, ClosedTetrahedronHasNoBoundary)
{
    bv::MeshPatch patch;
    // The triangles are wound to face outward, so two neighbours walk their common edge in
    // opposite directions: {0, 2, 1} goes from 1 to 0 and {0, 1, 3} from 0 to 1. One takes the
    // left side and the other the right, and twelve sides make six edges.
    fixtures::build_patch(patch, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
    EXPECT_EQ(patch.nodes.Count(), 4);
    EXPECT_EQ(patch.edges.Count(), 6);
    EXPECT_EQ(patch.faces.Count(), 4);
    expect_consistent(patch);
    int index = 0;
    for (const bv::MeshNode* n : patch.nodes) {
        // Node indices start at 1 and follow list order, unlike the triples, which count from 0.
        EXPECT_EQ(n->index, ++index);
        EXPECT_FALSE(n->flags[0]);
        EXPECT_EQ(n->faces.Count(), 3);
        EXPECT_EQ(n->edges.Count(), 3);
    }
    for (const bv::MeshEdge* e : patch.edges) {
        EXPECT_FALSE(e->flags[0]);
        EXPECT_NE(e->left, nullptr);
        EXPECT_NE(e->right, nullptr);
    }
    // The average of the four corners lies inside, so a normal points outward when its dot product
    // with a corner minus this point is positive.
    const Eigen::Vector3d centre(0.25, 0.25, 0.25);
    for (const bv::MeshFace* f : patch.faces) {
        EXPECT_EQ(f->type, -1);
        EXPECT_EQ(f->edge_count, 3);
        EXPECT_NEAR(f->normal.norm(), 1.0, 1e-12);
        EXPECT_GT(f->normal.dot(f->VertexPosition(0) - centre), 0.0);
    }
}

TEST(MeshPatch, SingleTriangleHasThreeBoundaryEdgesWithTheFaceOnTheLeft)
{
    bv::MeshPatch patch;
    // With no earlier face on these edges, each one runs the way this face walks it, which gives
    // true directions and leaves the right side empty.
    fixtures::build_patch(patch, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    ASSERT_EQ(patch.edges.Count(), 3);
    const bv::MeshFace* face = patch.faces.First();
    const std::vector<bv::MeshNode*> nodes = fixtures::node_list(patch);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(face->Vertex(i), nodes[size_t(i)]);
        EXPECT_TRUE(face->directions[i]);
    }
    for (const bv::MeshEdge* e : patch.edges) {
        EXPECT_TRUE(e->flags[0]);
        EXPECT_EQ(e->left, face);
        EXPECT_EQ(e->right, nullptr);
    }
    for (const bv::MeshNode* n : patch.nodes)
        EXPECT_TRUE(n->flags[0]);
    EXPECT_TRUE(face->normal.isApprox(Eigen::Vector3d(0, 0, 1)));
    expect_consistent(patch);
}

TEST(MeshPatch, DoubledTriangles)
{
    struct Case
    {
        const char* name;
        // {1, 2, 0} walks 0 to 1, 1 to 2 and 2 to 0 just as the first triangle does; {2, 1, 0}
        // walks the same three edges the other way.
        std::array<int, 3> second;
        bool boundary;
    };
    // The same turning direction takes over the left side of each edge; the opposite one
    // fills the right side, so the pair closes up.
    const Case cases[] = {
        {"same direction", {1, 2, 0}, true},
        {"reversed", {2, 1, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bv::MeshPatch patch;
        fixtures::build_patch(patch, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, c.second});
        // Still three edges: a second triangle on the same node pairs reuses the existing edges
        // whichever way it turns.
        ASSERT_EQ(patch.edges.Count(), 3);
        const bv::MeshFace* first = patch.faces.First();
        const bv::MeshFace* second = patch.faces.Last();
        for (const bv::MeshEdge* e : patch.edges) {
            EXPECT_EQ(e->flags[0], c.boundary);
            if (c.boundary) {
                EXPECT_EQ(e->left, second);
                EXPECT_EQ(e->right, nullptr);
            } else {
                EXPECT_EQ(e->left, first);
                EXPECT_EQ(e->right, second);
            }
        }
        for (const bv::MeshNode* n : patch.nodes) {
            EXPECT_EQ(n->flags[0], c.boundary);
            // Nodes list both faces even where the first has lost its place on the edges.
            EXPECT_EQ(n->faces.Count(), 2);
        }
        // The first face still lists the edges it lost.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(first->directions[i]);
    }
}

TEST(MeshPatch, FlipTwiceRestoresSidesDirectionsAndPlanes)
{
    // An open sphere cap: boundary edges must survive the relinking too.
    bv::MeshPatch patch;
    fixtures::build_patch(patch, fixtures::open_sphere(6, 8, 10));

    struct FaceState
    {
        std::vector<bv::MeshEdge*> edges;
        std::vector<bool> directions;
        Eigen::Vector3d normal;
        std::vector<bv::MeshNode*> vertices;
    };
    // Reads the patch as it stands at each call. Snapshots are compared by index, so Flip also has
    // to keep the order of the face list.
    const auto state = [&] {
        std::vector<FaceState> out;
        for (const bv::MeshFace* f : patch.faces) {
            FaceState s;
            for (int i = 0; i < f->edge_count; ++i) {
                s.edges.push_back(f->edges[i]);
                s.directions.push_back(f->directions[i]);
                s.vertices.push_back(f->Vertex(i));
            }
            s.normal = f->normal;
            out.push_back(s);
        }
        return out;
    };
    // Keyed by edge address, so the comparison does not depend on the order of the edge list.
    std::map<const bv::MeshEdge*, std::pair<bv::MeshFace*, bv::MeshFace*>> sides;
    for (const bv::MeshEdge* e : patch.edges)
        sides[e] = {e->left, e->right};
    const std::vector<FaceState> before = state();

    patch.Flip();
    const std::vector<FaceState> flipped = state();
    for (size_t f = 0; f < before.size(); ++f) {
        const size_t k = before[f].vertices.size();
        // Flipping reverses the walk but keeps the first vertex: a triangle 0, 1, 2 becomes 0, 2,
        // 1. The modulo maps i = 0 to itself instead of to k.
        for (size_t i = 0; i < k; ++i)
            EXPECT_EQ(flipped[f].vertices[i], before[f].vertices[(k - i) % k]);
        EXPECT_TRUE(flipped[f].normal.isApprox(-before[f].normal, 1e-12));
    }
    for (const bv::MeshEdge* e : patch.edges) {
        // Sides swap even when one is null, so a boundary edge that had its face on the left now
        // has it on the right and keeps its boundary flag.
        EXPECT_EQ(e->left, sides[e].second);
        EXPECT_EQ(e->right, sides[e].first);
    }
    expect_consistent(patch);

    patch.Flip();
    const std::vector<FaceState> after = state();
    for (size_t f = 0; f < before.size(); ++f) {
        EXPECT_EQ(after[f].edges, before[f].edges);
        EXPECT_EQ(after[f].directions, before[f].directions);
        // Compared exactly, with no tolerance: two flips must not leave rounding behind in the
        // normal.
        EXPECT_EQ(after[f].normal, before[f].normal);
    }
    for (const bv::MeshEdge* e : patch.edges) {
        EXPECT_EQ(e->left, sides[e].first);
        EXPECT_EQ(e->right, sides[e].second);
    }
    expect_consistent(patch);
}

TEST(MeshPatch, DegenerateFaceKeepsItsTinyUnscaledNormal)
{
    struct Case
    {
        const char* name;
        Eigen::Vector3f third;
        Eigen::Vector3d normal;
    };
    // Each corner's cross product is 1e-9 along z; the three add up unscaled.
    const Case cases[] = {
        {"collinear", {2.f, 0.f, 0.f}, {0, 0, 0}},
        {"almost collinear", {2.f, 1e-9f, 0.f}, {0, 0, 3 * double(1e-9f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bv::MeshPatch patch;
        fixtures::build_patch(patch, {{0, 0, 0}, {1, 0, 0}, c.third}, {{0, 1, 2}});
        const Eigen::Vector3d n = patch.faces.First()->normal;
        // A normal scaled to unit length would fail here, as would a NaN from dividing by zero in
        // the collinear case.
        EXPECT_LT(n.norm(), 1e-8);
        // The expected value uses double(1e-9f) because points are stored as floats; the nearest
        // float differs from 1e-9 by more than this tolerance allows.
        EXPECT_NEAR((n - c.normal).norm(), 0.0, 1e-20);
    }
}

TEST(MeshPatch, TriangleNormalScalesOnlyLongCrossProducts)
{
    Eigen::Vector3d n;
    // The cross product is (0, 0, 6), long enough to be scaled to length 1, and the result is
    // true.
    EXPECT_TRUE(bv::TriangleNormal({0, 0, 0}, {2, 0, 0}, {0, 3, 0}, n));
    EXPECT_EQ(n, Eigen::Vector3d(0, 0, 1));
    // Here the cross product is 1e-5 * 1e-4 = 1e-9. The call returns false but still writes that
    // unscaled vector to n, replacing the value from the call above.
    EXPECT_FALSE(bv::TriangleNormal({0, 0, 0}, {1e-5, 0, 0}, {0, 1e-4, 0}, n));
    EXPECT_NEAR(n.z(), 1e-9, 1e-22);
}

TEST(MeshPatch, NodeNormalAveragesItsFaces)
{
    bv::MeshPatch patch;
    fixtures::build_patch(patch, fixtures::cube());
    for (const bv::MeshNode* n : patch.nodes) {
        const Eigen::Vector3d normal = n->ComputeNormal();
        EXPECT_NEAR(normal.norm(), 1.0, 1e-12);
        // Outward at every corner of the unit cube.
        EXPECT_GT(normal.dot(n->Position() - Eigen::Vector3d::Constant(0.5)), 0.5);
    }
    bv::MeshNode lonely;
    // With no faces to average the result is a plain zero vector, not NaN.
    EXPECT_EQ(lonely.ComputeNormal(), Eigen::Vector3d::Zero());
}

TEST(MeshPatch, TriplesNamingMissingNodesAreSkipped)
{
    bv::MeshPatch patch;
    // Four points allow the indices 0 to 3, so 4 is one past the end and -1 lies before the start.
    // A triple with one bad index is dropped whole.
    fixtures::build_patch(patch, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}, {0, 1, 4}, {-1, 1, 2}});
    EXPECT_EQ(patch.nodes.Count(), 4);
    EXPECT_EQ(patch.faces.Count(), 1);
    EXPECT_EQ(patch.edges.Count(), 3);
    // An unused node stays without edges or faces.
    const bv::MeshNode* unused = patch.nodes.Last();
    EXPECT_TRUE(unused->edges.IsEmpty());
    EXPECT_TRUE(unused->faces.IsEmpty());
    EXPECT_FALSE(unused->flags[0]);
}

} // namespace
