// The views' rules that need no GL context: button roles, label texts, the preview's limits
// and its fitting matrix.

#include "geometry/Math3D.h"
#include "ui/views/ViewRules.h"

#include <gtest/gtest.h>

#include <cmath>

// Orbit is chosen exactly when the two flags differ, pan when they are equal.
TEST(ViewRules, MouseSettingSwapsOrbitAndPan)
{
    struct Case { bool swap, right; CameraDrag expect; };
    const Case cases[] = {
        {false, true, CameraDrag::Orbit},
        {false, false, CameraDrag::Pan},
        {true, true, CameraDrag::Pan},
        {true, false, CameraDrag::Orbit},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gf_cameraDrag(c.swap, c.right), c.expect) << c.swap << c.right;
}

// A box without points counts as no selection and hides the labels even when no operation runs. A
// non-zero operation type hides them for a filled box as well.
TEST(ViewRules, LabelsShowOnlyForASelectionWithoutOperation)
{
    bvk::Primitive<3, 2, float> box;
    EXPECT_FALSE(gf_boxLabelsShown(box, 0));
    box.extend({0, 0, 0});
    box.extend({1, 2, 3});
    EXPECT_TRUE(gf_boxLabelsShown(box, 0));
    EXPECT_FALSE(gf_boxLabelsShown(box, 7));
    // The index picks the axis letter, and the value is rounded to three decimals: 12.34567 gives
    // 12.346.
    EXPECT_EQ(gf_boxExtentText(0, 12.34567f), QStringLiteral("X=12.346"));
    EXPECT_EQ(gf_boxExtentText(1, 0.0f), QStringLiteral("Y=0.000"));
    EXPECT_EQ(gf_boxExtentText(2, 250.0f), QStringLiteral("Z=250.000"));
    EXPECT_EQ(gf_boxCountText(11), QStringLiteral("N=11"));
}

// The first number is how many items are already held, so 9 still leaves room for the tenth. The
// count is tested before the faces: with both limits broken the answer is PreviewTooMany.
TEST(ViewRules, PreviewTakesTenPartsAndTwoToTheTwentyFaces)
{
    struct Case { int held; size_t faces; PreviewRefusal expect; };
    const Case cases[] = {
        {0, 12, PreviewTakes},
        {9, kPreviewMaxFaces, PreviewTakes},
        {9, kPreviewMaxFaces + 1, PreviewTooLarge},
        {10, 12, PreviewTooMany},
        {10, kPreviewMaxFaces + 1, PreviewTooMany},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gf_previewRefusal(c.held, c.faces), c.expect) << c.held << " " << c.faces;
    EXPECT_EQ(kPreviewMaxFaces, size_t(1048576));
    EXPECT_EQ(gf_previewNotice(PreviewTooMany), QString::fromUtf8("由于零件数量太多，小窗预览已自动优化"));
    EXPECT_EQ(gf_previewNotice(PreviewTooLarge), QString::fromUtf8("由于模型数据太大，小窗预览已自动优化"));
}

TEST(ViewRules, FitMatrixCentresTheBoxAndSpansItsDiagonal)
{
    // Diagonal 50 (30 x 40 x 0) in a view of side 200: scale 4 about the centre (25, 40, 30).
    bvk::Primitive<3, 2, float> box;
    box.extend({10, 20, 30});
    box.extend({40, 60, 30});
    float m[16];
    gf_previewFitMatrix(m, box, 200);
    // Column by column, with the shift in elements 12 to 14: minus scale times centre, so -4 * 25
    // = -100, -4 * 40 = -160 and -4 * 30 = -120.
    const float expect[16] = {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, -100, -160, -120, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], expect[i], 1e-4) << i;
    // The corner lands at (160 - 100, 240 - 160, 120 - 120) = (60, 80, 0), which is 100 from the
    // origin, half the side.
    const bvk::Point<3, float> corner = gf_transformPoint4(m, bvk::Point<3, float>(40, 60, 30));
    EXPECT_NEAR(std::sqrt(corner.x * corner.x + corner.y * corner.y + corner.z * corner.z), 100, 1e-3);

    // Empty, and already centred with the diagonal as long as the side: identity.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // An empty box has no diagonal to divide by. The array still holds the matrix from above, so
    // the identity must really be written.
    gf_previewFitMatrix(m, bvk::Primitive<3, 2, float>(), 200);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], identity[i]);
    // 60 x 80 has the diagonal 100, so the scale is 100 / 100 = 1 and there is no shift.
    bvk::Primitive<3, 2, float> centred;
    centred.extend({-30, -40, 0});
    centred.extend({30, 40, 0});
    gf_previewFitMatrix(m, centred, 100);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], identity[i]);
}
