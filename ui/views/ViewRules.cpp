/*
 * Small stateless decisions for the 3D views: what a drag does, which box labels and texts appear,
 * what the small preview refuses and how it fits a box.
 */
#include "ui/views/ViewRules.h"

#include "geometry/Math3D.h"

#include <QCoreApplication>

#include <cmath>

// Unswapped, the right button orbits and the other pans; swapButtons exchanges them.
CameraDrag gf_cameraDrag(bool swapButtons, bool rightButton)
{
    return rightButton != swapButtons ? CameraDrag::Orbit : CameraDrag::Pan;
}

bool gf_boxLabelsShown(const bvk::Primitive<3, 2, float>& selectBox, int currentOperation)
{
    return !selectBox.isEmpty() && currentOperation == 0;
}

QString gf_boxExtentText(int axis, float extent)
{
    static const char* const prefix[3] = {"X=", "Y=", "Z="};
    // An axis outside 0 to 2 is labelled as X; axis 1 with 12.5 gives "Y=12.500".
    return QLatin1String(prefix[axis < 0 || axis > 2 ? 0 : axis]) + QString::number(double(extent), 'f', 3);
}

QString gf_boxCountText(int count)
{
    return QStringLiteral("N=") + QString::number(count);
}

// A held count at its limit is refused, a face count at its limit still taken.
PreviewRefusal gf_previewRefusal(int heldItems, size_t faces)
{
    if (heldItems >= kPreviewMaxItems)
        return PreviewTooMany;
    if (faces > kPreviewMaxFaces)
        return PreviewTooLarge;
    return PreviewTakes;
}

QString gf_previewNotice(PreviewRefusal why)
{
    return why == PreviewTooMany
               ? QCoreApplication::translate("PreviewWidgetGL", "由于零件数量太多，小窗预览已自动优化")
               : QCoreApplication::translate("PreviewWidgetGL", "由于模型数据太大，小窗预览已自动优化");
}

// A 3 by 4 by 12 box has diagonal 13, so side 26 scales by 2. An empty box leaves the identity, a
// single point only the centring, which avoids dividing by 0.
void gf_previewFitMatrix(float out[16], const bvk::Primitive<3, 2, float>& box, float side)
{
    for (int i = 0; i < 16; ++i)
        out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    if (box.isEmpty())
        return;
    const float offset[3] = {-(box.x0 + box.x1) / 2, -(box.y0 + box.y1) / 2, -(box.z0 + box.z1) / 2};
    if (std::fabs(offset[0]) > 0.001f || std::fabs(offset[1]) > 0.001f || std::fabs(offset[2]) > 0.001f) {
        const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, offset[0], offset[1], offset[2], 1};
        gf_multMatrix4(out, t);
    }
    const float dx = box.x1 - box.x0, dy = box.y1 - box.y0, dz = box.z1 - box.z0;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d <= 0)
        return;
    const float s = side / d;
    if (std::fabs(s) > 0.001f && std::fabs(s - 1) > 0.001f) {
        const float m[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
        gf_multMatrix4(out, m);
    }
}
