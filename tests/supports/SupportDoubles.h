#pragma once

// Minimal families on the support framework: pivots with cross columns, plain regions, a batch
// and a support object whose hand points become free regions. Live counts show that every
// object is freed exactly once.

#include "foundation/WorkSettings.h"
#include "params/RebarParam.h"
#include "supports/SprtBatch_.h"
#include "supports/SprtGenerator_.h"
#include "supports/SprtPart_.h"
#include "supports/SprtSegment.h"
#include "supports/SupportFrame.h"

#include <gtest/gtest.h>

#include <atomic>

namespace supports_test {

// Doubles made less those destroyed; the support code disposes of them on the workers too.
class LiveCount
{
public:
    operator int() const { return m_n.load(); }
    LiveCount& operator=(int v)
    {
        m_n.store(v);
        return *this;
    }
    LiveCount& operator=(const LiveCount& other) { return *this = int(other); }
    void operator++() { ++m_n; }
    void operator--() { --m_n; }

private:
    std::atomic<int> m_n{0};
};

inline LiveCount& livePivots()
{
    static LiveCount n;
    return n;
}

inline LiveCount& liveRegions()
{
    static LiveCount n;
    return n;
}

inline LiveCount& liveBatches()
{
    static LiveCount n;
    return n;
}

class TestPivot : public bvk::SprtPivot_
{
public:
    TestPivot() { ++livePivots(); }
    ~TestPivot() override { --livePivots(); }

    void makeColumnSoup(bvk::TriangleSoup& soup) override
    {
        const bvk::RebarSettings& r = gf_supportParam().rebar;
        const float rebar[3] = {r.size, r.cone, r.height};
        gf_appendPivotColumn(soup, *this, rebar, 0.2f);
    }

    static bvk::SprtPivot_* make(const bvk::OutlinePoint& seed)
    {
        TestPivot* p = new TestPivot;
        p->top = seed.position;
        return p;
    }

    static TestPivot* at(const bvk::Point<3, float>& top, const bvk::Point<3, float>& base, uint8_t flags)
    {
        TestPivot* p = new TestPivot;
        p->top = top;
        p->base = base;
        p->flags = flags;
        return p;
    }
};

class TestRegion : public bvk::SprtRegion_
{
public:
    TestRegion() { ++liveRegions(); }
    ~TestRegion() override { --liveRegions(); }
};

class TestBatch : public bvk::SprtBatch_
{
public:
    TestBatch() { ++liveBatches(); }
    ~TestBatch() override { --liveBatches(); }
    void buildInner() override {}
    void buildOutline() override {}
};

class TestPart : public bvk::SprtPart_
{
public:
    void finishDesign(bvk::Part3D*) override {}
    // One hand region per point, standing on the platform.
    bool addPivotAt(const bvk::Point<3, float>& point, const bvk::Point<3, float>&) override
    {
        TestRegion* region = new TestRegion;
        region->setFlags(bvk::SprtPivot_::kHand);
        region->pivots.push_back(TestPivot::at(point, {point.x, point.y, 0.0f}, bvk::SprtPivot_::kHand));
        freeRegions.push_back(region);
        return true;
    }
    bool addPivotsAlong(std::vector<bvk::OutlinePoint>&) override { return false; }
    bvk::SprtBatch_* newBatch() override { return new TestBatch; }
    // Handed out as the members that carry the overhang.
    std::vector<CarryingMember> members;
    void carryingMembers(std::vector<CarryingMember>& out) const override { out = members; }
};

// A horizontal square face at height z, centred on (cx, cy), facing up or down.
inline bvk::SprtFace flatFace(float cx, float cy, float half, float z, bool up, int corner)
{
    const bvk::Point<3, float> a(cx - half, cy - half, z), b(cx + half, cy - half, z), c(cx + half, cy + half, z),
        d(cx - half, cy + half, z);
    if (corner == 0)
        return up ? bvk::SprtFace(a, b, c) : bvk::SprtFace(a, c, b);
    return up ? bvk::SprtFace(a, c, d) : bvk::SprtFace(a, d, c);
}

// Both triangles of the square.
template <class A>
void addSquare(std::vector<bvk::SprtFace, A>& faces, float cx, float cy, float half, float z, bool up)
{
    faces.push_back(flatFace(cx, cy, half, z, up, 0));
    faces.push_back(flatFace(cx, cy, half, z, up, 1));
}

// The square (x0, y0)-(x1, y1), micrometres, as a contour.
inline bvk::Contour<2, int> squareContour(int x0, int y0, int x1, int y1)
{
    bvk::Paths64 paths = {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
    bvk::Contour<2, int> c;
    c.fromPaths64(paths);
    return c;
}

template <class A>
std::vector<int> allIds(const std::vector<bvk::SprtFace, A>& faces)
{
    std::vector<int> ids(faces.size());
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = int(i);
    return ids;
}

// Remembers every line applied to any support object of the family.
inline std::vector<std::vector<bvk::OutlinePoint>>& appliedLines()
{
    static std::vector<std::vector<bvk::OutlinePoint>> lines;
    return lines;
}

class RecordingPart : public TestPart
{
public:
    bool addPivotsAlong(std::vector<bvk::OutlinePoint>& points) override
    {
        appliedLines().push_back(points);
        return true;
    }
};

// A family of the test support objects; its parameter set is a stick set.
class TestGenerator : public bvk::SprtGenerator_
{
public:
    bvk::SprtPart_* newSupportPart() override { return new RecordingPart; }
    bool setSupportParam(bvk::Parameter* param) override
    {
        static bvk::StickParam own;
        if (!own.copyFrom(param))
            return false;
        gf_supportContext().currentSupportParam = &own;
        return true;
    }
};

// A current parameter set with the defaults and the switches off; restored afterwards.
class SupportTest : public ::testing::Test
{
protected:
    bvk::StickParam param;

    void SetUp() override
    {
        gf_supportContext() = bvk::SupportContext();
        gf_supportContext().currentSupportParam = &param;
        SprtSettings::instance().allowHanging = false;
        livePivots() = liveRegions() = liveBatches() = 0;
    }
    void TearDown() override
    {
        EXPECT_EQ(livePivots(), 0);
        EXPECT_EQ(liveRegions(), 0);
        EXPECT_EQ(liveBatches(), 0);
        gf_supportContext() = bvk::SupportContext();
    }
};

} // namespace supports_test
