#pragma once

// CGAL's corefinement booleans, compiled once for the library in CommonBoolean.cpp: their
// templates dominate the compile time of any unit that includes them.

#include "bv_core/bv_core.h"

namespace bv {
namespace detail {

enum class Boolean_op { Union, Difference, Intersection };

// PMP::corefine_and_compute_union, _difference or _intersection of a and b into out. Both inputs
// are cut, even on failure; CGAL's exceptions pass through.
bool corefine_boolean(Surface_mesh& a, Surface_mesh& b, Surface_mesh& out, Boolean_op op);

} // namespace detail
} // namespace bv
