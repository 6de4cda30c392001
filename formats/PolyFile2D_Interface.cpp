#include "formats/PolyFile2D_Interface.h"

#include "foundation/TextHelpers.h"
#include "foundation/TsanHints.h"

#include <cmath>

namespace bvk {

void PolyFile2D_Interface::checkData()
{
    for (const auto& entry : layers.layers) {
        bool finite = std::isfinite(entry.second.z);
        for (const Polyline<2, float>& p : entry.second.polylines) {
            for (const Point<2, float>& q : p.points)
                finite = finite && std::isfinite(q.x) && std::isfinite(q.y);
        }
        if (!finite) {
            refuse(QStringLiteral("Layer %1 holds a value that is not a finite number").arg(entry.first), LoadNonFinite);
            break;
        }
    }
    layers.detectThickness();
    MutexGuard lock(mutex);
    layers.saveBlobFile(digest, false);
}

bool PolyFile2D_Interface::prepareSave()
{
    if (mode == 0)
        return false;
    for (auto it = layers.layers.begin(); it != layers.layers.end();) {
        if (it->second.polylines.empty())
            it = layers.layers.erase(it);
        else
            ++it;
    }
    layers.box3d(box);
    layers.closeAll();
    return true;
}

void PolyFile2D_Interface::writePoints(ByteWriter& out, const Point<2, float>* points, size_t count)
{
    static_assert(sizeof(Point<2, float>) == 8, "a point is two floats");
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    out.writeBytes(points, 8 * count);
#else
    for (size_t i = 0; i < count; ++i) {
        out.write(points[i].x);
        out.write(points[i].y);
    }
#endif
}

void PolyFile2D_Interface::refuse(const QString& reason, LoadFault fault)
{
    noteFault(fault);
    reportError(reason);
    layers.layers.clear();
}

SliceLayers2D::Layer* PolyFile2D_Interface::addLayer(int& counter, float z)
{
    if (layers.layers.size() >= kMaxLayers) {
        refuse(QStringLiteral("More than %1 layers").arg(qulonglong(kMaxLayers)));
        return nullptr;
    }
    return &layers.addLayer(counter, z);
}

void PolyFile2D_Interface::clear()
{
    FileXD_Interface::clear();
    layers.layers.clear();
}

} // namespace bvk
