#!/usr/bin/env python3
"""Fails when a program layer includes a header of a layer it may not include.

The table is the one docs/ARCHITECTURE.md shows; change both together.
Usage: check_layers.py [source root]
"""
import os
import re
import sys

# Layer -> layers it may include, bottom first.
ALLOWED = {
    "foundation": [],
    "external": [],
    "geometry": ["foundation", "external", "bv_mix"],
    "params": ["foundation", "geometry"],
    "formats": ["foundation", "geometry", "params"],
    "scene": ["foundation", "external", "geometry", "params", "formats"],
    "supports": ["foundation", "external", "geometry", "params", "formats", "scene", "bv_mix"],
    "slicing": ["foundation", "external", "geometry", "params", "formats", "scene"],
    "operations": ["foundation", "external", "geometry", "params", "scene", "supports", "slicing",
                   "bv_mix"],
    "resources": [],
    "ui/kit": ["foundation"],
    "ui/state": ["foundation", "ui/kit"],
    "ui/params": ["foundation", "params", "formats", "ui/kit"],
    "ui/panels": ["foundation", "external", "geometry", "params", "scene", "operations", "ui/kit",
                  "ui/state", "ui/params"],
}
_ORDER = list(ALLOWED)
# The views and the program may include every layer listed before them.
ALLOWED["ui/views"] = _ORDER + ["bv_mix"]
ALLOWED["app"] = _ORDER + ["ui/views", "bv_mix"]

LIBS = ("bv_core", "bv_pmp", "bv_offset", "bv_mix")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)


def layer_of(path):
    for name in sorted(ALLOWED, key=len, reverse=True):
        if path.startswith(name + "/"):
            return name
    if path.split("/")[0] in LIBS:
        return path.split("/")[0]
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = []
    for layer in ALLOWED:
        folder = os.path.join(root, layer)
        for base, _, files in os.walk(folder):
            for name in files:
                if not name.endswith((".h", ".hpp", ".cpp")):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for inc in INCLUDE.findall(text):
                    target = layer_of(inc)
                    if target is None or target == layer:
                        continue
                    if target not in ALLOWED[layer]:
                        faults.append(f"{os.path.relpath(path, root)}: includes {inc} ({target})")
    for line in faults:
        print(line)
    if faults:
        print(f"{len(faults)} include(s) reach a layer their folder may not include")
        return 1
    print("every include stays within its layer's allowed layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
