// Text labels in a real view: a 40 x 20 x 10 mm box centred on the origin seen from above, one
// pixel a millimetre (world (k + 0.5, m + 0.5) is window (300 + k, 200 - m)).

#include "operations/LabelPart3D.h"
#include "tests/operations/BoxMeshes.h"
#include "tests/operations/OperationViewGl.h"

using bvk::CameraGL;
using bvk::LabelPart3D;

namespace {

class LabelView : public OperationViewTest
{
protected:
    void SetUp() override
    {
        OperationTest::SetUp();
        FuncSettings& s = FuncSettings::instance();
        s.label_text = QStringLiteral("A12");
        s.label_font = QStringLiteral("DejaVu Sans");
        s.label_depth = 0.1f;
        s.label_sunken = false;
        ASSERT_TRUE(LabelPart3D::buildTextMesh());
        box = addMesh(boxMesh({-20, -10, 0}, {20, 10, 10}), "box.stl");
        ASSERT_NE(box, nullptr);
        selectOnly({box});

        ASSERT_NO_FATAL_FAILURE(openView());

        op = LabelPart3D::instance();
        op->activate();
        ASSERT_EQ(bvk::OperationState::instance().pickedPart, box);
    }
    void TearDown() override
    {
        closeView([this] { op->clear(); });
        LabelPart3D::labelMesh().clear();
        bvk::Function3D::beginFunction(0);
        OperationTest::TearDown();
    }

    Part3D* box = nullptr;
    LabelPart3D* op = nullptr;
};

} // namespace

TEST_F(LabelView, RubberBandPlacesTheLabelOnTheFacesUnderIt)
{
    bvk::OperationState& state = bvk::OperationState::instance();
    // 30 x 10 pixels inside the top face, around its centre.
    state.pickRect = QRect(285, 195, 30, 10);
    state.rectPending = true;
    const QImage before = view->grabFramebuffer();
    view->makeCurrent();
    ASSERT_TRUE(op->finishRectPick(camera));
    view->doneCurrent();
    ASSERT_EQ(op->labels.size(), 1u);
    const bvk::LabelRecord& r = op->labels.begin()->second;
    EXPECT_EQ(r.part, box);
    EXPECT_EQ(r.faces, (std::vector<uint32_t>{2, 3}));
    EXPECT_NEAR(r.hit.z, 10.0f, 1e-3f);
    EXPECT_NEAR(r.hit.x, 0.0f, 2.5f);
    EXPECT_NEAR(r.hit.y, 0.0f, 2.5f);
    EXPECT_EQ(r.rectWidth, 30);
    EXPECT_EQ(r.rectHeight, 10);

    // The pending label is drawn over the part, inside the rectangle only.
    const QImage after = view->grabFramebuffer();
    ASSERT_EQ(after.size(), before.size());
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (after.pixel(x, y) != before.pixel(x, y))
                ++(state.pickRect.adjusted(-2, -2, 2, 2).contains(x, y) ? inside : outside);
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);

    // A rectangle beside the part places nothing.
    state.pickRect = QRect(500, 300, 30, 10);
    state.rectPending = true;
    view->makeCurrent();
    EXPECT_FALSE(op->finishRectPick(camera));
    view->doneCurrent();
    EXPECT_EQ(op->labels.begin()->second.hit.x, r.hit.x);
}
