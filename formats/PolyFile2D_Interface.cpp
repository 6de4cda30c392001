#include "formats/PolyFile2D_Interface.h"

#include "foundation/TextHelpers.h"
#include "foundation/TsanHints.h"

namespace bvk {

void PolyFile2D_Interface::checkData()
{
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

void PolyFile2D_Interface::clear()
{
    FileXD_Interface::clear();
    layers.layers.clear();
}

} // namespace bvk
