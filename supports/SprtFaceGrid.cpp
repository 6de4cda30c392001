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

// First and last column, first and last row of an item's cells: at most 4096 of each, so
// 16 bits hold them and a span takes 8 bytes.
using CellSpan = std::array<uint16_t, 4>;

CellSpan cellSpan(int c0, int c1, int r0, int r1)
{
    return {uint16_t(c0), uint16_t(c1), uint16_t(r0), uint16_t(r1)};
}

// spans[k] := span(k) for every item, in parallel; returns how many cell entries they make.
template <typename Span>
uint64_t findSpans(UnfilledVector<CellSpan>& spans, Span&& span)
{
    constexpr size_t kChunk = 4096;
    std::vector<uint64_t> entries((spans.size() + kChunk - 1) / kChunk, 0);
    gf_runSprtItems(
        entries.size(),
        [&](size_t b) {
            // Summed apart: neighbouring chunks' sums share a cache line.
            uint64_t sum = 0;
            for (size_t k = b * kChunk; k < std::min(spans.size(), (b + 1) * kChunk); ++k) {
                const CellSpan c = spans[k] = span(k);
                sum += uint64_t(c[1] - c[0] + 1) * uint64_t(c[3] - c[2] + 1);
            }
            entries[b] = sum;
        },
        nullptr, 1);
    uint64_t all = 0;
    for (const uint64_t e : entries)
        all += e;
    return all;
}

// Items one hand-out of the cell fill takes, and the most row bands the cells are split into:
// fixed numbers, so that the lists never depend on the threads.
constexpr size_t kItemsPerBlock = 16384;
constexpr int kMostBands = 64;

// Cell c of the columns wide grid gets value(k) of every item k whose span holds it, in item
// order: values[start[c] .. start[c + 1]). The cells are split into bands of whole rows: the
// items are first listed per band in blocks, then each band counts and fills its own cells.
template <typename Value>
void fillCells(UnfilledVector<int>& start, UnfilledVector<int>& values, const UnfilledVector<CellSpan>& spans,
               int columns, size_t cells, Value&& value)
{
    const int rows = columns > 0 ? int(cells / size_t(columns)) : 0;
    values.clear();
    if (rows <= 0) {
        start.assign(cells + 1, 0);
        return;
    }
    start.resize(cells + 1);
    start[0] = 0;
    const int bandRows = (rows + kMostBands - 1) / kMostBands;
    const size_t bands = size_t((rows + bandRows - 1) / bandRows);
    const size_t blocks = (spans.size() + kItemsPerBlock - 1) / kItemsPerBlock;
    // at[b * bands + band]: items of block b in the band; then where block b writes there.
    std::vector<size_t> at(blocks * bands, 0);
    const auto forBlockBands = [&](size_t b, auto&& visit) {
        const size_t end = std::min(spans.size(), (b + 1) * kItemsPerBlock);
        for (size_t k = b * kItemsPerBlock; k < end; ++k)
            for (int band = spans[k][2] / bandRows; band <= spans[k][3] / bandRows; ++band)
                visit(k, size_t(band));
    };
    gf_runSprtItems(blocks, [&](size_t b) { forBlockBands(b, [&](size_t, size_t band) { ++at[b * bands + band]; }); },
                    nullptr, 1);
    std::vector<size_t> bandStart(bands + 1, 0);
    size_t listed = 0;
    for (size_t band = 0; band < bands; ++band) {
        bandStart[band] = listed;
        for (size_t b = 0; b < blocks; ++b) {
            const size_t n = at[b * bands + band];
            at[b * bands + band] = listed;
            listed += n;
        }
    }
    bandStart[bands] = listed;
    UnfilledVector<int> bandItems(listed);
    gf_runSprtItems(
        blocks, [&](size_t b) { forBlockBands(b, [&](size_t k, size_t band) { bandItems[at[b * bands + band]++] = int(k); }); },
        nullptr, 1);
    // Each band's cells: counts into start[c + 1], then the band's entries.
    std::vector<size_t> entries(bands, 0);
    const auto forBandCells = [&](size_t band, auto&& visit) {
        const int r0 = int(band) * bandRows, r1 = std::min(rows, r0 + bandRows) - 1;
        for (size_t i = bandStart[band]; i < bandStart[band + 1]; ++i) {
            const CellSpan& s = spans[size_t(bandItems[i])];
            for (int r = std::max(int(s[2]), r0); r <= std::min(int(s[3]), r1); ++r)
                for (int c = s[0]; c <= int(s[1]); ++c)
                    visit(size_t(bandItems[i]), size_t(r) * size_t(columns) + size_t(c));
        }
    };
    const auto bandCells = [&](size_t band) {
        const size_t first = size_t(band) * size_t(bandRows) * size_t(columns);
        return std::make_pair(first, std::min(cells, first + size_t(bandRows) * size_t(columns)));
    };
    gf_runSprtItems(
        bands,
        [&](size_t band) {
            const auto range = bandCells(band);
            std::fill(start.begin() + ptrdiff_t(range.first + 1), start.begin() + ptrdiff_t(range.second + 1), 0);
            forBandCells(band, [&](size_t, size_t c) { ++start[c + 1]; });
            size_t sum = 0;
            for (size_t c = range.first; c < range.second; ++c)
                sum += size_t(start[c + 1]);
            entries[band] = sum;
        },
        nullptr, 1);
    std::vector<size_t> bandEntries(bands + 1, 0);
    for (size_t band = 0; band < bands; ++band)
        bandEntries[band + 1] = bandEntries[band] + entries[band];
    values.resize(bandEntries[bands]);
    gf_runSprtItems(
        bands,
        [&](size_t band) {
            const auto range = bandCells(band);
            // start[c] becomes the cell's first entry; start[c + 1] its next slot while filling.
            size_t next = bandEntries[band];
            for (size_t c = range.first; c < range.second; ++c) {
                const size_t n = size_t(start[c + 1]);
                start[c + 1] = int(next);
                next += n;
            }
            forBandCells(band, [&](size_t k, size_t c) { values[size_t(start[c + 1]++)] = value(k); });
        },
        nullptr, 1);
}

} // namespace

SprtFaceGrid::SprtFaceGrid(const SprtFace* faces, const std::vector<int>& ids) : m_faces(faces)
{
    // Which faces are up and finite is asked in parallel; the list keeps the ids' order.
    UnfilledVector<char> kinds(ids.size()); // 0 not up, 1 up, 2 up with a corner beyond the floats
    gf_runSprtItems(
        ids.size(),
        [&](size_t k) {
            const SprtFace& f = faces[ids[k]];
            kinds[k] = f.normal().z > 0.0f ? (finiteCorners(f) ? 1 : 2) : 0;
        },
        nullptr, 4096);
    std::vector<int> at;
    gf_selectSprtItems(at, ids.size(), [&](size_t k) { return kinds[k] != 0; });
    UnfilledVector<int> up(at.size());
    // Faces with a corner beyond the floats have a box that may not cover them: they go into
    // every cell, so the walk still meets them.
    UnfilledVector<char> everywhere(at.size());
    // The bounds of the finite boxes, per fixed piece of the list and then joined: minimum and
    // maximum do not depend on the order.
    constexpr size_t kPiece = 16384;
    std::vector<std::array<float, 4>> bounds((at.size() + kPiece - 1) / kPiece,
                                             std::array<float, 4>{0.0f, 0.0f, -1.0f, -1.0f});
    gf_runSprtItems(
        bounds.size(),
        [&](size_t b) {
            std::array<float, 4>& r = bounds[b];
            for (size_t j = b * kPiece; j < std::min(at.size(), (b + 1) * kPiece); ++j) {
                const size_t k = size_t(at[j]);
                up[j] = ids[k];
                everywhere[j] = kinds[k] == 2 ? 1 : 0;
                if (kinds[k] == 2)
                    continue;
                const bvk::Primitive<3, 2, float> box = faces[ids[k]].box();
                if (r[2] < r[0])
                    r = {box.x0, box.y0, box.x1, box.y1};
                r = {std::min(r[0], box.x0), std::min(r[1], box.y0), std::max(r[2], box.x1), std::max(r[3], box.y1)};
            }
        },
        nullptr, 1);
    for (size_t b = 0; b < bounds.size(); ++b) {
        const std::array<float, 4>& r = bounds[b];
        if (r[2] < r[0])
            continue;
        if (m_x1 < m_x0) {
            m_x0 = r[0], m_y0 = r[1], m_x1 = r[2], m_y1 = r[3];
            continue;
        }
        m_x0 = std::min(m_x0, r[0]);
        m_y0 = std::min(m_y0, r[1]);
        m_x1 = std::max(m_x1, r[2]);
        m_y1 = std::max(m_y1, r[3]);
    }
    m_anyEverywhere = std::find(everywhere.begin(), everywhere.end(), 1) != everywhere.end();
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
    UnfilledVector<CellSpan> spans(up.size());
    for (;;) {
        m_cell = float(cell);
        m_columns = int(std::min(4096.0, std::floor(width / m_cell) + 1.0));
        m_rows = int(std::min(4096.0, std::floor(height / m_cell) + 1.0));
        const uint64_t entries = findSpans(spans, [&](size_t k) {
            if (everywhere[k])
                return cellSpan(0, m_columns - 1, 0, m_rows - 1);
            const bvk::Primitive<3, 2, float> b = faces[up[k]].box();
            return cellSpan(column(b.x0), column(b.x1), row(b.y0), row(b.y1));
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
            const bvk::Primitive<3, 2, float> b = faces[ids[k]].box();
            meets[k] = b.x1 + grow >= window.x0 && b.x0 - grow <= window.x1 && b.y1 + grow >= window.y0 &&
                       b.y0 - grow <= window.y1;
        },
        nullptr);
    std::vector<int> inside;
    gf_selectSprtItems(inside, ids.size(), [&](size_t k) { return meets[k] != 0; });
    // About a cell per face at the least; coarser while large boxes would fill too many cells.
    double size = std::max({double(cell), std::sqrt(width * height / 4.0e6), width / 4096.0, height / 4096.0});
    const uint64_t budget = 8 * uint64_t(inside.size()) + 4096;
    UnfilledVector<CellSpan> spans(inside.size());
    for (;;) {
        m_cell = float(size);
        m_columns = int(std::min(4096.0, std::floor(width / m_cell) + 1.0));
        m_rows = int(std::min(4096.0, std::floor(height / m_cell) + 1.0));
        const uint64_t entries = findSpans(spans, [&](size_t k) {
            const bvk::Primitive<3, 2, float> b = faces[ids[size_t(inside[k])]].box();
            return cellSpan(column(b.x0 - grow), column(b.x1 + grow), row(b.y0 - grow), row(b.y1 + grow));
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
    return gf_castDown(p, ground.faces(), begin, end, true);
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
