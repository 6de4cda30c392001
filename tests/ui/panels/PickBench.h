#pragma once

// Headless picks for the panels that pick in the layout view: a click on a face is the record
// the view's face pick leaves, announced through the layout's faceClicked signal, so only the
// current operation reacts.

#include "geometry/Math3D.h"
#include "scene/FacePick3D.h"
#include "scene/Layout3D.h"
#include "tests/ui/panels/PanelBench.h"

// A click on face of part at hit (world mm); the face's own first corner when hit is none.
inline void gf_clickFace(Part3D* part, int face, const P3* hit = nullptr)
{
    bvk::FacePick3D& pick = bvk::FacePick3D::instance();
    const bvk::Mesh3D& mesh = part->meshEntry(false)->mesh;
    pick.part = part->id;
    pick.face = face;
    for (int k = 0; k < 3; ++k)
        pick.triangle.v[k] = gf_transformPoint4(part->trfm, mesh.vertices[mesh.faces[size_t(face)].corners[k]].position);
    pick.normal = mesh.faces[size_t(face)].normal;
    pick.hit = hit ? *hit : pick.triangle.v[0];
    pick.edgeA = 255;
    emit bvk::Layout3D::instance()->faceClicked(true);
}
