/*
 * Turns one 16-bit character unit into closed polylines. fontconfig picks a font file for the
 * family, FreeType opens it and loads the glyph, and a set of callbacks feeds the outline to a
 * Flattener that fills contours. The opened face is kept between makeWord calls, and the first
 * call opens the default face if no family was set. Failures leave their reason in m_error.
 */
#include "external/glyph/FreeTypeWord2D.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <QByteArray>

#include <algorithm>
#include <cmath>

namespace bvk {

namespace {

// A garbage control point must not ask for millions of segments.
constexpr int kMaxCurveSegments = 256;
// tan(12 degrees) in 16.16 fixed point: the usual oblique slant.
constexpr FT_Fixed kItalicShear = 0x366A;

// The index selects one face in a file that may hold several, so path and index belong together.
struct FontFile
{
    QByteArray path;
    int index = 0;
};

// The file of the family's regular upright face; an empty family asks for the default sans
// face. fontconfig answers an unknown family with its best match, which is that default.
bool findFontFile(FontFile& out, const QString& family)
{
    // Loads the configuration and the font cache once per process.
    static const bool ready = FcInit() == FcTrue;
    if (!ready)
        return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    // Trimming serves the blank test alone; any other name goes to fontconfig as given.
    const QByteArray name = family.trimmed().isEmpty() ? QByteArray("sans-serif") : family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    // Both substitutions must precede the match: they apply the configured aliases and fill in the
    // properties the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* file = nullptr;
    const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (found) {
        // Copies the string, since the matched pattern owns it and is destroyed below.
        out.path = QByteArray(reinterpret_cast<const char*>(file));
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
            out.index = index;
    }
    FcPatternDestroy(match);
    return found;
}

// Pads to four hex digits: 0xe9 gives "U+00E9".
QString unitName(unsigned short unit)
{
    return QStringLiteral("U+%1").arg(unit, 4, 16, QLatin1Char('0')).toUpper();
}

// Collects the outline's contours as closed rings, curves cut into chords.
struct Flattener
{
    std::list<std::vector<float>>* rings = nullptr;
    double scale = 1.0;     // font units to output units
    double tolerance = 1.0; // in font units
    std::vector<float> ring;
    // The current point in unscaled font units; FreeType hands a curve callback no start point, so
    // it is kept here.
    double lastX = 0.0, lastY = 0.0;

    void add(double x, double y)
    {
        // Recorded before the duplicate test, so the next curve starts at the exact point even
        // when its vertex is dropped.
        lastX = x;
        lastY = y;
        // Compared after rounding to float, where distinct font positions can coincide and would
        // leave an edge of zero length.
        const float fx = float(x * scale), fy = float(y * scale);
        if (ring.size() >= 2 && ring[ring.size() - 2] == fx && ring.back() == fy)
            return;
        ring.push_back(fx);
        ring.push_back(fy);
    }

    void finish()
    {
        if (ring.size() >= 4 && (ring[0] != ring[ring.size() - 2] || ring[1] != ring.back())) {
            ring.push_back(ring[0]);
            ring.push_back(ring[1]);
        }
        // Three distinct points and the repeated first: anything less encloses nothing.
        if (ring.size() >= 8)
            rings->push_back(std::move(ring));
        // Drops a ring too small to keep and gives a moved-from vector a known empty state.
        ring.clear();
    }

    // Segments for a curve whose parameter-space second derivative is at most 2 k.
    int segments(double k) const
    {
        // Solves k / (4 n^2) <= tolerance for n. With a tolerance of 0.5 and k = 200 that is
        // sqrt(100) = 10 segments; a straight curve has k = 0 and is raised to 1.
        const int n = int(std::ceil(std::sqrt(k / (4.0 * tolerance))));
        return std::clamp(n, 1, kMaxCurveSegments);
    }
};

Flattener& flattener(void* user)
{
    return *static_cast<Flattener*>(user);
}

// FreeType reports the start of a contour but not its end, so the previous ring is closed here; on
// the first call it is empty and nothing is added.
int moveTo(const FT_Vector* to, void* user)
{
    Flattener& f = flattener(user);
    f.finish();
    f.add(double(to->x), double(to->y));
    return 0;
}

// Zero lets the decomposition go on; another value would stop it with an error.
int lineTo(const FT_Vector* to, void* user)
{
    flattener(user).add(double(to->x), double(to->y));
    return 0;
}

// Chord error of a quadratic piece over a parameter step h is at most |p0 - 2 p1 + p2| h^2 / 4.
int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    Flattener& f = flattener(user);
    const double x0 = f.lastX, y0 = f.lastY;
    const double x1 = double(control->x), y1 = double(control->y);
    const double x2 = double(to->x), y2 = double(to->y);
    const int n = f.segments(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2));
    // The start is already in the ring and the end is added below from its given coordinates, so
    // the loop makes inner points only.
    for (int i = 1; i < n; ++i) {
        const double t = double(i) / n, s = 1.0 - t;
        f.add(s * s * x0 + 2 * s * t * x1 + t * t * x2, s * s * y0 + 2 * s * t * y1 + t * t * y2);
    }
    f.add(x2, y2);
    return 0;
}

// For a cubic the bound is 3 M h^2 / 4 with M the larger of the two second differences.
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    Flattener& f = flattener(user);
    const double x0 = f.lastX, y0 = f.lastY;
    const double x1 = double(c1->x), y1 = double(c1->y);
    const double x2 = double(c2->x), y2 = double(c2->y);
    const double x3 = double(to->x), y3 = double(to->y);
    const double m = std::max(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2), std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
    // A cubic's second derivative is at most 6 M, which is 2 k for k = 3 M. With M = 100 and a
    // tolerance of 0.5, sqrt(150) rounds up to 13 segments.
    const int n = f.segments(3.0 * m);
    for (int i = 1; i < n; ++i) {
        const double t = double(i) / n, s = 1.0 - t;
        const double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
        f.add(a * x0 + b * x1 + c * x2 + d * x3, a * y0 + b * y1 + c * y2 + d * y3);
    }
    f.add(x3, y3);
    return 0;
}

} // namespace

struct FreeTypeWord2D::Face
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // Tells a family never asked for from one that failed to open.
    bool familySet = false;

    ~Face()
    {
        // The face must go before the library, which would otherwise free it and leave a dangling
        // pointer to release.
        close();
        if (library)
            FT_Done_FreeType(library);
    }

    void close()
    {
        if (face)
            FT_Done_Face(face);
        face = nullptr;
    }

    bool open(const QString& family)
    {
        // Closed before the search, so a failed open leaves no face rather than the former one.
        close();
        FontFile file;
        if (!findFontFile(file, family))
            return false;
        if (FT_New_Face(library, file.path.constData(), file.index, &face) != 0) {
            face = nullptr;
            return false;
        }
        // Bitmap faces have no outline to extrude.
        if (!FT_IS_SCALABLE(face)) {
            close();
            return false;
        }
        return true;
    }

    QString name() const { return face && face->family_name ? QString::fromUtf8(face->family_name) : QString(); }
};

FreeTypeWord2D::FreeTypeWord2D() : m_face(new Face)
{
    // The constructor reports nothing; setFamily turns the null library into an error message.
    if (FT_Init_FreeType(&m_face->library) != 0)
        m_face->library = nullptr;
}

FreeTypeWord2D::~FreeTypeWord2D() = default;

void FreeTypeWord2D::setFamily(const QString& family)
{
    // Set before opening, so makeWord does not repeat a failed search for every character.
    m_face->familySet = true;
    m_error.clear();
    if (!m_face->library) {
        m_error = QStringLiteral("the FreeType library could not be started");
        return;
    }
    // The default face is tried only if the family fails, and its success counts as no error;
    // faceName shows which face was taken.
    if (m_face->open(family) || m_face->open(QString()))
        return;
    m_error = QStringLiteral("no outline font could be opened for the family \"%1\", nor a default sans font").arg(family);
}

bool FreeTypeWord2D::makeWord(unsigned short unit, bool bold, bool italic)
{
    contours.clear();
    if (!m_face->familySet)
        setFamily(QString());
    FT_Face face = m_face->face;
    if (!face) {
        // Keeps the more exact reason setFamily may have left.
        if (m_error.isEmpty())
            m_error = QStringLiteral("no font is open");
        return false;
    }
    const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(unit));
    // Index 0 is the font's missing-glyph shape, which must not be drawn as if it were the
    // character.
    if (index == 0) {
        m_error = QStringLiteral("the font \"%1\" has no glyph for %2").arg(m_face->name(), unitName(unit));
        return false;
    }
    // Unscaled and unhinted: the outline in the face's own design units.
    FT_Error error = FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP);
    if (error == 0 && face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        error = FT_Err_Invalid_Glyph_Format;
    // This outline lives in the face's glyph slot and is altered in place by bold and italic; each
    // call reloads the glyph, so the changes do not add up.
    FT_Outline* outline = &face->glyph->outline;
    const double em = face->units_per_EM > 0 ? double(face->units_per_EM) : 1000.0;
    // Strength is in font units: an em of 2048 gives 85. Emboldening comes before the shear, so it
    // works on the upright shape.
    if (error == 0 && bold)
        error = FT_Outline_Embolden(outline, FT_Pos(em / 24));
    if (error != 0) {
        m_error = QStringLiteral("the glyph %1 of the font \"%2\" could not be loaded (FreeType error %3)")
                      .arg(unitName(unit), m_face->name())
                      .arg(error);
        return false;
    }
    if (italic) {
        // Adds about 0.2126 y to x: a point 700 units above the baseline moves some 149 to the
        // right, one on the baseline stays.
        FT_Matrix shear{0x10000, kItalicShear, 0, 0x10000};
        FT_Outline_Transform(outline, &shear);
    }

    Flattener f;
    f.rings = &contours;
    // With an em of 2048, a coordinate of 1024 becomes 5.0, and the tolerance below is 1.024 font
    // units.
    f.scale = kEmSize / em;
    f.tolerance = kFlatness * em;
    const FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    error = FT_Outline_Decompose(outline, &funcs, &f);
    // The last contour has no following moveTo to close it.
    f.finish();
    if (error != 0) {
        // Rings completed before the error are dropped, so a false return leaves contours empty.
        contours.clear();
        m_error = QStringLiteral("the outline of %1 in the font \"%2\" is broken (FreeType error %3)")
                      .arg(unitName(unit), m_face->name())
                      .arg(error);
        return false;
    }
    m_error.clear();
    return true;
}

QString FreeTypeWord2D::errMesg() const
{
    return m_error;
}

QString FreeTypeWord2D::faceName() const
{
    return m_face->name();
}

} // namespace bvk
