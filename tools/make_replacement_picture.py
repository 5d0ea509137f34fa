#!/usr/bin/env python3
"""Draws the default replacement picture data/mlw_img.dat (a PNG): a crossed-out "AD"
sign on a soft panel. Run it again to regenerate the file."""
import math
import struct
import sys
import zlib

W, H = 120, 60
FONT = {  # 5x7 blocky letters
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
}


def pixel(x, y):
    # Panel: vertical gradient with a rounded border.
    t = y / (H - 1)
    r, g, b = int(236 - 20 * t), int(242 - 18 * t), int(250 - 10 * t)
    cx, cy, rad = 30, 30, 24
    d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
    # Letters "AD" inside the sign, 3 px per font pixel.
    lx, ly = x - 15, y - 20
    if 0 <= ly < 21 and 0 <= lx < 33:
        col, row = lx // 3, ly // 3
        ch = "A" if col < 5 else ("D" if 6 <= col < 11 else None)
        if ch and FONT[ch][row][col - (0 if ch == "A" else 6)] == "1":
            r, g, b = 60, 70, 90
    # Red ring and slash.
    if rad - 4 <= d <= rad:
        r, g, b = 200, 30, 40
    if d < rad and abs((x + 0.5 - cx) + (y + 0.5 - cy)) < 3.2:
        r, g, b = 200, 30, 40
    # Three grey lines of "text" on the right.
    for i, length in enumerate((52, 44, 48)):
        if 62 <= x < 62 + length and 18 + 10 * i <= y < 22 + 10 * i:
            r, g, b = 150, 160, 175
    # One-pixel frame.
    if x in (0, W - 1) or y in (0, H - 1):
        r, g, b = 120, 130, 150
    return bytes((r, g, b))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


raw = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(W)) for y in range(H))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
out = sys.argv[1] if len(sys.argv) > 1 else "data/mlw_img.dat"
with open(out, "wb") as f:
    f.write(png)
print(out, len(png), "bytes")
