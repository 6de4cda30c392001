#!/usr/bin/env python3
"""Puts the facets of an ASCII STL file in one order, in place: each facet from its least corner
(the turn kept), the facets by their corners. openscad writes the same facets of some models in
another order on each export; the tests then read the same mesh in every build."""
import os
import sys


def main(path):
    with open(path) as f:
        lines = f.read().splitlines()
    head, tail = lines[0], lines[-1]
    facets = []
    i = 1
    while i < len(lines) - 1:
        block = lines[i:i + 7]
        if len(block) < 7 or not block[0].strip().startswith("facet"):
            sys.exit("%s: not an ASCII STL facet at line %d" % (path, i + 1))
        corners = block[2:5]
        keys = [tuple(float(v) for v in c.split()[1:4]) for c in corners]
        k = keys.index(min(keys))
        corners = corners[k:] + corners[:k]
        keys = keys[k:] + keys[:k]
        facets.append((keys, [block[0], block[1]] + corners + block[5:7]))
        i += 7
    facets.sort(key=lambda f: f[0])
    out = path + ".sorted"
    with open(out, "w") as f:
        f.write(head + "\n")
        for _, block in facets:
            f.write("\n".join(block) + "\n")
        f.write(tail + "\n")
    os.replace(out, path)


if __name__ == "__main__":
    main(sys.argv[1])
