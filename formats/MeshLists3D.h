#pragma once

// Vertex and polygon lists that the line-based mesh readers fill before building a Mesh3D,
// and the tokenisers of their lines. Tokens are the non-empty pieces between separators;
// a token without a leading number reads 0.

#include "geometry/Point.h"

#include <QByteArrayList>

#include <cstddef>
#include <cstdint>

#include <string>
#include <vector>

class TextListWriter;

namespace bvk {

struct MeshLists3D {
    std::vector<Point<3, float>> vertices;
    std::vector<std::vector<int>> faces; // one index list per polygon
    // Face lines addCountedFace left out: a negative corner count, more corners than the line holds.
    size_t negativeCounts = 0;
    size_t oversizeCounts = 0;

    // A face line "n i1 ... in" from token first on; negative indices count back from the
    // current vertex count. False when the line or the count falls short.
    bool addCountedFace(const std::string& line, char separator, int first);
};

} // namespace bvk

// Appends the point of tokens first .. first + 2; false (nothing appended) for a shorter line.
bool gf_parsePoint3Tokens(std::vector<bvk::Point<3, float>>& points, const std::string& line, char separator,
                          int first);
// Appends the count indices of tokens[first ..]; a negative value v is stored as v + offset.
// False below three indices or when the tokens end before count.
bool gf_parseIndexList(std::vector<std::vector<int>>& faces, const QByteArrayList& tokens, int first, int count,
                       int offset);
// False when a coordinate is infinite or not a number.
bool gf_finitePoint(const bvk::Point<3, float>& p);
// False when a coordinate of any point is infinite or not a number.
bool gf_finitePoints(const std::vector<bvk::Point<3, float>>& points);
// Lines that start in text[from, end): an upper bound for the records a line reader can find.
size_t gf_linesLeft(const std::string& text, size_t from, size_t end);
// Appends the indices of every token from first on; false below three.
bool gf_parseIndexLine(std::vector<std::vector<int>>& faces, const std::string& line, char separator, int first);
// The line "3 a b c" of a triangle with indices from 0, as addCountedFace reads it.
void gf_appendCountedFace(TextListWriter& writer, const uint32_t corners[3]);
