#!/usr/bin/env python3
"""Renders the pictures of real runs with headless Chromium and checks that each renders without
error and is not blank: the screenshot is a PNG of the picture's size (decoded here with zlib and
struct) with several colours and a fair share of pixels that are not background.

Usage: render_svg.py BINARY INPUT... [--keep DIR]
For every INPUT, the summary picture and the first tree picture are rendered. Exits with status 77
(a skipped test) when no Chromium is installed (Debian package chromium), 1 on a failure.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SKIP = 77
BROWSERS = ["chromium", "chromium-browser", "google-chrome", "google-chrome-stable"]
MAX_SIDE = 4000


def browser():
    for name in BROWSERS:
        path = shutil.which(name)
        if path:
            return path
    return None


def png_pixels(data):
    """(width, height, rows of pixel tuples) of an 8-bit RGB or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError("unexpected PNG format (depth %d, colour type %d)" % (depth, colour))
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc
                                      else corner)) & 0xFF
        rows.append([tuple(line[k:k + 3]) for k in range(0, stride, channels)])
        previous = line
    return width, height, rows


def picture_size(path):
    import xml.etree.ElementTree as ET
    root = ET.parse(path).getroot()
    return (min(MAX_SIDE, int(float(root.get("width")))),
            min(MAX_SIDE, int(float(root.get("height")))))


def render(chromium, svg, png, size):
    profile = tempfile.mkdtemp()
    try:
        command = [chromium, "--headless", "--disable-gpu", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--hide-scrollbars", "--user-data-dir=" + profile,
                   "--screenshot=" + png, "--window-size=%d,%d" % size,
                   "file://" + os.path.abspath(svg)]
        # The browser's sandbox refuses to start for root, as the tests run in a container.
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        p = subprocess.run(command, capture_output=True, text=True, timeout=180)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    if p.returncode != 0 or not os.path.exists(png):
        raise ValueError("chromium failed (status %d): %s" % (p.returncode, p.stderr[-2000:]))


def check_png(png, size):
    width, height, rows = png_pixels(open(png, "rb").read())
    if (width, height) != size:
        raise ValueError("screenshot is %dx%d, picture %dx%d" % (width, height, *size))
    colours, drawn = {}, 0
    for row in rows:
        for pixel in row:
            colours[pixel] = colours.get(pixel, 0) + 1
    background = max(colours, key=colours.get)
    drawn = width * height - colours[background]
    if len(colours) < 4 or drawn < 0.002 * width * height:
        raise ValueError("blank: %d colours, %d drawn pixels" % (len(colours), drawn))
    return len(colours), drawn


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("inputs", nargs="+")
    ap.add_argument("--keep", help="folder to keep the screenshots in")
    args = ap.parse_args()
    chromium = browser()
    if chromium is None:
        print("SKIPPED: no headless Chromium found (install the Debian package chromium)")
        return SKIP
    with tempfile.TemporaryDirectory() as d:
        for k, path in enumerate(args.inputs):
            folder = os.path.join(d, "pictures%d" % k)
            p = subprocess.run([os.path.abspath(args.binary), "-i", os.path.abspath(path),
                                "--seed", "1", "-q", "-s", "--svg", folder],
                               capture_output=True, text=True)
            if p.returncode != 0:
                print("FAILED: the run on %s failed: %s" % (path, p.stderr))
                return 1
            for name in ("summary.svg", "tree-1.svg"):
                svg = os.path.join(folder, name)
                png = os.path.join(args.keep or d, "%s-%s.png" % (os.path.basename(path), name))
                try:
                    size = picture_size(svg)
                    render(chromium, svg, png, size)
                    colours, drawn = check_png(png, size)
                except (ValueError, OSError, subprocess.TimeoutExpired) as e:
                    print("FAILED: %s of %s: %s" % (name, path, e))
                    return 1
                print("ok: %s of %s renders at %dx%d (%d colours, %d drawn pixels)" %
                      (name, os.path.basename(path), size[0], size[1], colours, drawn))
    return 0


if __name__ == "__main__":
    sys.exit(main())
