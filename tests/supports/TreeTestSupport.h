#pragma once

// The tree family's parameter set made current for a test and restored afterwards, and layer
// boxes made from squares.

#include "params/TreedParam.h"
#include "supports/TreeSprt3D.h"
#include "tests/supports/SupportDoubles.h"

namespace supports_test {

// A layer whose rows cover the square (x0, y0)-(x1, y1), micrometres.
inline bvk::LayerBoxes squareLayer(int x0, int y0, int x1, int y1)
{
    bvk::LayerBoxes boxes;
    const int origin[2] = {0, 0};
    boxes.build(squareContour(x0, y0, x1, y1), 100, origin, false);
    return boxes;
}

class TreeTest : public SupportTest
{
protected:
    void SetUp() override
    {
        SupportTest::SetUp();
        bvk::TreedParam defaults;
        ASSERT_TRUE(bvk::TreeSprt3D::instance()->setSupportParam(&defaults));
    }
    void TearDown() override
    {
        bvk::TreeSprt3D::instance()->clearAll();
        const bvk::TreedParam defaults;
        bvk::TreeSprt3D::treedParam().copyFrom(&defaults);
        SupportTest::TearDown();
    }
    // The current set, edited in place.
    bvk::TreedParam& treeParam() { return bvk::TreeSprt3D::treedParam(); }
};

} // namespace supports_test
