#pragma once

// The rules of the three OpenGL views that need no GL context: which camera move a button
// makes, the size-label texts, the preview's limits and its fitting matrix. The views call
// these; tests check them without a display.

#include "geometry/Primitive.h"

#include <QString>

#include <cstddef>

// What a right or middle drag does to the camera.
enum class CameraDrag { Orbit, Pan };

// With the gl setting mouse off the right button orbits and the middle button pans; on, the
// two swap. The slice view pans with the button that pans here and ignores the other.
CameraDrag gf_cameraDrag(bool swapButtons, bool rightButton);

// The size labels show while something is selected and no operation is current.
bool gf_boxLabelsShown(const bvk::Primitive<3, 2, float>& selectBox, int currentOperation);
// "X=", "Y=" or "Z=" (axis 0, 1, 2) and the extent with 3 decimals.
QString gf_boxExtentText(int axis, float extent);
// "N=" and the count of selected top-level parts.
QString gf_boxCountText(int count);

// Why the following preview refuses one more part: 0 it takes it, 1 too many parts (10 already
// held), 2 the mesh has more than 2^20 faces.
enum PreviewRefusal { PreviewTakes = 0, PreviewTooMany = 1, PreviewTooLarge = 2 };
constexpr int kPreviewMaxItems = 10;
constexpr size_t kPreviewMaxFaces = size_t(1) << 20;
PreviewRefusal gf_previewRefusal(int heldItems, size_t faces);
// The translated notice of a refusal, one whole sentence per reason.
QString gf_previewNotice(PreviewRefusal why);

// The preview's view matrix (column-major): the box centred on the origin and scaled so that
// its diagonal spans side pixels; identity for an empty box. Steps within 0.001 of nothing are
// skipped.
void gf_previewFitMatrix(float out[16], const bvk::Primitive<3, 2, float>& box, float side);
