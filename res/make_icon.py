#!/usr/bin/env python3
"""Draws the application icon (res/orvindale.ico): a dark rounded tile with a
cyan selection frame and a white shutter dot. Run it to regenerate the file."""
import struct, sys, os

def pixel(size, x, y):
    s = size
    r = s * 0.18                       # corner radius of the tile
    cx = min(max(x + 0.5, r), s - r); cy = min(max(y + 0.5, r), s - r)
    if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 > r * r:
        return (0, 0, 0, 0)
    m = s * 0.22; t = max(1.0, s / 16)  # the selection frame
    inside = m <= x < s - m and m <= y < s - m
    on_frame = inside and not (m + t <= x < s - m - t and m + t <= y < s - m - t)
    if on_frame:
        return (0, 255, 255, 255)
    d = ((x + 0.5 - s / 2) ** 2 + (y + 0.5 - s / 2) ** 2) ** 0.5
    if d < s * 0.12:
        return (255, 255, 255, 255)
    return (0x12, 0x14, 0x18, 255)

def image(size):
    rows = []
    for y in range(size - 1, -1, -1):  # bottom-up, as BMP wants
        for x in range(size):
            r, g, b, a = pixel(size, x, y)
            rows.append(struct.pack("BBBB", b, g, r, a))
    xor = b"".join(rows)
    mask_row = ((size + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor), 0, 0, 0, 0)
    return header + xor + b"\0" * (mask_row * size)

sizes = [16, 32, 48]
images = [image(s) for s in sizes]
out = struct.pack("<HHH", 0, 1, len(sizes))
offset = 6 + 16 * len(sizes)
for s, data in zip(sizes, images):
    out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
out += b"".join(images)
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "orvindale.ico")
with open(path, "wb") as f:
    f.write(out)
