#include "supports/SprtFaceGrid.h"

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

} // namespace

SprtFaceGrid::SprtFaceGrid(const SprtFace* faces, const std::vector<int>& ids) : m_faces(faces)
{
    std::vector<int> up;
    // Faces with a corner beyond the floats have a box that may not cover them: they go into
    // every cell, so the walk still meets them.
    std::vector<char> everywhere;
    up.reserve(ids.size());
    for (int id : ids) {
        const SprtFace& f = faces[id];
        if (!(f.normal.z > 0.0f))
            continue;
        const bool finite = finiteCorners(f);
        up.push_back(id);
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
    for (;;) {
        m_cell = float(cell);
        m_columns = int(std::min(4096.0, std::floor(width / m_cell) + 1.0));
        m_rows = int(std::min(4096.0, std::floor(height / m_cell) + 1.0));
        const uint64_t cells = uint64_t(m_columns) * uint64_t(m_rows);
        uint64_t entries = 0;
        for (size_t k = 0; k < up.size(); ++k) {
            if (everywhere[k]) {
                entries += cells;
                continue;
            }
            const SprtFace& f = faces[up[k]];
            entries += uint64_t(column(f.box.x1) - column(f.box.x0) + 1) * uint64_t(row(f.box.y1) - row(f.box.y0) + 1);
        }
        if (entries <= budget || cells == 1)
            break;
        cell *= 2.0;
    }
    // Counting pass, then filling in list order so that each cell keeps the walk's order.
    const size_t cells = size_t(m_columns) * size_t(m_rows);
    m_start.assign(cells + 1, 0);
    auto forCells = [&](size_t k, auto&& visit) {
        if (everywhere[k]) {
            for (size_t c = 0; c < cells; ++c)
                visit(c);
            return;
        }
        const SprtFace& f = faces[up[k]];
        const int c0 = column(f.box.x0), c1 = column(f.box.x1);
        const int r0 = row(f.box.y0), r1 = row(f.box.y1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                visit(size_t(r) * size_t(m_columns) + size_t(c));
    };
    for (size_t k = 0; k < up.size(); ++k)
        forCells(k, [&](size_t c) { ++m_start[c + 1]; });
    for (size_t c = 0; c < cells; ++c)
        m_start[c + 1] += m_start[c];
    m_ids.resize(size_t(m_start[cells]));
    std::vector<int> fill(m_start.begin(), m_start.end() - 1);
    for (size_t k = 0; k < up.size(); ++k)
        forCells(k, [&](size_t c) { m_ids[size_t(fill[c]++)] = up[k]; });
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
    // The positions of the faces whose widened box meets the window.
    std::vector<int> inside;
    std::vector<std::array<float, 4>> boxes;
    for (size_t k = 0; k < ids.size(); ++k) {
        const bvk::Primitive<3, 2, float>& b = faces[ids[k]].box;
        const std::array<float, 4> g = {b.x0 - grow, b.y0 - grow, b.x1 + grow, b.y1 + grow};
        if (!(g[2] >= window.x0 && g[0] <= window.x1 && g[3] >= window.y0 && g[1] <= window.y1))
            continue;
        inside.push_back(int(k));
        boxes.push_back(g);
    }
    // About a cell per face at the least; coarser while large boxes would fill too many cells.
    double size = std::max({double(cell), std::sqrt(width * height / 4.0e6), width / 4096.0, height / 4096.0});
    const uint64_t budget = 8 * uint64_t(inside.size()) + 4096;
    for (;;) {
        m_cell = float(size);
        m_columns = int(std::min(4096.0, std::floor(width / m_cell) + 1.0));
        m_rows = int(std::min(4096.0, std::floor(height / m_cell) + 1.0));
        uint64_t entries = 0;
        for (const std::array<float, 4>& g : boxes)
            entries += uint64_t(column(g[2]) - column(g[0]) + 1) * uint64_t(row(g[3]) - row(g[1]) + 1);
        if (entries <= budget || (m_columns == 1 && m_rows == 1))
            break;
        size *= 2.0;
    }
    const size_t cells = size_t(m_columns) * size_t(m_rows);
    m_start.assign(cells + 1, 0);
    const auto forCells = [&](const std::array<float, 4>& g, auto&& visit) {
        for (int r = row(g[1]); r <= row(g[3]); ++r)
            for (int c = column(g[0]); c <= column(g[2]); ++c)
                visit(size_t(r) * size_t(m_columns) + size_t(c));
    };
    for (const std::array<float, 4>& g : boxes)
        forCells(g, [&](size_t c) { ++m_start[c + 1]; });
    for (size_t c = 0; c < cells; ++c)
        m_start[c + 1] += m_start[c];
    m_at.resize(size_t(m_start[cells]));
    std::vector<int> fill(m_start.begin(), m_start.end() - 1);
    for (size_t k = 0; k < inside.size(); ++k)
        forCells(boxes[k], [&](size_t c) { m_at[size_t(fill[c]++)] = inside[k]; });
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
