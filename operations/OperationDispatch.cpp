/*
 * Offers a mouse event to the current operation first and falls back to face picking or part
 * selection when there is no operation or it declines. The routing keeps no state of its own: it
 * reads the OperationState and ViewState singletons anew on each call. The rectangle pick is the
 * one path that writes OperationState, handing the band over through it.
 */
#include "operations/OperationDispatch.h"

#include "foundation/ViewSettings.h"
#include "operations/Function3D.h"
#include "scene/FacePick3D.h"
#include "scene/Layout3D.h"

#include <QKeyEvent>

namespace bvk {

namespace {

Function3D* currentOperation()
{
    // The type decides, not the pointer: with currentType 0 a pointer still held in current is
    // ignored.
    const OperationState& state = OperationState::instance();
    return state.currentType != 0 ? state.current : nullptr;
}

} // namespace

OperationDispatch::PressResult OperationDispatch::pressLeft(CameraGL* camera, const QPoint& pos, bool ctrl)
{
    if (Function3D* op = currentOperation()) {
        if (op->pressLeft(camera, pos))
            return PressHandled;
    }
    Layout3D* layout = Layout3D::instance();
    const ViewState& view = ViewState::instance();
    const int point[2] = {pos.x(), pos.y()};
    if (view.faceEvents) {
        if (view.facePick && layout->pickFace(camera, point, true))
            return PressFaceTaken;
        if (layout->emitFaceClicked())
            return PressFaceTaken;
    }
    layout->pickPart(camera, point, !(ctrl && view.multiSelect));
    return PressSelect;
}

bool OperationDispatch::dragLeft(CameraGL* camera, const QPoint& pos)
{
    Function3D* op = currentOperation();
    return op && op->dragLeft(camera, pos);
}

bool OperationDispatch::releaseButton(CameraGL* camera, const QPoint& pos, const QRect* band, bool ctrl)
{
    Function3D* op = currentOperation();
    if (op && op->releaseButton(camera, pos))
        return true;
    if (!band || !band->isValid())
        return false;
    if (ViewState::instance().multiSelect) {
        Primitive<2, 2, int> rect;
        rect.x0 = band->left();
        rect.y0 = band->top();
        // x1 and y1 carry the band's size, not its far corner: a band at (10, 20), 30 wide and 40
        // high, is passed as 10, 20, 30, 40.
        rect.x1 = band->width();
        rect.y1 = band->height();
        Layout3D::instance()->selectInRect(camera, rect);
        return true;
    }
    if (!op)
        return false;
    // The order matters: pickRect and rectPending have to be set before finishRectPick runs.
    op->beginRectPick(ctrl);
    OperationState& state = OperationState::instance();
    state.pickRect = *band;
    state.rectPending = true;
    op->finishRectPick(camera);
    return true;
}

void OperationDispatch::hoverMove(CameraGL* camera, const QPoint& pos)
{
    Function3D* op = currentOperation();
    if (op && op->hoverMove(camera, pos))
        return;
    if (ViewState::instance().faceEvents) {
        const int point[2] = {pos.x(), pos.y()};
        Layout3D::instance()->pickFace(camera, point, false);
    }
}

bool OperationDispatch::paint()
{
    if (GlSettings::instance().sceneBusy)
        return false;
    if (ViewState::instance().faceEvents)
        FacePick3D::instance().draw(0);
    if (Function3D* op = currentOperation())
        op->draw();
    else
        Layout3D::instance()->draw();
    return true;
}

bool OperationDispatch::keyPress(QKeyEvent* event)
{
    Function3D* op = currentOperation();
    if (!op || !event || event->key() != Qt::Key_Delete)
        return false;
    // The key counts as handled whatever the operation does with it.
    op->keyPress(event);
    return true;
}

} // namespace bvk
