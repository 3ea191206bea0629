#!/usr/bin/env python3
"""Checks the MPCDI package that mpcdi_package_writer exports, with a reader of its own.

The package must open with zipfile, its mpcdi.xml parse with xml.etree and hold the elements and
attributes of the "2d" profile; every region's .pfm warp must agree with the display's warp map
sampled at the grid's cell centres within 0.01 content pixels, and its .png alpha map with the
blend map within 1/255 (0 where the warp point is invalid).
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile
import zlib

GRID = 21  # the task's grid dimension: 20 x 20 samples


def read_plane(path):
    with open(path, "rb") as f:
        data = f.read()
    width, height = struct.unpack_from("<ii", data, 0)
    values = struct.unpack_from("<%df" % (width * height * 3), data, 8)
    return width, height, values


def parse_pfm(data):
    """A colour PFM: three header lines, then the raster, row after row from the bottom row up.

    Returns columns, rows and a function giving the point of column i in row j counted from the
    top of the image.
    """
    lines = data.split(b"\n", 3)
    if lines[0] != b"PF":
        raise AssertionError("not a colour PFM: %r" % lines[0])
    columns, rows = (int(v) for v in lines[1].split())
    if float(lines[2]) >= 0:
        raise AssertionError("the scale must be negative (little-endian)")
    body = lines[3]
    if len(body) != columns * rows * 12:
        raise AssertionError("PFM body of %d bytes for %d x %d" % (len(body), columns, rows))
    raster = struct.unpack("<%df" % (columns * rows * 3), body)

    def point(i, j):
        k = 3 * ((rows - 1 - j) * columns + i)
        return raster[k:k + 3]

    return columns, rows, point


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode_png(data):
    """8-bit RGB, not interlaced: rows of (R, G, B) bytes."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError("not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        chunk = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack_from(">I", data, pos + 8 + length)
        if zlib.crc32(kind + chunk) & 0xFFFFFFFF != crc:
            raise AssertionError("bad CRC in %r" % kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 2, 0):
        raise AssertionError("expected 8-bit RGB, got depth %d colour %d" % (depth, colour))
    raw = zlib.decompress(idat)
    stride = width * 3
    rows, previous = [], bytearray(stride)
    for r in range(height):
        kind = raw[r * (stride + 1)]
        line = bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 3] if i >= 3 else 0
            up = previous[i]
            upleft = previous[i - 3] if i >= 3 else 0
            predictor = [0, left, up, (left + up) // 2, paeth(left, up, upleft)][kind]
            line[i] = (line[i] + predictor) & 0xFF
        rows.append(line)
        previous = line
    return width, height, rows


def valid_bounds(width, height, warp):
    xs = [warp[3 * i] for i in range(width * height) if warp[3 * i + 2] > 0.5]
    ys = [warp[3 * i + 1] for i in range(width * height) if warp[3 * i + 2] > 0.5]
    return min(xs), min(ys), max(xs), max(ys)


def place(first, last, size, extent):
    start = math.floor((first + last) / 2 * extent - size // 2)
    start = max(start, 0)
    if start + size > extent:
        start = extent - size
    return start


def expect_near(actual, expected, tolerance, what):
    if not abs(actual - expected) <= tolerance:
        raise AssertionError("%s: %r, expected %r" % (what, actual, expected))


def main():
    writer = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="lw_mpcdi_") as folder:
        subprocess.run([writer, folder], check=True)
        with open(os.path.join(folder, "regions.txt")) as f:
            displays = [line.split() for line in f if line.strip()]
        package = os.path.join(folder, "hall.mpcdi")
        if os.path.exists(os.path.join(folder, "hall.zip")):
            raise AssertionError("the zip stays")
        with zipfile.ZipFile(package) as archive:
            if archive.testzip() is not None:
                raise AssertionError("a member's CRC is wrong")
            members = {name: archive.read(name) for name in archive.namelist()}
            expected_names = {"mpcdi.xml"} | {d[0] + ext for d in displays for ext in (".pfm", ".png")}
            if set(members) != expected_names:
                raise AssertionError("members %s" % sorted(members))

        root = ET.fromstring(members["mpcdi.xml"])
        if root.tag != "MPCDI":
            raise AssertionError(root.tag)
        for name, value in (("profile", "2d"), ("geometry", "1"), ("color", "4"), ("version", "1.0")):
            if root.get(name) != value:
                raise AssertionError("MPCDI %s=%r" % (name, root.get(name)))
        buffer = root.find("display/buffer")
        if buffer.get("id") != "hall":
            raise AssertionError("buffer id %r" % buffer.get("id"))

        maps = {d[0]: (read_plane(os.path.join(folder, d[0] + ".warp")),
                       read_plane(os.path.join(folder, d[0] + ".blend"))) for d in displays}
        content_w = content_h = 2 ** 31 - 1
        for (w, h, warp), _ in maps.values():
            left, top, right, bottom = valid_bounds(w, h, warp)
            content_w = min(content_w, int(w / (right - left)))
            content_h = min(content_h, int(h / (bottom - top)))
        union_w = sum(int(d[1]) for d in displays)
        union_h = max(int(d[2]) for d in displays)
        content_w, content_h = min(content_w, union_w), min(content_h, union_h)
        if (int(buffer.get("xResolution")), int(buffer.get("yResolution"))) != (content_w, content_h):
            raise AssertionError("buffer %sx%s, content %dx%d" % (
                buffer.get("xResolution"), buffer.get("yResolution"), content_w, content_h))

        regions = buffer.findall("region")
        file_sets = root.findall("files/fileset")
        if [r.get("id") for r in regions] != [d[0] for d in displays] or \
                [s.get("region") for s in file_sets] != [d[0] for d in displays]:
            raise AssertionError("regions or file sets out of order")
        for region, file_set in zip(regions, file_sets):
            rid = region.get("id")
            (w, h, warp), (_, _, blend) = maps[rid]
            left, top, right, bottom = valid_bounds(w, h, warp)
            x0 = place(left, right, w, content_w)
            y0 = place(top, bottom, h, content_h)
            rx, ry, rw, rh = x0 / content_w, y0 / content_h, w / content_w, h / content_h
            for name, value in (("x", rx), ("y", ry), ("xSize", rw), ("ySize", rh)):
                expect_near(float(region.get(name)), value, 1e-6, "%s %s" % (rid, name))
            if (region.get("xResolution"), region.get("yResolution")) != (str(w), str(h)):
                raise AssertionError("%s resolution" % rid)
            for coding in ("color/decode", "color/encode"):
                element = region.find(coding)
                if element is None or element.get("type") != "gamma" or element.get("gamma") != "1":
                    raise AssertionError("%s %s" % (rid, coding))
            if file_set.findtext("geometryWarpFile/path") != rid + ".pfm" or \
                    file_set.findtext("geometryWarpFile/interpolation") != "smooth":
                raise AssertionError("%s geometryWarpFile" % rid)
            for name, value in (("path", rid + ".png"), ("bitDepth", "8"), ("componentDepth", "3"),
                                ("gammaEmbedded", "1")):
                if file_set.findtext("alphaMap/" + name) != value:
                    raise AssertionError("%s alphaMap %s" % (rid, name))

            columns, rows, point = parse_pfm(members[rid + ".pfm"])
            if (columns, rows) != (GRID - 1, GRID - 1):
                raise AssertionError("%s warp %dx%d" % (rid, columns, rows))
            for j in range(rows):
                sy = (j + 0.5) / rows * h
                line = min(int(sy), h - 1)
                ty = sy - line
                below = min(line + 1, h - 1)
                for i in range(columns):
                    sx = (i + 0.5) / columns * w
                    col = min(int(sx), w - 1)
                    tx = sx - col
                    right_col = min(col + 1, w - 1)
                    p = warp[3 * (line * w + col):3 * (line * w + col) + 3]
                    pr = warp[3 * (line * w + right_col):3 * (line * w + right_col) + 3]
                    pb = warp[3 * (below * w + col):3 * (below * w + col) + 3]
                    out = point(i, j)
                    # The package's coordinates have their origin at the content's lower left.
                    if p[2] > 0.5 and pr[2] > 0.5 and pb[2] > 0.5:
                        x = (p[0] * (1 - tx) + pr[0] * tx - rx) / rw
                        y = 1 - (p[1] * (1 - ty) + pb[1] * ty - ry) / rh
                        expect_near(out[0] * content_w, x * content_w, 0.01, "%s x %d,%d" % (rid, i, j))
                        expect_near(out[1] * content_h, y * content_h, 0.01, "%s y %d,%d" % (rid, i, j))
                        expect_near(out[2], 0.0, 0.0, "%s valid %d,%d" % (rid, i, j))
                    elif not (math.isnan(out[0]) and math.isnan(out[1]) and out[2] == 1.0):
                        raise AssertionError("%s invalid sample %d,%d: %r" % (rid, i, j, out))

            pw, ph, pixels = decode_png(members[rid + ".png"])
            if (pw, ph) != (w, h):
                raise AssertionError("%s alpha %dx%d" % (rid, pw, ph))
            for r in range(h):
                for c in range(w):
                    k = r * w + c
                    valid = warp[3 * k + 2] > 0.5
                    for channel in range(3):
                        # The map holds blue, green, red; the PNG red, green, blue.
                        expected = blend[3 * k + 2 - channel] if valid else 0.0
                        expect_near(pixels[r][3 * c + channel] / 255.0, expected, 1 / 255 + 1e-6,
                                    "%s alpha %d,%d" % (rid, c, r))
    print("mpcdi package: %d regions checked" % len(displays))


if __name__ == "__main__":
    main()
