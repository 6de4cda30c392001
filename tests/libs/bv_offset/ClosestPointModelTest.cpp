/*
 * Checks nearest-point queries over a set of triangles, first against feet worked out by hand and
 * then against an exhaustive search. Test triangles are gathered in a soup, loaded through
 * begin_model, add_triangle and end_model in that order, and only then queried. The same soup goes
 * to the exhaustive search, so both sides measure identical double coordinates. Later tests
 * compare two builds of one soup, and one model read by several threads, where answers must match
 * exactly and not just within a tolerance.
 */
#include "ClosestPointModel.h"
#include "OffsetFixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>
#include <thread>

namespace {

using bv::details::ClosestPoint;
using bv::details::ClosestPointModel;
using Vec = Eigen::Vector3d;

// The two vectors run in parallel: ids[i] names tris[i], so they must stay the same length.
struct Soup
{
    std::vector<std::array<Vec, 3>> tris;
    std::vector<int32_t> ids;
};

// Widens the fixture's coordinates to double once, here, so the model and the reference search
// start from the same numbers. Face 2, for instance, gets id 17, which would expose a model that
// returned a position in place of the id it was given.
Soup sphere_soup(size_t rings, size_t sectors)
{
    const bv::xMesh m = fixtures::sphere(1.f, rings, sectors);
    Soup soup;
    for (size_t f = 0; f < m.num_f(); ++f) {
        soup.tris.push_back({m.point(m.fv(f, 0)).cast<double>(), m.point(m.fv(f, 1)).cast<double>(),
                             m.point(m.fv(f, 2)).cast<double>()});
        // Ids need not be positions.
        soup.ids.push_back(int32_t(7 * f + 3));
    }
    return soup;
}

void build(ClosestPointModel& model, const Soup& soup)
{
    model.begin_model(8);
    for (size_t i = 0; i < soup.tris.size(); ++i)
        model.add_triangle(soup.tris[i][0], soup.tris[i][1], soup.tris[i][2], soup.ids[i]);
    model.end_model();
}

// Draws from a cube reaching `half` either side of the origin. The fixed seed makes a failing
// point index reproducible from run to run.
std::vector<Vec> random_points(size_t count, double half, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-half, half);
    std::vector<Vec> out;
    for (size_t i = 0; i < count; ++i)
        out.emplace_back(u(rng), u(rng), u(rng));
    return out;
}

// Runs body(i) for i in [0, n) on `threads` plain threads.
template <class Body>
void on_threads(size_t n, size_t threads, const Body& body)
{
    std::vector<std::thread> pool;
    // Threads take interleaved indices: with n = 10 and 4 threads, thread 1 runs 1, 5 and 9. No
    // index is shared, so a body that writes only its own slot needs no lock. The lambda copies t
    // because the loop goes on changing it while the threads run.
    for (size_t t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (size_t i = t; i < n; i += threads)
                body(i);
        });
    // Joining before returning also keeps `body`, held by reference, alive for as long as the
    // threads use it.
    for (auto& th : pool)
        th.join();
}

// Nearest distances by looking at every triangle; only those whose bounding sphere is
// already farther than the best distance found skip the exact measure.
std::vector<double> brute_distances(const Soup& soup, const std::vector<Vec>& points)
{
    struct Sphere
    {
        double x, y, z, r;
    };
    std::vector<Sphere> bounds;
    for (const auto& t : soup.tris) {
        const Vec c = (t[0] + t[1] + t[2]) / 3;
        // Centred on the corners' mean with the farthest corner as radius, the sphere holds the
        // whole triangle.
        bounds.push_back({c.x(), c.y(), c.z(), std::max({(t[0] - c).norm(), (t[1] - c).norm(), (t[2] - c).norm()})});
    }
    const auto far2 = [&](const Vec& p, size_t t) {
        const double dx = p.x() - bounds[t].x, dy = p.y() - bounds[t].y, dz = p.z() - bounds[t].z;
        return dx * dx + dy * dy + dz * dz;
    };
    std::vector<double> out(points.size());
    on_threads(points.size(), 8, [&](size_t i) {
        const Vec& p = points[i];
        // Starting from the triangle with the nearest centre gives a small best distance early, so
        // the pass below can skip more. This reads triangle 0 unconditionally, so the soup must
        // not be empty.
        size_t start = 0;
        for (size_t t = 1; t < bounds.size(); ++t)
            if (far2(p, t) < far2(p, start))
                start = t;
        double best = fixtures::triangle_distance(p, soup.tris[start][0], soup.tris[start][1], soup.tris[start][2]);
        for (size_t t = 0; t < soup.tris.size(); ++t) {
            // No point of a triangle is nearer than its centre's distance less r, so it can
            // improve on best only if that centre is closer than best + r. With best 0.5 and r
            // 0.1, a centre 0.7 away is skipped, since 0.49 is not below 0.36.
            const double reach = best + bounds[t].r;
            if (far2(p, t) < reach * reach)
                best = std::min(best, fixtures::triangle_distance(p, soup.tris[t][0], soup.tris[t][1], soup.tris[t][2]));
        }
        out[i] = best;
    });
    return out;
}

TEST(ClosestPointModel, FeatureCodesAroundOneTriangle)
{
    const Vec a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    ClosestPointModel model;
    model.begin_model(8);
    model.add_triangle(a, b, c, 41);
    model.end_model();

    struct Case
    {
        const char* name;
        Vec query;
        int feature;
        Vec foot;
    };
    // Code 0 is the face, 1 to 3 the sides ab, bc and ca, 4 to 6 the corners a, b and c. On a
    // boundary the narrower feature is expected: a foot on ab gives 1 and not 0, a query on b
    // gives 5 and not a side.
    const Case cases[] = {
        {"above the interior", {0.5, 0.5, 1}, 0, {0.5, 0.5, 0}},
        {"below the interior", {0.5, 0.25, -3}, 0, {0.5, 0.25, 0}},
        {"on the face", {0.3, 0.4, 0}, 0, {0.3, 0.4, 0}},
        {"beside side ab", {1, -1, 0.5}, 1, {1, 0, 0}},
        {"right above side ab", {1, 0, 1}, 1, {1, 0, 0}},
        {"beside side bc", {1.5, 1.5, 0}, 2, {1, 1, 0}},
        {"beside side ca", {-1, 1, -2}, 3, {0, 1, 0}},
        {"beyond corner a", {-1, -1, 1}, 4, {0, 0, 0}},
        {"beyond corner b", {3, -0.5, 0}, 5, {2, 0, 0}},
        {"beyond corner c", {-0.5, 3, 0.2}, 6, {0, 2, 0}},
        {"on corner b", {2, 0, 0}, 5, {2, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ClosestPoint hit;
        ASSERT_TRUE(model.query(k.query, hit));
        EXPECT_EQ(hit.id, 41);
        EXPECT_EQ(hit.feature, k.feature);
        EXPECT_NEAR((hit.point - k.foot).norm(), 0.0, 1e-12);
        EXPECT_NEAR(hit.distance, (k.query - k.foot).norm(), 1e-12);
    }
}

TEST(ClosestPointModel, FlatTrianglesAreMeasuredByTheirSides)
{
    ClosestPointModel model;
    model.begin_model(8);
    // The corners lie on one line at x = 0, 1 and 3, so there is no usable normal. The foot at x =
    // 2 lies on both bc and ca, which is why the test accepts a range of side codes.
    model.add_triangle({0, 0, 0}, {1, 0, 0}, {3, 0, 0}, 1);
    // All three corners coincide, so any corner code is a right answer.
    model.add_triangle({5, 5, 5}, {5, 5, 5}, {5, 5, 5}, 2);
    model.end_model();
    ClosestPoint hit;
    ASSERT_TRUE(model.query({2, 1, 0}, hit));
    EXPECT_EQ(hit.id, 1);
    EXPECT_NEAR(hit.distance, 1.0, 1e-12);
    EXPECT_NEAR((hit.point - Vec(2, 0, 0)).norm(), 0.0, 1e-12);
    EXPECT_TRUE(hit.feature >= 1 && hit.feature <= 3);
    ASSERT_TRUE(model.query({5, 5, 7}, hit));
    EXPECT_EQ(hit.id, 2);
    EXPECT_NEAR(hit.distance, 2.0, 1e-12);
    EXPECT_GE(hit.feature, 4);
}

// Covers both ways of having no triangles: a model never built, and one built with nothing added.
TEST(ClosestPointModel, EmptyModelAnswersNothing)
{
    ClosestPointModel model;
    ClosestPoint hit;
    EXPECT_FALSE(model.query({0, 0, 0}, hit));
    model.begin_model(8);
    model.end_model();
    EXPECT_FALSE(model.query({0, 0, 0}, hit));
}

TEST(ClosestPointModel, MatchesBruteForceOnASphere)
{
    const Soup soup = sphere_soup(50, 50);
    ASSERT_GT(soup.tris.size(), 4800u);
    ClosestPointModel model;
    build(model, soup);
    // Maps a returned id back to its triangle's position, as the ids are not positions.
    std::map<int32_t, size_t> by_id;
    for (size_t i = 0; i < soup.ids.size(); ++i)
        by_id[soup.ids[i]] = i;

    // Inside, near and well away from the unit sphere.
    const std::vector<Vec> points = random_points(10000, 2.5, 5);
    const std::vector<double> reference = brute_distances(soup, points);

    for (size_t i = 0; i < points.size(); ++i) {
        ClosestPoint hit;
        ASSERT_TRUE(model.query(points[i], hit));
        // The relative part scales with distance; the small absolute part keeps the bound above
        // zero for points almost on the surface.
        ASSERT_NEAR(hit.distance, reference[i], 1e-6 * reference[i] + 1e-12) << "point " << i;
        ASSERT_NEAR((points[i] - hit.point).norm(), hit.distance, 1e-12);
        // The point lies on the triangle named, on the feature named.
        ASSERT_EQ(by_id.count(hit.id), 1u);
        const auto& t = soup.tris[by_id[hit.id]];
        EXPECT_LT(fixtures::triangle_distance(hit.point, t[0], t[1], t[2]), 1e-12);
        if (hit.feature >= 4) {
            // A corner must come back exactly as it was added, so this compares without a
            // tolerance.
            EXPECT_EQ(hit.point, t[size_t(hit.feature - 4)]);
        } else if (hit.feature >= 1) {
            // Side s runs from corner s to the next, wrapping round: code 3 gives s = 2, the side
            // from corner 2 to corner 0.
            const int s = hit.feature - 1;
            EXPECT_LT(fixtures::segment_distance(hit.point, t[size_t(s)], t[size_t((s + 1) % 3)]), 1e-12);
        }
    }
}

TEST(ClosestPointModel, RandomSoupsOfEverySmallSizeMatchBruteForce)
{
    // Odd counts give uneven halves down to the leaves; each must land in its own nodes.
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int count : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 16, 17, 31, 33, 100, 257}) {
        SCOPED_TRACE(testing::Message() << count << " triangles");
        Soup soup;
        for (int i = 0; i < count; ++i) {
            const Vec base(u(rng), u(rng), u(rng));
            soup.tris.push_back({base, base + 0.3 * Vec(u(rng), u(rng), u(rng)), base + 0.3 * Vec(u(rng), u(rng), u(rng))});
            soup.ids.push_back(i);
        }
        ClosestPointModel model;
        build(model, soup);
        const std::vector<Vec> points = random_points(50, 1.5, unsigned(count));
        const std::vector<double> reference = brute_distances(soup, points);
        for (size_t i = 0; i < points.size(); ++i) {
            ClosestPoint hit;
            ASSERT_TRUE(model.query(points[i], hit));
            ASSERT_NEAR(hit.distance, reference[i], 1e-12);
        }
    }
}

TEST(ClosestPointModel, LargeModelBuiltInParallelMatchesBruteForce)
{
    // Large enough for its upper levels to be built by parallel tasks.
    const Soup soup = sphere_soup(150, 160);
    ASSERT_GT(soup.tris.size(), 40000u);
    ClosestPointModel model;
    build(model, soup);
    ClosestPointModel again;
    build(again, soup);
    // Near the surface, as the field's queries are; points deep inside a sphere are nearly
    // equally far from every triangle and would be slow to check.
    std::vector<Vec> points = random_points(400, 1.0, 29);
    // Moves the point to a radius between 0.85 and 1.15, taken from its old x: |x| = 0.5 lands on
    // radius 1.
    for (Vec& p : points)
        p = p.normalized() * (0.85 + 0.3 * std::fabs(p.x()));
    const std::vector<double> reference = brute_distances(soup, points);
    for (size_t i = 0; i < points.size(); ++i) {
        ClosestPoint hit;
        ClosestPoint twin;
        ASSERT_TRUE(model.query(points[i], hit));
        ASSERT_TRUE(again.query(points[i], twin));
        EXPECT_NEAR(hit.distance, reference[i], 1e-6 * reference[i] + 1e-12);
        // Every build gives the same tree, so the same answer.
        EXPECT_EQ(hit.id, twin.id);
        EXPECT_EQ(hit.point, twin.point);
    }
}

TEST(ClosestPointModel, EightThreadsGiveTheAnswersOfOne)
{
    const Soup soup = sphere_soup(40, 60);
    ClosestPointModel model;
    build(model, soup);
    const std::vector<Vec> points = random_points(4000, 1.6, 11);
    std::vector<ClosestPoint> single(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        ASSERT_TRUE(model.query(points[i], single[i]));

    // Every thread asks every point, so all eight read the tree at once.
    const size_t threads = 8;
    // Sized in full beforehand, so threads write only to their own vector and nothing is
    // reallocated while they run.
    std::vector<std::vector<ClosestPoint>> answers(threads, std::vector<ClosestPoint>(points.size()));
    std::vector<std::thread> pool;
    for (size_t t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (size_t k = 0; k < points.size(); ++k) {
                // Staggered starts put the threads in different parts of the list at the same
                // moment: thread 1 begins at 1237, thread 4 at 4948 % 4000 = 948. Wrapping round
                // still covers each point once.
                const size_t i = (k + t * 1237) % points.size();
                model.query(points[i], answers[t][i]);
            }
        });
    for (auto& th : pool)
        th.join();
    for (size_t t = 0; t < threads; ++t) {
        for (size_t i = 0; i < points.size(); ++i) {
            // Exact equality is meant: the same query on the same tree should not depend on which
            // thread asks.
            ASSERT_EQ(answers[t][i].distance, single[i].distance);
            ASSERT_EQ(answers[t][i].point, single[i].point);
            ASSERT_EQ(answers[t][i].id, single[i].id);
            ASSERT_EQ(answers[t][i].feature, single[i].feature);
        }
    }
}

} // namespace
