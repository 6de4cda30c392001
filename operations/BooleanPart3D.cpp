/*
 * Both picks go through one shared helper with the roles swapped, so each pick is checked against
 * the part in the other role; execute then hands the pair and the operation code to the layout
 * document.
 */
#include "operations/BooleanPart3D.h"

#include "scene/Layout3D.h"

namespace bvk {

BooleanPart3D::BooleanPart3D(QObject* parent) : Function3D(FUNC_BOOLEAN, 0, parent) {}

BooleanPart3D* BooleanPart3D::instance(QObject* parent)
{
    static BooleanPart3D* object = new BooleanPart3D(parent);
    return object;
}

int BooleanPart3D::pickSubject()
{
    return gf_pickSelectedPart(OperationState::instance().pickedPart, 1, toolPart);
}

int BooleanPart3D::pickTool()
{
    return gf_pickSelectedPart(toolPart, 2, OperationState::instance().pickedPart);
}

void BooleanPart3D::resetData()
{
    // Only the tool is dropped here; the subject lives in OperationState.
    toolPart = nullptr;
}

void BooleanPart3D::execute(bool backup)
{
    Layout3D::instance()->booleanParts(OperationState::instance().title, OperationState::instance().pickedPart,
                                       toolPart, operation, backup);
}

} // namespace bvk
