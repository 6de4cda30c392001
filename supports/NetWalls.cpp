/*
 * Turns pairs of pivots, and single blades, into flat triangles. gf_appendNetWall takes a
 * NetWallFrame for two tops, lays a base strip or foot connectors, stacks levels that alternate
 * between gf_appendRibDown and gf_appendRibUp, and hands the rest to gf_appendWallTop, which ends
 * in gf_appendTeeth. The rib sizes live in one shared object that each frame copies, so
 * gf_computeRibSizes has to run before walls are built and not during it. gf_appendBlade works
 * from its arguments alone.
 */
#include "supports/NetWalls.h"

#include "geometry/Math3D.h"
#include "params/NettyParam.h"
#include "supports/NetsSprt3D.h"

#include <algorithm>
#include <cmath>
#include <limits>

using bvk::NetRibSizes;
using bvk::NetWallFrame;
using bvk::Point;
using bvk::TriangleSoup;

namespace {

using P3 = Point<3, float>;

// A million teeth on one wall is far beyond any comb that can be printed.
constexpr float kMaxTeeth = 1.0e6f;

void addTriangle(TriangleSoup& soup, const P3& a, const P3& b, const P3& c)
{
    bvk::Primitive<3, 3, float> t;
    t.v[0] = a;
    t.v[1] = b;
    t.v[2] = c;
    soup.push_back(t);
}

// A zero angle makes the derived sizes infinite; the wall builder then builds no ladder.
float divided(float num, float den)
{
    // Gives plus infinity whatever the sign of num, and also for 0 / 0, where a plain division
    // would give NaN.
    return den != 0.0f ? num / den : std::numeric_limits<float>::infinity();
}

P3 plus(const P3& a, const P3& b, float s)
{
    return {a.x + s * b.x, a.y + s * b.y, a.z + s * b.z};
}

// v scaled to the length; a vector shorter than 1e-6 gives zero.
P3 scaledTo(const P3& v, float length)
{
    const float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (n < 1e-6f)
        return {};
    return {v.x * length / n, v.y * length / n, v.z * length / n};
}

// The level spans the whole wall: the posts meet.
bool postsMeet(const NetWallFrame& f)
{
    // With postHalf 0.5 and length 1.0 nothing is left between the posts, so the level becomes one
    // full quad.
    return f.length - 2.0f * f.sizes.postHalf < 0.005f;
}

// The outer corners of a level from z to zt: at p and at q, bottom and top.
struct LevelCorners {
    P3 pz, pw, qz, qw;

    LevelCorners(const NetWallFrame& f, float z, float zt)
        : pz(f.at(f.p, z)), pw(f.at(f.p, zt)), qz(f.at(f.q, z)), qw(f.at(f.q, zt))
    {
    }
    void appendFull(TriangleSoup& soup) const
    {
        addTriangle(soup, pw, pz, qw);
        addTriangle(soup, pz, qz, qw);
    }
};

// How far the rib's foot lies beyond the inner edge of a post along the wall.
float footClearance(const NetWallFrame& f)
{
    // Length 4, rib half width 0.5 and post half 0.25 leave 1.25; a negative value means that foot
    // and post overlap.
    return f.length * 0.5f - f.sizes.ribHalfWidth - f.sizes.postHalf;
}

} // namespace

NetRibSizes& gf_netRibSizes()
{
    // Until gf_computeRibSizes fills it the sizes are zero, and hasLadder then answers false.
    static NetRibSizes sizes;
    return sizes;
}

void gf_computeRibSizes(NetRibSizes& out, const bvk::NettyParam& set)
{
    // The set holds degrees. The formulas below measure the angle from the vertical: a band of
    // width w cuts a level over w / cos a and a post over w / sin a.
    const float a = set.grid.angle * 0.01745329252f;
    const float w = set.grid.width;
    const float s = set.grid.size;
    out.ribHalfWidth = divided(w, std::cos(a)) * 0.5f;
    out.ribThickness = divided(w, std::sin(a));
    out.postHalf = s * 0.5f;
    // Half the clear bay climbs at the angle, plus half a rib thickness. At 45 degrees with space
    // 5, size 1 and width 0.5 this is (4 + 0.707) / 2 = 2.354.
    out.levelPitch = (divided(set.space - s, std::tan(a)) + divided(w, std::sin(a))) * 0.5f;
}

NetWallFrame NetWallFrame::between(const Point<3, float>& a, const Point<3, float>& b)
{
    NetWallFrame f;
    f.p = {a.x, a.y};
    f.q = {b.x, b.y};
    const float dx = b.x - a.x, dy = b.y - a.y;
    f.length = std::sqrt(dx * dx + dy * dy);
    // Two tops at the same x and y have no direction; gf_appendNetWall catches that length before
    // it uses d.
    if (f.length > 0.0f)
        f.d = {dx / f.length, dy / f.length};
    f.m = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
    // A copy, so that gf_appendNetWall can give a level its own pitch without touching the shared
    // sizes.
    f.sizes = gf_netRibSizes();
    return f;
}

Point<3, float> NetWallFrame::at(const Point<2, float>& xy, float t, float z) const
{
    return {xy.x + d.x * t, xy.y + d.y * t, z};
}

// Zero, negative, infinite and NaN pitches are all refused, so the wall builder may divide by the
// pitch.
bool NetWallFrame::hasLadder() const
{
    // A level thinner than a micrometre cannot be printed, and would make the ladder endless.
    return std::isfinite(sizes.levelPitch) && sizes.levelPitch >= 0.001f;
}

// The corners go round the outline in order and the split runs from p1 to p3; corners given
// crosswise would fold the quad.
void gf_appendQuad(TriangleSoup& soup, const P3& p0, const P3& p1, const P3& p2, const P3& p3)
{
    addTriangle(soup, p0, p1, p3);
    addTriangle(soup, p1, p2, p3);
}

// The arms leave the inner post edges between zt - B and zt and meet on the rung z between F0 and
// F1. The windows under the arms stay open, and so does the one above them unless the level is the
// last.
void gf_appendRibDown(TriangleSoup& soup, const NetWallFrame& f, float z, bool last)
{
    const float h = f.sizes.postHalf, B = f.sizes.ribThickness, K = f.sizes.ribHalfWidth;
    const float zt = z + f.sizes.levelPitch;
    const LevelCorners c(f, z, zt);
    if (postsMeet(f)) {
        c.appendFull(soup);
        return;
    }
    const P3 &pz = c.pz, &pw = c.pw, &qz = c.qz, &qw = c.qw;
    const P3 C0 = f.at(f.p, h, zt), C1 = f.at(f.q, -h, zt);
    const P3 G = f.at(f.m, z + B * 0.5f);
    // The foot would touch the posts, so the windows under the arms vanish and the arms meet in
    // the single point G. A last level also loses the window above, which leaves a full quad.
    if (footClearance(f) < 0.005f) {
        if (last) {
            c.appendFull(soup);
            return;
        }
        addTriangle(soup, pz, qz, G);
        addTriangle(soup, pw, pz, C0);
        addTriangle(soup, pz, G, C0);
        addTriangle(soup, qz, qw, G);
        addTriangle(soup, qw, C1, G);
        return;
    }
    const P3 E0 = f.at(f.p, h, zt - B), E1 = f.at(f.q, -h, zt - B);
    const P3 F0 = f.at(f.m, -K, z), F1 = f.at(f.m, K, z);
    addTriangle(soup, pw, pz, E0);
    addTriangle(soup, pz, f.at(f.p, h, z), E0);
    addTriangle(soup, E1, f.at(f.q, -h, z), qw);
    addTriangle(soup, f.at(f.q, -h, z), qz, qw);
    // C0, G and C1 bound the open window. C0 and C1 are also where the arms of the next, inverted
    // level start, so the levels share these points.
    if (!last) {
        addTriangle(soup, pw, E0, C0);
        addTriangle(soup, E1, qw, C1);
        addTriangle(soup, E0, F0, C0);
        addTriangle(soup, F0, G, C0);
        addTriangle(soup, F1, E1, G);
        addTriangle(soup, E1, C1, G);
        addTriangle(soup, F0, F1, G);
        return;
    }
    // The space between the arms is filled up to zt, giving the filler above an unbroken edge from
    // pw to qw.
    addTriangle(soup, pw, E0, qw);
    addTriangle(soup, E0, E1, qw);
    addTriangle(soup, E0, F0, E1);
    addTriangle(soup, F0, F1, E1);
}

// The mirror image of gf_appendRibDown: the arms leave the posts between z and z + B and meet
// under the rung zt, where the V of the next level puts its foot.
void gf_appendRibUp(TriangleSoup& soup, const NetWallFrame& f, float z, bool last)
{
    const float h = f.sizes.postHalf, B = f.sizes.ribThickness, K = f.sizes.ribHalfWidth;
    const float zt = z + f.sizes.levelPitch;
    const LevelCorners c(f, z, zt);
    if (postsMeet(f)) {
        c.appendFull(soup);
        return;
    }
    const P3 &pz = c.pz, &pw = c.pw, &qz = c.qz, &qw = c.qw;
    const P3 D0 = f.at(f.p, h, z), D1 = f.at(f.q, -h, z);
    const P3 G = f.at(f.m, zt - B * 0.5f);
    // Both cases fill the corners above the arms and keep the window D0, G, D1 below them. The top
    // edge is then closed, so a narrow last level needs no full quad here.
    if (last || footClearance(f) < 0.005f) {
        addTriangle(soup, pw, G, qw);
        addTriangle(soup, pw, pz, G);
        addTriangle(soup, pz, D0, G);
        addTriangle(soup, G, D1, qw);
        addTriangle(soup, D1, qz, qw);
        return;
    }
    const P3 E0 = f.at(f.p, h, z + B), E1 = f.at(f.q, -h, z + B);
    const P3 C0 = f.at(f.p, h, zt), C1 = f.at(f.q, -h, zt);
    const P3 F0 = f.at(f.m, -K, zt), F1 = f.at(f.m, K, zt);
    addTriangle(soup, pw, pz, C0);
    addTriangle(soup, pz, E0, C0);
    addTriangle(soup, pz, D0, E0);
    addTriangle(soup, D0, G, E0);
    addTriangle(soup, G, F0, E0);
    addTriangle(soup, G, F1, F0);
    addTriangle(soup, G, D1, F1);
    addTriangle(soup, D1, E1, F1);
    addTriangle(soup, D1, qz, E1);
    addTriangle(soup, qz, qw, E1);
    addTriangle(soup, qw, C1, E1);
}

void gf_appendTeeth(TriangleSoup& soup, const P3& T1, const P3& T2, const P3& C1, const P3& C2,
                    const bvk::NettyParam& set)
{
    const float dx = T2.x - T1.x, dy = T2.y - T1.y;
    const float size = set.rebar.size;
    int n = 1;
    if (size > 0.0f) {
        // The 0.005 keeps a tooth that rounding would lose: a distance of 3.999 with size 1 still
        // gives 4. NaN, less than one division or too many teeth leave n at 1, which means two
        // half teeth.
        const float divisions = (std::sqrt(dx * dx + dy * dy) + 0.005f) / size;
        if (divisions >= 1.0f && divisions < kMaxTeeth)
            n = int(divisions);
    }
    // One division in space, so the teeth follow the slope between the two tops.
    const P3 step = {(T2.x - T1.x) / float(n), (T2.y - T1.y) / float(n), (T2.z - T1.z) / float(n)};
    const float c = set.rebar.cone;
    // From here on positions count in divisions: tooth i is centred on i and its tip is c wide. At
    // c of 0.49 or more neighbouring feet meet halfway between the teeth.
    const bool pointed = c >= 0.49f;
    auto upper = [&](float f) { return plus(T1, step, f); };
    auto lower = [&](float f) { return plus(C1, step, f); };
    // Otherwise the feet stand at one and two thirds of the gap between two tips. With c = 0.4 the
    // gap runs from 0.2 to 0.8, tooth 0 ends at 0.4 and tooth 1 starts at 0.6.
    auto lowLeft = [&](int i) { return pointed ? float(i) - 0.5f : float(i - 1) + c * 0.5f + 2.0f * (1.0f - c) / 3.0f; };
    auto lowRight = [&](int i) { return pointed ? float(i) + 0.5f : float(i) + c * 0.5f + (1.0f - c) / 3.0f; };
    for (int i = 0; i <= n; ++i) {
        P3 a, b, e, g;
        // The end teeth use the given corners themselves, not computed ones, so the comb closes
        // exactly on the wall's edges.
        if (i == 0) {
            a = C1;
            b = T1;
            e = upper(c * 0.5f);
            g = lower(lowRight(0));
        } else if (i == n) {
            a = lower(lowLeft(n));
            b = upper(float(n) - c * 0.5f);
            e = T2;
            g = C2;
        } else {
            a = lower(lowLeft(i));
            b = upper(float(i) - c * 0.5f);
            e = upper(float(i) + c * 0.5f);
            g = lower(lowRight(i));
        }
        addTriangle(soup, g, e, a);
        addTriangle(soup, e, b, a);
    }
}

void gf_appendWallTop(TriangleSoup& soup, const NetWallFrame& f, float z, const P3& T1, const P3& T2,
                      const bvk::NettyParam& set)
{
    float c1 = T1.z - set.rebar.height;
    float c2 = T2.z - set.rebar.height;
    // A tooth foot below 0.05, negative ones included, is set on height 0.
    if (c1 < 0.05f)
        c1 = 0.0f;
    if (c2 < 0.05f)
        c2 = 0.0f;
    const P3 C1 = {T1.x, T1.y, c1}, C2 = {T2.x, T2.y, c2};
    const P3 R1 = f.at(f.p, z), R2 = f.at(f.q, z);
    // The filler is a quad when both tooth feet lie above z, a triangle when one does, and absent
    // otherwise. With z = 10, c1 = 12 and c2 = 9 only the side at p rises.
    if (c1 > z && c2 > z) {
        addTriangle(soup, R1, R2, C1);
        addTriangle(soup, R2, C2, C1);
    } else if (c1 > z) {
        addTriangle(soup, R1, R2, C1);
    } else if (c2 > z) {
        addTriangle(soup, R1, R2, C2);
    }
    gf_appendTeeth(soup, T1, T2, C1, C2, set);
}

bool gf_appendNetWall(TriangleSoup& soup, const bvk::SprtNetsPivot* P, const bvk::SprtNetsPivot* Q,
                      const bvk::NettyParam& set)
{
    const NetWallFrame f = NetWallFrame::between(P->top, Q->top);
    const P3 Pb = P->endPoint(2), Qb = Q->endPoint(2);
    const P3 T1 = P->endPoint(0), T2 = Q->endPoint(0);
    const float size = set.rebar.size;
    // The span is shorter than one tooth division, so a plain quad replaces the lattice. The
    // negated comparison also catches a NaN length.
    if (size * size > f.length * f.length || !(f.length > 0.0f)) {
        gf_appendQuad(soup, Pb, Qb, T2, T1);
        return true;
    }

    // Every level lies on one ladder of rungs base + k pitch, so walls of one row meet at
    // equal heights; a rung is computed from its index, never by stepping.
    const bool ladder = f.hasLadder();
    const float w = f.sizes.levelPitch;
    const float h = f.sizes.postHalf, K = f.sizes.ribHalfWidth;
    const float gridBase = set.grid.base;
    float ladderBase = 0.0f;
    // Without a ladder every index gives ladderBase, and the filler then covers the whole height
    // from there.
    auto rung = [&](int k) { return ladder ? ladderBase + float(k) * w : ladderBase; };
    int o = 0;
    const float zP = P->base.z, zQ = Q->base.z;
    // Testing P is enough: makeColumnSoup passes pairs that both stand on the plate or both on the
    // part.
    if (zP <= 0.05f) {
        // A solid strip from the plate up to gridBase; the first level starts on top of it.
        if (gridBase > 0.05f) {
            gf_appendQuad(soup, f.at(f.p, 0.0f), f.at(f.q, 0.0f), f.at(f.q, gridBase), f.at(f.p, gridBase));
            ladderBase = gridBase;
        }
    } else {
        if (gridBase > std::min(zP, zQ))
            return false;
        ladderBase = gridBase;
        const float v = std::max(zP, zQ);
        int A = 0;
        if (ladder) {
            // The last rung not more than 0.05 above the higher foot. With base 1, pitch 2 and v =
            // 6.5 the quotient is 2.775, so A = 2 at height 5 and the wall starts on rung 3 at
            // height 7. With v = 6.97 A is 3 and rung 3 itself serves.
            const float first = (v - gridBase + 0.05f) / w;
            // Keeps the conversion to int within range.
            if (first < 2.0e9f)
                A = int(first);
        }
        const float t = rung(A);
        o = A;
        const bool offLadder = std::fabs(t - v) >= 0.005f;
        const bool above = offLadder && v > t;
        const float b = above ? rung(A + 1) : t;
        // A post from every foot that lies below the wall's first rung: the wall never hangs
        // over the lower of two feet.
        const P3 s = scaledTo(Qb - Pb, h);
        if (b - zP > 0.05f)
            gf_appendQuad(soup, Pb, plus(Pb, s, 1.0f), f.at(f.p, h, b), f.at(f.p, b));
        if (b - zQ > 0.05f)
            gf_appendQuad(soup, plus(Qb, s, -1.0f), Qb, f.at(f.q, b), f.at(f.q, -h, b));
        // True just when the first level has an even index, a V with its foot in the middle, which
        // needs a prop there. A = 2 below v starts with level 3, an inverted V that stands on its
        // posts.
        if (offLadder && b - v > 0.05f && above == (A % 2 != 0)) {
            const P3 s2 = scaledTo(Qb - Pb, K);
            const P3 Mb = {(Pb.x + Qb.x) * 0.5f, (Pb.y + Qb.y) * 0.5f, (Pb.z + Qb.z) * 0.5f};
            gf_appendQuad(soup, plus(Mb, s2, -1.0f), plus(Mb, s2, 1.0f), f.at(f.m, K, b), f.at(f.m, -K, b));
        }
        // Makes o the index of the rung at height b, where the levels begin.
        if (offLadder)
            o = A + (above ? 1 : 0);
    }

    float z = rung(o);
    if (ladder) {
        // The lower tooth foot limits the ladder; the extra 0.001 lets a rung exactly at that
        // height still count.
        const float u = std::min(T1.z, T2.z) - set.rebar.height + 0.001f;
        int k = o;
        while (rung(k + 1) < u) {
            // The level's own pitch ends it exactly on the next rung.
            NetWallFrame level = f;
            level.sizes.levelPitch = rung(k + 1) - rung(k);
            // No further level fits above this one, so it has to close the lattice.
            const bool last = !(rung(k + 2) < u);
            // The shape depends on the rung's index, not on the count from o, so walls that start
            // at different rungs show the same shape at the same height.
            if (k % 2 == 0)
                gf_appendRibDown(soup, level, rung(k), last);
            else
                gf_appendRibUp(soup, level, rung(k), last);
            ++k;
        }
        z = rung(k);
    }
    gf_appendWallTop(soup, f, z, T1, T2, set);
    return true;
}

void gf_appendBlade(TriangleSoup& soup, const P3& top, const P3& base, const P3& across, const float rebar[3])
{
    // Half widths at the tip and at the rod: size 1 with cone 0.4 gives 0.2 and 0.5. They hold
    // only if across has unit length.
    const float r0 = rebar[0] * rebar[1] * 0.5f;
    const float r1 = rebar[0] * 0.5f;
    const P3 Ap = plus(top, across, r0), Am = plus(top, across, -r0);
    const P3 Zp = plus(base, across, r1), Zm = plus(base, across, -r1);
    const P3 v = base - top;
    const float distance = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // The shoulder lies rebar[2] below the top along the blade. A blade no longer than that widens
    // straight from tip to base, as the shoulder would fall beyond its end.
    if (distance > rebar[2]) {
        const P3 M = plus(top, v, rebar[2] / distance);
        const P3 Mp = plus(M, across, r1), Mm = plus(M, across, -r1);
        addTriangle(soup, Ap, Mp, Am);
        addTriangle(soup, Mp, Mm, Am);
        addTriangle(soup, Mp, Zp, Mm);
        addTriangle(soup, Zp, Zm, Mm);
        return;
    }
    addTriangle(soup, Ap, Zp, Am);
    addTriangle(soup, Zp, Zm, Am);
}
