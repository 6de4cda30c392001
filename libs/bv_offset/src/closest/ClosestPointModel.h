#pragma once

// Closest point on a set of triangles, for the offset engine's distance field.
//
// The model is filled and built on one thread; afterwards any number of threads may query
// it at once (queries only read). A bounding-volume hierarchy over the triangles prunes the
// search by box distance, nearer child first.

#include <Eigen/Core>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bv::details {

// Nearest feature of a triangle (a, b, c) as given to add_triangle.
enum ClosestFeature : int
{
    FEATURE_INTERIOR = 0,
    FEATURE_SIDE_AB = 1,
    FEATURE_SIDE_BC = 2,
    FEATURE_SIDE_CA = 3,
    FEATURE_CORNER_A = 4,
    FEATURE_CORNER_B = 5,
    FEATURE_CORNER_C = 6,
};

struct ClosestPoint
{
    double distance = 0.0;
    Eigen::Vector3d point = Eigen::Vector3d::Zero();
    int32_t id = -1;
    int feature = FEATURE_INTERIOR;
};

// Closest point of p on the triangle (a, b, c) and its feature; squared distance returned.
// A triangle without area is measured by its three sides.
double closest_on_triangle(const Eigen::Vector3d& p, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                           const Eigen::Vector3d& c, Eigen::Vector3d& foot, int& feature);

class ClosestPointModel
{
public:
    ClosestPointModel() = default;
    ClosestPointModel(const ClosestPointModel&) = delete;
    ClosestPointModel& operator=(const ClosestPointModel&) = delete;

    // Drops any earlier content and reserves room for the triangles to come.
    void begin_model(size_t reserve);
    void add_triangle(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c, int32_t id);
    // Builds the hierarchy; must return before the first query.
    void end_model();

    size_t size() const { return tris.size(); }

    // Nearest point of the model to p. Among equally near triangles the first one the
    // search meets wins; the search order depends only on the model and p, so every
    // thread gets the same answer. False for an empty or unbuilt model.
    bool query(const Eigen::Vector3d& p, ClosestPoint& out) const;

private:
    struct Triangle
    {
        Eigen::Vector3d a, b, c;
        int32_t id;
    };

    // Children of an inner node sit at first and first + 1; a leaf holds triangles
    // [first, first + count). Float boxes rounded outward keep nodes small.
    struct Node
    {
        float lo[3];
        float hi[3];
        uint32_t first;
        uint32_t count;
    };

    // A triangle's centre and number while the tree is built.
    struct Item
    {
        float centre[3];
        uint32_t tri;
    };

    static constexpr uint32_t LEAF_SIZE = 4;
    // Nodes of the tree over `count` triangles halved down to leaves of LEAF_SIZE.
    static uint32_t tree_nodes(uint32_t count);
    // Builds `node` over items [begin, end); its descendants take the node range from `region`.
    void build_node(uint32_t node, uint32_t region, Item* items, uint32_t begin, uint32_t end);
    static double box_distance2(const Node& node, const Eigen::Vector3d& p);

    std::vector<Triangle> tris;
    std::vector<Node> nodes;
    bool built = false;
};

} // namespace bv::details
