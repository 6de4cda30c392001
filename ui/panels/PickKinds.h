#pragma once

// What one click in the layout view picks, one bit each. Pick-kind combo boxes carry the bit as
// item data; Extract3dFuncUI::fillPickKinds fills them and Extract3dFuncUI::applyPickKind puts
// the chosen kind in force (angle box, press picking, the operation's growing angle).

enum E_PICK_KIND : int {
    PICK_POINT = 1,
    PICK_LINE = 2,
    PICK_FACE = 4,
    PICK_PLANE = 8,
    PICK_CURVE = 16,
};
