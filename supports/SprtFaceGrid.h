#pragma once

// Up faces bucketed by their boxes on a uniform grid in x and y, so that a vertical ray down
// tests only the faces whose box covers it. Built once from a face list and then only read, so
// any number of workers may share one.

#include "foundation/MemoryHints.h"
#include "supports/SprtFace.h"

#include <vector>

namespace bvk {

class SprtFaceGrid
{
public:
    // Keeps the up faces (normal z above 0) among ids; faces must outlive the grid.
    SprtFaceGrid(const SprtFace* faces, const std::vector<int>& ids);

    const SprtFace* faces() const { return m_faces; }
    // The up faces whose box may cover (x, y), in the order of the list the grid was built
    // from; empty outside every box.
    void candidates(const int*& begin, const int*& end, float x, float y) const;

private:
    int column(float x) const;
    int row(float y) const;

    const SprtFace* m_faces = nullptr;
    float m_x0 = 0.0f, m_y0 = 0.0f, m_x1 = -1.0f, m_y1 = -1.0f;
    float m_cell = 1.0f;
    int m_columns = 0, m_rows = 0;
    bool m_anyEverywhere = false;
    // Cell c holds m_ids[m_start[c] .. m_start[c + 1]).
    UnfilledVector<int> m_start;
    UnfilledVector<int> m_ids;
};

// Faces of a list bucketed by their boxes, widened by grow, on square cells over a window, for
// the questions "which faces may be near this point" and "which may overlap this rectangle"
// without a walk over the whole list. Faces that lie outside the window are left out.
class FaceBoxCells
{
public:
    // cell: the wanted cell size; coarser where the boxes would fill too many cells.
    FaceBoxCells(const SprtFace* faces, const std::vector<int>& ids, const Primitive<2, 2, float>& window, float cell,
                 float grow);

    // The ids of the cell that holds (x, y), in list order; nothing outside the window.
    void atPoint(std::vector<int>& out, float x, float y) const;
    // Every id whose cells meet the rectangle, once, in list order.
    void inRect(std::vector<int>& out, const Primitive<2, 2, float>& rect) const;

private:
    int column(float x) const;
    int row(float y) const;

    const std::vector<int>* m_list = nullptr;
    Primitive<2, 2, float> m_window;
    float m_cell = 1.0f;
    int m_columns = 0, m_rows = 0;
    // Cell c holds the positions in the list m_at[m_start[c] .. m_start[c + 1]), ascending.
    UnfilledVector<int> m_start;
    UnfilledVector<int> m_at;
};

} // namespace bvk

// gf_castDown over the grid's faces: the same point, ties broken the same way.
bvk::Point<3, float> gf_castDown(const bvk::Point<3, float>& p, const bvk::SprtFaceGrid& ground);
// gf_findBase over the grid's faces.
bvk::Point<3, float> gf_findBase(const bvk::Point<3, float>& top, const bvk::SprtFaceGrid& ground, float r);
