#pragma once

// The truss family's parameter set made current for a test and restored afterwards, and a
// truss support object over a hand-made lattice.

#include "params/TrussParam.h"
#include "supports/TrussSprt3D.h"
#include "tests/supports/SupportDoubles.h"

namespace supports_test {

class TrussTest : public SupportTest
{
protected:
    void SetUp() override
    {
        SupportTest::SetUp();
        bvk::TrussParam defaults;
        ASSERT_TRUE(bvk::TrussSprt3D::instance()->setSupportParam(&defaults));
        SprtSettings::instance().designPass = false;
    }
    void TearDown() override
    {
        bvk::TrussSprt3D::instance()->clearAll();
        const bvk::TrussParam defaults;
        bvk::TrussSprt3D::trussParam().copyFrom(&defaults);
        bvk::TrussSprt3D::instance()->setSupportParam(&bvk::TrussSprt3D::trussParam());
        SprtSettings::instance().designPass = false;
        SprtSettings::instance().allowHanging = false;
        SupportTest::TearDown();
    }
    // The current set, edited in place; apply() recomputes the sizes.
    bvk::TrussParam& trussParam() { return bvk::TrussSprt3D::trussParam(); }
    void apply()
    {
        bvk::TrussParam copy;
        copy.copyFrom(&trussParam());
        ASSERT_TRUE(bvk::TrussSprt3D::instance()->setSupportParam(&copy));
    }
};

// A truss support object whose lattice is laid out by hand: columns by cell, nodes built.
class TrussPartTest : public TrussTest
{
protected:
    bvk::SprtTrussPart part;

    void TearDown() override
    {
        part.clear();
        TrussTest::TearDown();
    }
    void column(int i, int j, int top) { part.grid.columns[bvk::SprtGrid_::cellKey({i, j})] = top; }
    // Columns over the cells [0, ni) x [0, nj), all with the top level.
    void block(int ni, int nj, int top)
    {
        for (int i = 0; i < ni; ++i)
            for (int j = 0; j < nj; ++j)
                column(i, j, top);
        part.grid.buildNodes();
    }
    bvk::TrussNode& node(int i, int j, int level) { return part.grid.nodes.at(bvk::nodeKey(i, j, level)); }
    bool hasNode(int i, int j, int level) const { return part.grid.nodes.count(bvk::nodeKey(i, j, level)) != 0; }
    // Every rib of every node live, as a linked lattice has them.
    void allLive()
    {
        for (auto& entry : part.grid.nodes)
            for (bvk::TrussRib& r : entry.second.ribs)
                r.live = 1;
    }
    // A pivot at top standing on base, in the hand region (made on first use), not linked yet.
    bvk::SprtTrussPivot* addPivot(const bvk::Point<3, float>& top, const bvk::Point<3, float>& base)
    {
        bvk::SprtTrussPivot* pivot = new bvk::SprtTrussPivot;
        pivot->top = top;
        pivot->base = base;
        pivot->flags = bvk::SprtPivot_::kHand;
        if (part.freeRegions.empty()) {
            bvk::SprtTrussRegion* region = new bvk::SprtTrussRegion;
            region->setFlags(bvk::SprtPivot_::kHand);
            part.freeRegions.push_back(region);
        }
        part.freeRegions[0]->pivots.push_back(pivot);
        return pivot;
    }
    bvk::SprtTrussRegion& handRegion() { return *dynamic_cast<bvk::SprtTrussRegion*>(part.freeRegions.at(0)); }
};

} // namespace supports_test
