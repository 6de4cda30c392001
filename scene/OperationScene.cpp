/*
 * Resets the shared view state so that nothing left by an earlier operation, such as a picked
 * face, a colour mode or a clip plane, carries into the next one.
 */
#include "scene/OperationScene.h"

#include "foundation/ViewSettings.h"
#include "scene/FacePick3D.h"
#include "scene/MeshData3D.h"
#include "scene/PartsManager.h"

namespace bvk {

int currentOperationType = 0;

} // namespace bvk

void gf_beginOperationScene(int type)
{
    bvk::FacePick3D& pick = bvk::FacePick3D::instance();
    pick.filter = bvk::FilterNoGroup;
    pick.clear();
    bvk::PartsManager::setColorMode(0);
    // Only a negative constant term clips.
    GlSettings::instance().clipPlane[3] = 1.0;
    bvk::meshTransparency = 0;
    bvk::currentOperationType = type;
}
