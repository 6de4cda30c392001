"""The test part of the end-to-end run, written as a binary STL.

A 20 mm box with a 5 mm plate overhanging one side at the top (an L-shaped prism, closed and
outward), its faces split into 16 each, then damaged the way imported files are: two faces
flipped and one face removed, which leaves a hole. The split keeps the few open edges far below
a tenth of the face count, so the program takes the part for a damaged solid, not a sheet.
"""

import struct

# The L-shaped section in the XZ plane, counter-clockwise seen from -Y: the box 0..20 and the
# plate reaching 5 mm beyond it at the top, 3 mm thick.
SECTION = [(0.0, 0.0), (20.0, 0.0), (20.0, 17.0), (25.0, 17.0), (25.0, 20.0), (0.0, 20.0)]
DEPTH = 20.0
HEIGHT = 20.0
WIDTH = 25.0

# Ear-clipped triangles of the section (indices into SECTION), counter-clockwise in XZ.
SECTION_TRIANGLES = [(0, 1, 2), (0, 2, 5), (2, 3, 4), (2, 4, 5)]


def _sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def _normal(a, b, c):
    u, v = _sub(b, a), _sub(c, a)
    n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    length = (n[0] ** 2 + n[1] ** 2 + n[2] ** 2) ** 0.5 or 1.0
    return (n[0] / length, n[1] / length, n[2] / length)


def closed_triangles():
    """Outward triangles of the closed L-shaped prism (y from 0 to DEPTH)."""
    front = [(x, 0.0, z) for x, z in SECTION]
    back = [(x, DEPTH, z) for x, z in SECTION]
    tris = []
    # The section is counter-clockwise in (x, z); seen from -Y that is clockwise, so the front
    # cap (normal -Y) keeps the order (x, z) gives with y pointing away.
    for a, b, c in SECTION_TRIANGLES:
        tris.append((front[a], front[b], front[c]))
        tris.append((back[a], back[c], back[b]))
    n = len(SECTION)
    for i in range(n):
        j = (i + 1) % n
        tris.append((front[i], back[i], back[j]))
        tris.append((front[i], back[j], front[j]))
    # Make every triangle point away from the prism's inside (checked against the centre of the
    # nearest section part), so the fixture does not depend on the hand-made orders above.
    fixed = []
    for t in tris:
        nrm = _normal(*t)
        cx = sum(p[0] for p in t) / 3.0
        cy = sum(p[1] for p in t) / 3.0
        cz = sum(p[2] for p in t) / 3.0
        inside = (10.0, DEPTH / 2, 10.0) if cx <= 20.0 or cz < 17.0 else (22.5, DEPTH / 2, 18.5)
        if abs(nrm[1]) > 0.5:
            inside = (cx, DEPTH / 2, cz)
        d = _sub((cx, cy, cz), inside)
        if d[0] * nrm[0] + d[1] * nrm[1] + d[2] * nrm[2] < 0:
            t = (t[0], t[2], t[1])
        fixed.append(t)
    return fixed


def _mid(a, b):
    return ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2)


def subdivided(tris):
    """Every triangle split into four at its edge midpoints (shared edges split alike)."""
    out = []
    for a, b, c in tris:
        ab, bc, ca = _mid(a, b), _mid(b, c), _mid(c, a)
        out += [(a, ab, ca), (ab, b, bc), (ca, bc, c), (ab, bc, ca)]
    return out


def split_triangles():
    """The closed prism with every face split into 16 (twice at its edge midpoints)."""
    return subdivided(subdivided(closed_triangles()))


def damaged_triangles():
    """The closed prism, split twice, with two faces flipped and one removed (a hole)."""
    tris = split_triangles()
    # Two side faces of the box flipped, one face of the plate's underside taken away.
    for k in (len(tris) - 1, len(tris) - 3):
        a, b, c = tris[k]
        tris[k] = (a, c, b)
    underside = [k for k, t in enumerate(tris) if all(abs(p[2] - 17.0) < 1e-9 for p in t)]
    del tris[underside[0]]
    return tris


def write_binary_stl(path, tris):
    with open(path, "wb") as f:
        f.write(b"Laminora6 end-to-end test part".ljust(80, b" "))
        f.write(struct.pack("<I", len(tris)))
        for t in tris:
            f.write(struct.pack("<3f", *_normal(*t)))
            for p in t:
                f.write(struct.pack("<3f", *p))
            f.write(b"\0\0")


def write_test_part(path):
    write_binary_stl(path, damaged_triangles())
    return path


def write_split_part(path):
    """The test part closed and undamaged, as the import's repair leaves it."""
    write_binary_stl(path, split_triangles())
    return path


def block_triangles(size, origin=(0.0, 0.0, 0.0)):
    """Outward triangles of an axis-aligned box of the given size (x, y, z) at origin."""
    x0, y0, z0 = origin
    x1, y1, z1 = x0 + size[0], y0 + size[1], z0 + size[2]
    c = [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0),
         (x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]
    quads = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)]
    tris = []
    for a, b, cc, d in quads:
        tris.append((c[a], c[b], c[cc]))
        tris.append((c[a], c[cc], c[d]))
    return tris


def write_block(path, size):
    write_binary_stl(path, block_triangles(size))
    return path


# A crown's profile (radius, height in mm) from the bottom centre up to the top centre.
CROWN_PROFILE = [(0.0, 2.0), (2.0, 1.8), (2.2, 0.0), (3.0, 0.0), (3.2, 0.5), (4.9, 1.5), (5.0, 4.0),
                 (4.0, 6.0), (0.0, 6.5)]


def crown_triangles(scale, flatten, segments):
    """Outward triangles of a tooth crown: the profile turned about Z, squeezed in Y by flatten."""
    import math
    rings = len(CROWN_PROFILE) - 2
    points = [(0.0, 0.0, CROWN_PROFILE[0][1] * scale)]
    for r, z in CROWN_PROFILE[1:-1]:
        for j in range(segments):
            a = 2.0 * math.pi * j / segments
            points.append((r * scale * math.cos(a), r * scale * flatten * math.sin(a), z * scale))
    top = len(points)
    points.append((0.0, 0.0, CROWN_PROFILE[-1][1] * scale))

    def at(ring, j):
        return 1 + (ring - 1) * segments + j % segments

    tris = []
    for j in range(segments):
        tris.append((0, at(1, j + 1), at(1, j)))
        for k in range(1, rings):
            tris.append((at(k, j), at(k, j + 1), at(k + 1, j + 1)))
            tris.append((at(k, j), at(k + 1, j + 1), at(k + 1, j)))
        tris.append((at(rings, j), at(rings, j + 1), top))
    return [(points[a], points[b], points[c]) for a, b, c in tris]


def write_crown(path, scale, flatten, segments):
    write_binary_stl(path, crown_triangles(scale, flatten, segments))
    return path
