#pragma once

// The routing of the layout view's mouse, key and paint events between the current operation,
// face picking and the plain selection. The layout view calls these and does only what the
// result leaves to it (rubber band, repaint). GUI thread, the view's context current.

#include <QPoint>
#include <QRect>

class QKeyEvent;

namespace bvk {

class CameraGL;

class OperationDispatch
{
public:
    enum PressResult {
        PressHandled = 0,   // the operation took the press: repaint
        PressFaceTaken = 1, // a face pick was confirmed: repaint, no rubber band
        PressSelect = 2,    // start the rubber band; the part under the cursor was picked
    };

    // Left press: the current operation, else face picking (a fresh pick with pickOnClick, else
    // the hovered pick confirmed), else the colour-id part pick (Ctrl toggles with multiSelect).
    static PressResult pressLeft(CameraGL* camera, const QPoint& pos, bool ctrl);
    // True when the operation took the drag; otherwise the rubber band follows.
    static bool dragLeft(CameraGL* camera, const QPoint& pos);
    // band: the dragged rubber band (left, top, width, height), null or invalid when none. With
    // multiSelect the layout selects inside it; else the current operation gets beginRectPick,
    // pickRect and finishRectPick. True when something was handled.
    static bool releaseButton(CameraGL* camera, const QPoint& pos, const QRect* band, bool ctrl);
    // The current operation's hover, else a hover face pick with facePicking.
    static void hoverMove(CameraGL* camera, const QPoint& pos);
    // False, nothing drawn, while the busy flag is set. Otherwise the picked triangle with
    // facePicking, then the current operation's draw or the plain layout.
    static bool paint();
    // The Delete key to the current operation; false for other keys or without one.
    static bool keyPress(QKeyEvent* event);
};

} // namespace bvk
