#include "supports/SprtFaceGrid.h"

#include <algorithm>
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
