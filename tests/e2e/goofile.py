"""A reader of GOO printer files for the end-to-end run, written from the file layout alone: the
fixed-size header (little-endian), then per layer a 66-byte record, the picture's size, 0x55, the
run-length data, its check byte and CR LF, and the 11-byte end. Pictures are not expanded: each
layer gives the extent of its lit pixels (grey value over half)."""

import struct

HEADER = 195481
END = b"\x00\x00\x00\x07\x00\x00\x00DLP\x00"


class GooError(Exception):
    pass


def _runs(data, begin, end):
    """(value, length) of each run of the picture data data[begin:end]."""
    i = begin
    while i < end:
        head = data[i]
        i += 1
        value_class, size_class = head >> 6, (head >> 4) & 3
        if value_class == 2:
            raise GooError("value class 10 at %d" % (i - 1))
        value = 0 if value_class == 0 else 255 if value_class == 3 else None
        if value is None:
            value = data[i]
            i += 1
        length = 0
        for _ in range(size_class):
            length = (length << 8) | data[i]
            i += 1
        length = (length << 4) | (head & 0x0F)
        if length == 0:
            raise GooError("run of length 0")
        yield value, length


def _preview(data, offset, side):
    """The preview's pixels as (r, g, b), 5-6-5 bits little-endian, rows from the top."""
    pixels = []
    for (v,) in struct.iter_unpack("<H", data[offset:offset + 2 * side * side]):
        pixels.append(((v >> 11) * 255 // 31, ((v >> 5) & 63) * 255 // 63, (v & 31) * 255 // 31))
    return pixels


def read(path):
    """The header values, both previews and, per layer, its z and the lit pixels' box
    (x0, y0, x1, y1 inclusive, None for a black picture)."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < HEADER + len(END) or data[4:12] != b"\x07\x00\x00\x00DLP\x00":
        raise GooError("no GOO header")
    for o in (27106, 195308, 195479):
        if data[o:o + 2] != b"\r\n":
            raise GooError("no delimiter at %d" % o)
    g = {
        "layers_count": struct.unpack_from("<I", data, 195310)[0],
        "width": struct.unpack_from("<H", data, 195314)[0],
        "height": struct.unpack_from("<H", data, 195316)[0],
        "platform": struct.unpack_from("<3f", data, 195320),
        "thickness": struct.unpack_from("<f", data, 195332)[0],
        "first": struct.unpack_from("<I", data, 195470)[0],
        "small_preview": _preview(data, 194, 116),
        "big_preview": _preview(data, 27108, 290),
    }
    if g["first"] != HEADER:
        raise GooError("first layer at %d" % g["first"])
    w, h = g["width"], g["height"]
    o = HEADER
    layers = []
    for n in range(g["layers_count"]):
        z = struct.unpack_from("<f", data, o + 6)[0]
        if data[o + 64:o + 66] != b"\r\n":
            raise GooError("layer %d: record delimiter" % n)
        size = struct.unpack_from("<I", data, o + 66)[0]
        if data[o + 70] != 0x55:
            raise GooError("layer %d: no 0x55" % n)
        m = size - 2
        if sum(data[o + 71:o + 71 + m]) & 0xFF != data[o + 71 + m]:
            raise GooError("layer %d: check byte" % n)
        box = None
        at = 0
        for value, length in _runs(data, o + 71, o + 71 + m):
            if value > 127:
                first, last = at, at + length - 1
                y0, y1 = first // w, last // w
                x0, x1 = (first % w, last % w) if y0 == y1 else (0, w - 1)
                if box is None:
                    box = [x0, y0, x1, y1]
                else:
                    box = [min(box[0], x0), min(box[1], y0), max(box[2], x1), max(box[3], y1)]
            at += length
        if at != w * h:
            raise GooError("layer %d has %d pixels, not %d" % (n, at, w * h))
        if data[o + 72 + m:o + 74 + m] != b"\r\n":
            raise GooError("layer %d: picture delimiter" % n)
        layers.append((z, box))
        o += 74 + m
    if data[o:] != END:
        raise GooError("end mark, or bytes after it")
    g["layers"] = layers
    return g
