#!/usr/bin/env python3
"""Draws the tutorial's pointing hand (white with a dark outline, on transparent) as a PNG.

Usage: make_tutorial_hand.py OUT_DIR   (the game reads it from content/textures/ui)
The fingertip is at the top-left of the picture, at (0.30, 0.96) of its size: the hand
element's pivot sits there, so the tip lands on the point shown.
"""
import math
import os
import struct
import sys
import zlib

W, H = 128, 160


def png(path, pixels):
    rows = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *pixels[y * W + x]) for x in range(W)) for y in range(H))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def capsule(ax, ay, bx, by, r):
    def f(x, y):
        px, py, ex, ey = x - ax, y - ay, bx - ax, by - ay
        h = max(0.0, min(1.0, (px * ex + py * ey) / (ex * ex + ey * ey)))
        return math.hypot(px - ex * h, py - ey * h) - r
    return f


def rounded_box(cx, cy, hw, hh, rad):
    def f(x, y):
        qx, qy = abs(x - cx) - hw + rad, abs(y - cy) - hh + rad
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - rad
    return f


def hand(x, y):
    # y grows downwards in the picture.
    parts = [
        capsule(38, 12, 38, 86, 11),    # index finger, pointing up
        capsule(60, 62, 60, 96, 10.5),  # folded fingers
        capsule(80, 66, 80, 100, 10),
        capsule(98, 72, 98, 104, 9),
        capsule(20, 98, 8, 78, 9),      # thumb
        rounded_box(62, 118, 42, 34, 18),  # palm
    ]
    return min(p(x, y) for p in parts)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "content/textures/ui"
    os.makedirs(out, exist_ok=True)
    pixels = []
    for py in range(H):
        for px in range(W):
            d = hand(px + 0.5, py + 0.5)
            fill = max(0.0, min(1.0, 0.5 - (d + 3.5)))   # white inside, 3.5 px in from the edge
            edge = max(0.0, min(1.0, 0.5 - d))           # outline coverage
            a = edge
            shade = 1.0 - 0.08 * (py / H)
            c = fill * shade + (1 - fill) * 0.12
            v = int(round(255 * c))
            pixels.append((v, v, int(round(v * 0.98 + 4 * (1 - fill))), int(round(255 * a))))
    png(os.path.join(out, "hand.png"), pixels)


if __name__ == "__main__":
    main()
