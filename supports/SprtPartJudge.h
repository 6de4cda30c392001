#pragma once

// Support members judged against the part's own layers (LayerBoxes keyed by mid-height in
// micrometres; every other length in millimetres), one place for every family: a pivot's column
// (SprtPart_::blockedAt, SprtPart_::checkPivots), straight members, link columns and net strips,
// and the overhang left unsupported over the part (SprtPart_::uncoveredOverPart). A member may
// enter the part by the width it is drawn with less the slack of its kind.

#include "geometry/Point.h"
#include "supports/SprtFace.h"

#include <map>

namespace bvk {
class StickParam;
}

// How deep a column's own tip reaches into the part: `extend` past the support point, and the
// corner of its section (half-diagonal size x cone / sqrt 2) on a tilted face. Material that a
// column meets no deeper than this is what any tip meets; deeper, the column runs through it.
float gf_tipEmbedding(const bvk::StickParam& param);
// How far material may enter the square section of a column's tip cone before a corner of it
// lies deeper in the part than the family's tips do (gf_tipEmbedding).
float gf_tipSlack(const bvk::StickParam& param);
// The same for any other member, less what the layer boxes' scan lines may miss.
float gf_memberSlack(const bvk::StickParam& param);
// The slack of a member away from the tips: gf_memberSlack with hanging supports on; with them
// off nothing but a tip may touch the part, and the member keeps a clearance from it (negative).
float gf_bodySlack(const bvk::StickParam& param);
// The same for a column from its tip to the point it ends at: one member, or, with coneUnderTip
// (the shapes that keep their cone upright), the cone straight under the tip and a member from
// the cone's foot on. The cone height next to the tip takes slack, the rest bodySlack.
bool gf_linkColumnBlocked(const std::map<int, bvk::LayerBoxes>& layers, const bvk::Point<3, float>& tip,
                          float tipHalf, const bvk::Point<3, float>& end, float endHalf, float coneHeight, float slack,
                          float bodySlack, bool coneUnderTip);
// Whether a straight member from upper (half-width upperHalf) down to lower (lowerHalf) meets a
// layer strictly between their heights deeper than slack: the part's own layers, millimetres. A
// negative slack keeps the member that far clear, down to that far under its lower end.
bool gf_memberBlocked(const std::map<int, bvk::LayerBoxes>& layers, const bvk::Point<3, float>& upper,
                      float upperHalf, const bvk::Point<3, float>& lower, float lowerHalf, float slack);
// Whether the vertical strip a wall, web or blade fills, from the line bottom0-bottom1 up to the
// line top0-top1 (both over the segment from top0 to top1 seen from above), meets the part's
// layers; the bands where tips (tipEmbed below the top line) and feet (footEmbed above the bottom
// line) enter the part by design are left out. Material within clearance of the strip meets it.
bool gf_netStripBlocked(const std::map<int, bvk::LayerBoxes>& layers, const bvk::Point<3, float>& bottom0,
                        const bvk::Point<3, float>& bottom1, const bvk::Point<3, float>& top0,
                        const bvk::Point<3, float>& top1, float tipEmbed, float footEmbed, float clearance);
