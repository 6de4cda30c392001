#pragma once

// What the part operations above the scene share with it: the id of the current operation, and
// the scene side of starting one. The x-ray clip plane is GlSettings::clipPlane, (0, 0, 1, d),
// in force only while d < 0.
//
// GUI thread only.

namespace bvk {

// Id of the current part operation; 0 when none is current.
extern int currentOperationType;

} // namespace bvk

// Makes type the current operation id, empties the face-pick record (its filter back to every
// part that is not a group), switches the x-ray plane off (d := 1), makes the mesh
// drawing opaque and puts every part back to the normal colour mode.
void gf_beginOperationScene(int type);
