/*
 * Turns single text lines into points and polygon index lists and counts the face lines it has to
 * leave out. Each line is split into tokens first, and the index readers end in
 * gf_parseIndexList(), which appends a whole face or nothing. Stored indices are not compared with
 * the vertex count here, so whoever builds a mesh from them must do that.
 */
#include "formats/MeshLists3D.h"

#include "foundation/KeyValueConfig.h"
#include "foundation/TextHelpers.h"
#include "params/NumberLists.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

QByteArrayList lineTokens(const std::string& line, char separator)
{
    QByteArrayList tokens;
    gf_splitText(tokens, QByteArray::fromStdString(line), separator);
    return tokens;
}

// Clamped rather than wrapped, so that a huge index stays out of range instead of naming a
// real vertex.
int clampToInt(qint64 v)
{
    const qint64 lo = std::numeric_limits<int>::min();
    const qint64 hi = std::numeric_limits<int>::max();
    return int(std::max(lo, std::min(hi, v)));
}

int readIndex(const QByteArray& token)
{
    qint64 v = 0;
    return gf_parseInt64(token, v) ? clampToInt(v) : 0;
}

} // namespace

namespace bvk {

bool MeshLists3D::addCountedFace(const std::string& line, char separator, int first)
{
    const QByteArrayList tokens = lineTokens(line, separator);
    if (first < 0 || tokens.size() <= first)
        return false;
    const int count = readIndex(tokens[first]);
    if (count < 0) {
        ++negativeCounts;
        return false;
    }
    // Subtracting from the token count avoids an overflow that adding a huge count to first could
    // cause. "4 0 1 2" from token 0 leaves three tokens for four corners and is counted as
    // oversize.
    if (count > tokens.size() - first - 1) {
        ++oversizeCounts;
        return false;
    }
    // Counts of 0 to 2 are turned down in the call without raising either counter. With 10
    // vertices read so far, "3 0 1 -1" becomes 0, 1, 9.
    return gf_parseIndexList(faces, tokens, first + 1, count, int(std::min<size_t>(vertices.size(), INT32_MAX)));
}

} // namespace bvk

bool gf_parsePoint3Tokens(std::vector<bvk::Point<3, float>>& points, const std::string& line, char separator,
                          int first)
{
    const QByteArrayList tokens = lineTokens(line, separator);
    if (first < 0 || tokens.size() < first + 3)
        return false;
    points.push_back({gf_toFloat(tokens[first], 0.f), gf_toFloat(tokens[first + 1], 0.f),
                      gf_toFloat(tokens[first + 2], 0.f)});
    return true;
}

bool gf_parseIndexList(std::vector<std::vector<int>>& faces, const QByteArrayList& tokens, int first, int count,
                       int offset)
{
    if (count < 3 || first < 0 || first > tokens.size() || count > tokens.size() - first)
        return false;
    std::vector<int> face(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        const int v = readIndex(tokens[first + i]);
        // The sum is formed in 64 bits and clamped. A value reaching back too far stays negative,
        // as -5 with offset 4 gives -1.
        face[size_t(i)] = v < 0 ? clampToInt(qint64(v) + offset) : v;
    }
    faces.push_back(std::move(face));
    return true;
}

bool gf_parseIndexLine(std::vector<std::vector<int>>& faces, const std::string& line, char separator, int first)
{
    const QByteArrayList tokens = lineTokens(line, separator);
    if (first < 0 || tokens.size() < first + 3)
        return false;
    // Offset 0 leaves negative indices as they are, and every token after first becomes a corner.
    return gf_parseIndexList(faces, tokens, first, tokens.size() - first, 0);
}

bool gf_finitePoint(const bvk::Point<3, float>& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool gf_finitePoints(const std::vector<bvk::Point<3, float>>& points)
{
    return std::all_of(points.begin(), points.end(), gf_finitePoint);
}

size_t gf_linesLeft(const std::string& text, size_t from, size_t end)
{
    end = std::min(end, text.size());
    if (from >= end)
        return 0;
    // The 1 stands for a last line without a line end; "a\nb\n" therefore gives 3, one more than
    // its lines, which an upper bound allows.
    return size_t(std::count(text.begin() + std::ptrdiff_t(from), text.begin() + std::ptrdiff_t(end), '\n')) + 1;
}

void gf_appendCountedFace(TextListWriter& writer, const uint32_t corners[3])
{
    gf_appendDecimal(writer, 3);
    for (int k = 0; k < 3; ++k)
        writer.addUInt(corners[k]);
    writer.endLine();
}
