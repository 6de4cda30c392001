// Ordering the faces around an edge, shared by every face-face build of the mesh libraries.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <cmath>

namespace bv::details {

// The fan around the edge s -> q of a reference face whose third corner is o. A face on that edge
// with third corner r lies at angle(r) in [0, 2 pi): measured from the reference face's own
// half-plane towards its normal, so the reference face is at 0 and a face folded flat onto it
// just below 2 pi.
template <class Scalar>
class FanFrame
{
public:
    using Vec = Eigen::Matrix<Scalar, 3, 1>;

    FanFrame(const Vec& s, const Vec& q, const Vec& o) : m_origin(s)
    {
        const Vec edge = unit(q - s);
        m_normal = unit(edge.cross(o - s));
        m_side = unit(m_normal.cross(edge));
    }

    Scalar angle(const Vec& r) const
    {
        const Vec u = r - m_origin;
        Scalar theta = std::atan2(u.dot(m_normal), u.dot(m_side));
        if (theta < Scalar(0))
            theta += Scalar(6.283185307179586);
        return theta;
    }

private:
    // A degenerate reference face leaves a zero axis, and every face then at angle 0.
    static Vec unit(const Vec& v)
    {
        const Scalar sq = v.squaredNorm();
        return sq > Scalar(0) ? Vec(v / std::sqrt(sq)) : v;
    }

    Vec m_origin;
    Vec m_normal;
    Vec m_side;
};

} // namespace bv::details
