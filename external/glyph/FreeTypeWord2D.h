#pragma once

#include <QString>

#include <list>
#include <memory>
#include <vector>

namespace bvk {

// Outlines of single characters of an installed font family as flat closed rings.
//
// Coordinates: one em is kEmSize units, the origin on the baseline at the character's pen
// position, y up. Curves are flattened so that no point of a curve lies farther than
// kFlatness em from its chord. Bold grows the outline by 1/24 em in width and height, italic
// shears it by 12 degrees about the baseline. Rings come in the font's own orientation; a bold
// outline may cross itself at inner corners, and fonts may overlap their contours.
//
// One object per thread: separate objects share nothing but fontconfig's process-wide
// configuration, which fontconfig itself guards.
class FreeTypeWord2D
{
public:
    static constexpr float kEmSize = 10.0f;
    static constexpr double kFlatness = 1.0 / 2000.0;

    FreeTypeWord2D();
    ~FreeTypeWord2D();
    FreeTypeWord2D(const FreeTypeWord2D&) = delete;
    FreeTypeWord2D& operator=(const FreeTypeWord2D&) = delete;

    // Later characters come from the regular face of this family; a family fontconfig cannot
    // match, or whose face cannot be read, falls back to fontconfig's default sans face.
    void setFamily(const QString& family);
    // true: contours holds the character's outline and nothing else (nothing for a blank
    // character). false: contours is empty and errMesg says why, e.g. a unit the face has no
    // glyph for.
    bool makeWord(unsigned short unit, bool bold, bool italic);
    QString errMesg() const;
    // The family of the face characters are drawn from (the fallback's when the family asked
    // for could not be opened); empty while none is open.
    QString faceName() const;

    // x0, y0, x1, y1, ...: each ring repeats its first point at its end.
    std::list<std::vector<float>> contours;

private:
    struct Face;
    std::unique_ptr<Face> m_face;
    QString m_error;
};

} // namespace bvk
