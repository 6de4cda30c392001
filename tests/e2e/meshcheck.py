"""Reads the STL files the program exports and judges convex parts in them, for the end-to-end
run: an exported file is split into its bodies (triangles joined by shared corners), and two
convex bodies overlap when no separating axis exists among their face normals and the cross
products of their edges."""

import itertools
import struct


def read_stl(path):
    """The triangles of a binary or ASCII STL file, each as three (x, y, z) tuples."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) >= 84:
        count = struct.unpack_from("<I", data, 80)[0]
        if 84 + 50 * count == len(data):
            tris = []
            for i in range(count):
                v = struct.unpack_from("<9f", data, 84 + 50 * i + 12)
                tris.append((v[0:3], v[3:6], v[6:9]))
            return tris
    tris, corners = [], []
    for line in data.decode("ascii", "replace").splitlines():
        words = line.split()
        if words and words[0] == "vertex":
            corners.append(tuple(float(w) for w in words[1:4]))
            if len(corners) == 3:
                tris.append(tuple(corners))
                corners = []
    return tris


def bodies(tris):
    """The triangles grouped into bodies: those that share a corner belong together."""
    parent = list(range(len(tris)))

    def root(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    owner = {}
    for i, t in enumerate(tris):
        for corner in t:
            j = owner.setdefault(corner, i)
            a, b = root(i), root(j)
            if a != b:
                parent[a] = b
    groups = {}
    for i, t in enumerate(tris):
        groups.setdefault(root(i), []).append(t)
    return list(groups.values())


def _sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def _dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def _unit(v):
    length = _dot(v, v) ** 0.5
    return None if length < 1e-9 else (v[0] / length, v[1] / length, v[2] / length)


def _directions(vectors):
    """Unit vectors with opposite and repeated ones dropped."""
    kept = []
    for v in vectors:
        u = _unit(v)
        if u is None:
            continue
        if not any(abs(abs(_dot(u, k)) - 1.0) < 1e-6 for k in kept):
            kept.append(u)
    return kept


def volume(body):
    """The enclosed volume of a closed, outward body (mm^3)."""
    return sum(_dot(a, _cross(b, c)) for a, b, c in body) / 6.0


def box(body):
    points = [p for t in body for p in t]
    return (min(p[0] for p in points), min(p[1] for p in points), min(p[2] for p in points),
            max(p[0] for p in points), max(p[1] for p in points), max(p[2] for p in points))


def overlap_depth(a, b):
    """How far two convex bodies reach into each other (mm): the smallest overlap of their
    projections over the candidate separating axes; 0 or less when they are apart or touch."""
    normals_a = _directions(_cross(_sub(t[1], t[0]), _sub(t[2], t[0])) for t in a)
    normals_b = _directions(_cross(_sub(t[1], t[0]), _sub(t[2], t[0])) for t in b)
    edges_a = _directions(_sub(t[(k + 1) % 3], t[k]) for t in a for k in range(3))
    edges_b = _directions(_sub(t[(k + 1) % 3], t[k]) for t in b for k in range(3))
    axes = normals_a + normals_b + [_cross(u, v) for u, v in itertools.product(edges_a, edges_b)]
    points_a = {p for t in a for p in t}
    points_b = {p for t in b for p in t}
    depth = float("inf")
    for axis in _directions(axes):
        pa = [_dot(p, axis) for p in points_a]
        pb = [_dot(p, axis) for p in points_b]
        depth = min(depth, min(max(pa), max(pb)) - max(min(pa), min(pb)))
        if depth <= 0:
            break
    return depth
