#include "supports/SprtFaceGrid.h"

#include "supports/SprtParallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>

using bvk::Point;
using bvk::SprtFace;
using bvk::SprtFaceGrid;

namespace {

bool finiteCorners(const SprtFace& f)
{
    const float v[9] = {f.a.x, f.a.y, f.a.z, f.b.x, f.b.y, f.b.z, f.c.x, f.c.y, f.c.z};
    return std::all_of(v, v + 9, [](float x) { return std::isfinite(x); });
}

int clampedCell(float v, float origin, float cell, int count)
{
    const float k = std::floor((v - origin) / cell);
    if (!(k > 0.0f))
        return 0;
    return k >= float(count - 1) ? count - 1 : int(k);
}

// First and last column, first and last row of an item's cells.
using CellSpan = std::array<int, 4>;

// spans[k] := span(k) for every item, in parallel; returns how many cell entries they make.
template <typename Span>
uint64_t findSpans(std::vector<CellSpan>& spans, Span&& span)
{
    gf_runSprtItems(spans.size(), [&](size_t k) { spans[k] = span(k); }, nullptr);
    uint64_t entries = 0;
    for (const CellSpan& c : spans)
        entries += uint64_t(c[1] - c[0] + 1) * uint64_t(c[3] - c[2] + 1);
    return entries;
}

// Cell c of the columns wide grid gets value(k) of every item k whose span holds it, in item
// order: values[start[c] .. start[c + 1]).
template <typename Value>
void fillCells(std::vector<int>& start, std::vector<int>& values, const std::vector<CellSpan>& spans, int columns,
               size_t cells, Value&& value)
{
    start.assign(cells + 1, 0);
    const auto forCells = [&](const CellSpan& s, auto&& visit) {
        for (int r = s[2]; r <= s[3]; ++r)
            for (int c = s[0]; c <= s[1]; ++c)
                visit(size_t(r) * size_t(columns) + size_t(c));
    };
    for (const CellSpan& s : spans)
        forCells(s, [&](size_t c) { ++start[c + 1]; });
    for (size_t c = 0; c < cells; ++c)
        start[c + 1] += start[c];
    values.resize(size_t(start[cells]));
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (size_t k = 0; k < spans.size(); ++k)
        forCells(spans[k], [&](size_t c) { values[size_t(fill[c]++)] = value(k); });
}

} // namespace

SprtFaceGrid::SprtFaceGrid(const SprtFace* faces, const std::vector<int>& ids) : m_faces(faces)
{
    // Which faces are up and finite is asked in parallel; the list keeps the ids' order.
    std::vector<char> kinds(ids.size(), 0); // 0 not up, 1 up, 2 up with a corner beyond the floats
    gf_runSprtItems(
        ids.size(),
        [&](size_t k) {
            const SprtFace& f = faces[ids[k]];
            if (f.normal.z > 0.0f)
                kinds[k] = finiteCorners(f) ? 1 : 2;
        },
        nullptr);
    std::vector<int> up;
    // Faces with a corner beyond the floats have a box that may not cover them: they go into
    // every cell, so the walk still meets them.
    std::vector<char> everywhere;
    up.reserve(ids.size());
    for (size_t k = 0; k < ids.size(); ++k) {
        if (kinds[k] == 0)
            continue;
        const SprtFace& f = faces[ids[k]];
        const bool finite = kinds[k] == 1;
        up.push_back(ids[k]);
        everywhere.push_back(finite ? 0 : 1);
        m_anyEverywhere = m_anyEverywhere || !finite;
        if (!finite)
            continue;
        if (m_x1 < m_x0) {
            m_x0 = f.box.x0, m_y0 = f.box.y0, m_x1 = f.box.x1, m_y1 = f.box.y1;
            continue;
        }
        m_x0 = std::min(m_x0, f.box.x0);
        m_y0 = std::min(m_y0, f.box.y0);
        m_x1 = std::max(m_x1, f.box.x1);
        m_y1 = std::max(m_y1, f.box.y1);
    }
    if (up.empty())
        return;
    if (m_x1 < m_x0)
        m_x0 = m_y0 = m_x1 = m_y1 = 0.0f;
    // About one cell per face; coarser while large faces would fill too many cells.
    const double width = std::max(double(m_x1) - m_x0, 1e-3);
    const double height = std::max(double(m_y1) - m_y0, 1e-3);
    double cell = std::sqrt(width * height / double(up.size()));
    cell = std::max({cell, width / 4096.0, height / 4096.0});
    const uint64_t budget = 8 * uint64_t(up.size()) + 4096;
    std::vector<CellSpan> spans(up.size());
    for (;;) {
        m_cell = float(cell);
        m_columns = int(std::min(4096.0, std::floor(width / m_cell) + 1.0));
        m_rows = int(std::min(4096.0, std::floor(height / m_cell) + 1.0));
        const uint64_t entries = findSpans(spans, [&](size_t k) {
            const SprtFace& f = faces[up[k]];
            return everywhere[k] ? CellSpan{0, m_columns - 1, 0, m_rows - 1}
                                 : CellSpan{column(f.box.x0), column(f.box.x1), row(f.box.y0), row(f.box.y1)};
        });
        if (entries <= budget || uint64_t(m_columns) * uint64_t(m_rows) == 1)
            break;
        cell *= 2.0;
    }
    // Filled in list order so that each cell keeps the walk's order.
    fillCells(m_start, m_ids, spans, m_columns, size_t(m_columns) * size_t(m_rows), [&](size_t k) { return up[k]; });
}

int SprtFaceGrid::column(float x) const
{
    return clampedCell(x, m_x0, m_cell, m_columns);
}

int SprtFaceGrid::row(float y) const
{
    return clampedCell(y, m_y0, m_cell, m_rows);
}

void SprtFaceGrid::candidates(const int*& begin, const int*& end, float x, float y) const
{
    begin = end = m_ids.data();
    if (m_start.empty())
        return;
    size_t c = 0;
    if (x >= m_x0 && x <= m_x1 && y >= m_y0 && y <= m_y1)
        c = size_t(row(y)) * size_t(m_columns) + size_t(column(x));
    else if (!m_anyEverywhere)
        return;
    // Outside every finite box only the faces in every cell can be hit; any cell holds them,
    // and its other faces miss.
    begin = m_ids.data() + m_start[c];
    end = m_ids.data() + m_start[c + 1];
}

using bvk::FaceBoxCells;

FaceBoxCells::FaceBoxCells(const SprtFace* faces, const std::vector<int>& ids, const bvk::Primitive<2, 2, float>& window,
                           float cell, float grow)
    : m_list(&ids), m_window(window)
{
    const double width = double(window.x1) - window.x0, height = double(window.y1) - window.y0;
    if (faces == nullptr || window.isEmpty() || !(width >= 0.0) || !(height >= 0.0) || !std::isfinite(width) ||
        !std::isfinite(height) || !(cell > 0.0f))
        return;
    // The positions of the faces whose widened box meets the window, asked in parallel.
    std::vector<char> meets(ids.size(), 0);
    gf_runSprtItems(
        ids.size(),
        [&](size_t k) {
            const bvk::Primitive<3, 2, float>& b = faces[ids[k]].box;
            meets[k] = b.x1 + grow >= window.x0 && b.x0 - grow <= window.x1 && b.y1 + grow >= window.y0 &&
                       b.y0 - grow <= window.y1;
        },
        nullptr);
    std::vector<int> inside;
    for (size_t k = 0; k < ids.size(); ++k)
        if (meets[k] != 0)
            inside.push_back(int(k));
    // About a cell per face at the least; coarser while large boxes would fill too many cells.
    double size = std::max({double(cell), std::sqrt(width * height / 4.0e6), width / 4096.0, height / 4096.0});
    const uint64_t budget = 8 * uint64_t(inside.size()) + 4096;
    std::vector<CellSpan> spans(inside.size());
    for (;;) {
        m_cell = float(size);
        m_columns = int(std::min(4096.0, std::floor(width / m_cell) + 1.0));
        m_rows = int(std::min(4096.0, std::floor(height / m_cell) + 1.0));
        const uint64_t entries = findSpans(spans, [&](size_t k) {
            const bvk::Primitive<3, 2, float>& b = faces[ids[size_t(inside[k])]].box;
            return CellSpan{column(b.x0 - grow), column(b.x1 + grow), row(b.y0 - grow), row(b.y1 + grow)};
        });
        if (entries <= budget || (m_columns == 1 && m_rows == 1))
            break;
        size *= 2.0;
    }
    fillCells(m_start, m_at, spans, m_columns, size_t(m_columns) * size_t(m_rows), [&](size_t k) { return inside[k]; });
}

int FaceBoxCells::column(float x) const
{
    return clampedCell(x, m_window.x0, m_cell, m_columns);
}

int FaceBoxCells::row(float y) const
{
    return clampedCell(y, m_window.y0, m_cell, m_rows);
}

void FaceBoxCells::atPoint(std::vector<int>& out, float x, float y) const
{
    out.clear();
    if (m_start.empty() || !(x >= m_window.x0 && x <= m_window.x1 && y >= m_window.y0 && y <= m_window.y1))
        return;
    const size_t c = size_t(row(y)) * size_t(m_columns) + size_t(column(x));
    for (int k = m_start[c]; k < m_start[c + 1]; ++k)
        out.push_back((*m_list)[size_t(m_at[size_t(k)])]);
}

void FaceBoxCells::inRect(std::vector<int>& out, const bvk::Primitive<2, 2, float>& rect) const
{
    out.clear();
    if (m_start.empty() || rect.isEmpty() || !(rect.x1 >= m_window.x0 && rect.x0 <= m_window.x1 &&
                                                rect.y1 >= m_window.y0 && rect.y0 <= m_window.y1))
        return;
    std::vector<int> at;
    for (int r = row(rect.y0); r <= row(rect.y1); ++r)
        for (int c = column(rect.x0); c <= column(rect.x1); ++c) {
            const size_t cell = size_t(r) * size_t(m_columns) + size_t(c);
            at.insert(at.end(), m_at.begin() + m_start[cell], m_at.begin() + m_start[cell + 1]);
        }
    const size_t listSize = m_list->size();
    if (at.size() * 8 >= listSize) {
        // A large share of the list: marks in list order instead of a sort.
        std::vector<char> seen(listSize, 0);
        for (int k : at)
            seen[size_t(k)] = 1;
        for (size_t k = 0; k < listSize; ++k)
            if (seen[k] != 0)
                out.push_back((*m_list)[k]);
        return;
    }
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    out.reserve(at.size());
    for (int k : at)
        out.push_back((*m_list)[size_t(k)]);
}

Point<3, float> gf_castDown(const Point<3, float>& p, const SprtFaceGrid& ground)
{
    const int* begin = nullptr;
    const int* end = nullptr;
    ground.candidates(begin, end, p.x, p.y);
    return gf_castDown(p, ground.faces(), begin, end);
}

Point<3, float> gf_findBase(const Point<3, float>& top, const SprtFaceGrid& ground, float r)
{
    // The column's section meets the highest surface under any of its samples first: a base
    // taken from a deeper sample would carry the column through the material under the others.
    std::vector<Point<3, float>> samples;
    gf_crossSamples(samples, top, r);
    float z = 0.0f;
    for (const Point<3, float>& s : samples)
        z = std::max(z, gf_castDown(s, ground).z);
    return {top.x, top.y, z};
}
