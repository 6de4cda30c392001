#include "SupportDoubles.h"

#include "foundation/TaskRunners.h"
#include "supports/SprtFaceGrid.h"
#include "tests/foundation/ThreadCount.h"

#include <algorithm>
#include <cstring>
#include <random>

using namespace supports_test;
using bvk::Point;
using bvk::SprtFace;
using bvk::SprtFaceGrid;

namespace {

bool sameBits(const Point<3, float>& a, const Point<3, float>& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// A height field of n x n cells with shared corners over [0, n * step], split into two
// triangles per cell, at base height z, wound up or down.
void addTerrain(std::vector<SprtFace>& faces, std::mt19937& rng, int n, float step, float z, bool up)
{
    std::uniform_real_distribution<float> bump(0.0f, 0.4f);
    std::vector<float> h(size_t((n + 1) * (n + 1)));
    for (float& v : h)
        v = z + bump(rng);
    auto at = [&](int i, int j) {
        return Point<3, float>(float(i) * step, float(j) * step, h[size_t(j * (n + 1) + i)]);
    };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const Point<3, float> p00 = at(i, j), p10 = at(i + 1, j), p01 = at(i, j + 1), p11 = at(i + 1, j + 1);
            if (up) {
                faces.emplace_back(p00, p10, p11);
                faces.emplace_back(p00, p11, p01);
            } else {
                faces.emplace_back(p00, p11, p10);
                faces.emplace_back(p00, p01, p11);
            }
        }
}

class FaceGrid : public SupportTest
{
};

struct Scene {
    unsigned seed;
    int cells;
    bool shuffled;   // ids in random order, and only most of them
    bool bigFaces;   // a few faces over the whole field (coarsens the grid)
};

TEST_F(FaceGrid, GridCastDownMatchesTheLinearWalk)
{
    // The last scene's list is several blocks of the parallel cell fill long; it is built on 8
    // threads, the others on the suite's count.
    const Scene scenes[] = {{1, 24, false, false}, {7, 40, true, false}, {11, 16, false, true}, {23, 1, true, true},
                            {29, 70, true, false}};
    for (const Scene& sc : scenes) {
        const ThreadCount threads(sc.cells >= 70 ? uint8_t(8) : uint8_t(bvk::SynchMP::instance()->threadCount));
        std::mt19937 rng(sc.seed);
        const float step = 0.5f;
        std::vector<SprtFace> faces;
        addTerrain(faces, rng, sc.cells, step, 1.0f, true);
        addTerrain(faces, rng, sc.cells, step, 3.0f, true);
        addTerrain(faces, rng, sc.cells, step, 2.0f, false);
        // Coinciding faces at one depth: the later in the list wins, here and in the walk.
        addTerrain(faces, rng, sc.cells / 2 + 1, step, 5.0f, true);
        addSquare(faces, 1.0f, 1.0f, 2.0f, 5.2f, true);
        addSquare(faces, 1.0f, 1.0f, 2.0f, 5.2004f, true);
        if (sc.bigFaces)
            for (int k = 0; k < 40; ++k)
                addSquare(faces, 5.0f, 5.0f, 60.0f, 0.5f + 0.01f * float(k), true);
        std::vector<int> ids = allIds(faces);
        if (sc.shuffled) {
            std::shuffle(ids.begin(), ids.end(), rng);
            ids.resize(ids.size() * 9 / 10);
        }
        const SprtFaceGrid grid(faces.data(), ids);

        // Random points, the shared corners and the shared edges' midpoints, and points beyond.
        std::vector<Point<3, float>> samples;
        std::uniform_real_distribution<float> xy(-1.0f, float(sc.cells) * step + 1.0f);
        std::uniform_real_distribution<float> height(0.0f, 7.0f);
        // The large scene takes a few of its corners and edges: all would make the walk too slow.
        const bool large = sc.cells >= 70;
        for (int k = 0; k < (large ? 300 : 600); ++k)
            samples.push_back({xy(rng), xy(rng), height(rng)});
        for (int j = 0; j <= sc.cells; j += large ? 10 : 1)
            for (int i = 0; i <= sc.cells; i += large ? 3 : 1) {
                const float x = float(i) * step, y = float(j) * step, z = height(rng);
                samples.push_back({x, y, z});
                samples.push_back({x + 0.5f * step, y, z});
                samples.push_back({x, y + 0.5f * step, z});
                samples.push_back({x + 0.5f * step, y + 0.5f * step, z}); // on the diagonal
            }
        samples.push_back({1.0f, 1.0f, 6.0f});
        samples.push_back({1.0f, 1.0f, 5.2008f});
        int onSurface = 0;
        for (const Point<3, float>& p : samples) {
            const Point<3, float> linear = gf_castDown(p, faces.data(), ids);
            const Point<3, float> indexed = gf_castDown(p, grid);
            EXPECT_TRUE(sameBits(linear, indexed)) << "seed " << sc.seed << " at " << p.x << " " << p.y << " "
                                                   << p.z << ": " << linear.z << " vs " << indexed.z;
            onSurface += linear.z > 0.0f ? 1 : 0;
        }
        EXPECT_GT(onSurface, int(samples.size()) / 4) << "the samples must mostly meet surfaces";
        for (size_t k = 0; k < (large ? 40u : 200u); ++k) {
            const Point<3, float>& top = samples[k];
            const Point<3, float> linear = gf_findBase(top, faces.data(), ids, 0.25f);
            EXPECT_TRUE(sameBits(linear, gf_findBase(top, grid, 0.25f))) << "seed " << sc.seed;
        }
    }
}

// Cells of a list several blocks of the parallel fill long, built on 8 threads: every face whose
// widened box holds a point (or meets a rectangle) is answered once, in list order.
TEST_F(FaceGrid, BoxCellsOfALongListAnswerInListOrder)
{
    const ThreadCount threads(8);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> at(0.0f, 50.0f), size(0.05f, 1.5f), height(0.0f, 9.0f);
    std::vector<SprtFace> faces;
    for (int k = 0; k < 40000; ++k) {
        const float x = at(rng), y = at(rng), z = height(rng);
        faces.emplace_back(Point<3, float>(x, y, z), Point<3, float>(x + size(rng), y, z),
                           Point<3, float>(x, y + size(rng), z));
    }
    std::vector<int> ids = allIds(faces);
    std::shuffle(ids.begin(), ids.end(), rng);
    ids.resize(ids.size() - 1000);
    const float grow = 0.2f;
    const bvk::Primitive<2, 2, float> window{5.0f, 5.0f, 45.0f, 45.0f};
    const bvk::FaceBoxCells cells(faces.data(), ids, window, 0.3f, grow);
    const auto meets = [&](int id, const bvk::Primitive<2, 2, float>& r) {
        const auto b = faces[size_t(id)].box();
        return b.x1 + grow >= r.x0 && b.x0 - grow <= r.x1 && b.y1 + grow >= r.y0 && b.y0 - grow <= r.y1;
    };
    // Positions in the list of what an answer holds: strictly rising, and every face that must be
    // there among them.
    std::vector<int> position(faces.size(), -1);
    for (size_t k = 0; k < ids.size(); ++k)
        position[size_t(ids[k])] = int(k);
    const auto check = [&](const std::vector<int>& got, const bvk::Primitive<2, 2, float>& r) {
        for (size_t k = 1; k < got.size(); ++k)
            ASSERT_LT(position[size_t(got[k - 1])], position[size_t(got[k])]) << "answer " << k;
        for (int id : ids)
            if (meets(id, r))
                ASSERT_TRUE(std::binary_search(got.begin(), got.end(), id, [&](int a, int b) {
                    return position[size_t(a)] < position[size_t(b)];
                })) << "face " << id << " missing";
    };
    std::uniform_real_distribution<float> inside(5.0f, 45.0f), span(0.0f, 4.0f);
    std::vector<int> got;
    for (int k = 0; k < 60; ++k) {
        const float x = inside(rng), y = inside(rng);
        cells.atPoint(got, x, y);
        check(got, {x, y, x, y});
        const bvk::Primitive<2, 2, float> r{x, y, std::min(45.0f, x + span(rng)), std::min(45.0f, y + span(rng))};
        cells.inRect(got, r);
        check(got, r);
    }
}

// A long strip of small squares, each at its own height, spreads over the grid's most cells (4096
// columns or rows): a ray down at any square's centre meets that square, through the grid as in
// the walk, and the box cells there hold it.
TEST_F(FaceGrid, StripOverTheMostCellsFindsEverySquare)
{
    const bool alongX[] = {true, false};
    for (const bool x : alongX) {
        std::vector<SprtFace> faces;
        const int squares = 5000;
        for (int k = 0; k < squares; ++k) {
            const float at = 0.1f * float(k);
            addSquare(faces, x ? at : 0.0f, x ? 0.0f : at, 0.04f, 1.0f + 0.001f * float(k), true);
        }
        const std::vector<int> ids = allIds(faces);
        const SprtFaceGrid grid(faces.data(), ids);
        const bvk::Primitive<2, 2, float> window{-1.0f, -1.0f, x ? 501.0f : 1.0f, x ? 1.0f : 501.0f};
        const bvk::FaceBoxCells cells(faces.data(), ids, window, 0.01f, 0.0f);
        std::vector<int> got;
        for (int k = 0; k < squares; k += 7) {
            const float at = 0.1f * float(k);
            const Point<3, float> p(x ? at + 0.01f : 0.01f, x ? 0.01f : at + 0.01f, 9.0f);
            const Point<3, float> indexed = gf_castDown(p, grid);
            ASSERT_TRUE(sameBits(gf_castDown(p, faces.data(), ids), indexed)) << x << " square " << k;
            ASSERT_EQ(indexed.z, 1.0f + 0.001f * float(k)) << x << " square " << k;
            cells.atPoint(got, p.x, p.y);
            ASSERT_TRUE(std::find(got.begin(), got.end(), 2 * k) != got.end()) << x << " square " << k;
        }
    }
}

TEST_F(FaceGrid, GridOfNoUpFacesLeavesEveryRayToThePlatform)
{
    std::vector<SprtFace> faces;
    addSquare(faces, 0, 0, 1, 2.0f, false);
    const std::vector<int> cases[] = {{}, allIds(faces)};
    for (const std::vector<int>& ids : cases) {
        const SprtFaceGrid grid(faces.data(), ids);
        const Point<3, float> h = gf_castDown({0.2f, 0.3f, 4.0f}, grid);
        EXPECT_EQ(h.z, 0.0f);
        EXPECT_EQ(h.x, 0.2f);
        EXPECT_EQ(h.y, 0.3f);
    }
}

} // namespace
