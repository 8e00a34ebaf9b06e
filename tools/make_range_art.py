#!/usr/bin/env python3
"""Draws the shooting range's textures into content/textures/range/: level backdrops per
scenery, the scope's vignette, bullet holes, the ammunition icon and plain shapes.
Run from the repository root: python3 tools/make_range_art.py"""
import math
import os
import random
import struct
import zlib

OUT = os.path.join("content", "textures", "range")


def write_png(name, w, h, px):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            r, g, b, a = px[y * w + x]
            raw += bytes((max(0, min(255, int(r))), max(0, min(255, int(g))), max(0, min(255, int(b))), max(0, min(255, int(a)))))
    def chunk(tag, data):
        c = tag + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(os.path.join(OUT, name + ".png"), "wb") as f:
        f.write(png)


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    t = max(0.0, min(1.0, t))
    return tuple(lerp(a, b, t) for a, b in zip(c1, c2))


def smooth(e0, e1, x):
    t = max(0.0, min(1.0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


def vignette():
    n = 256
    px = []
    for y in range(n):
        for x in range(n):
            d = math.hypot(x + 0.5 - n / 2, y + 0.5 - n / 2) / (n / 2)
            # Clear glass, a soft dark edge, then the black tube.
            a = smooth(0.80, 0.97, d) * 255
            rim = math.exp(-((d - 0.955) / 0.012) ** 2)
            c = round(18 * rim)
            px.append((c, c, c, round(a / 4) * 4))
    write_png("scope_vignette", n, n, px)


def hole():
    n = 64
    px = []
    for y in range(n):
        for x in range(n):
            d = math.hypot(x + 0.5 - n / 2, y + 0.5 - n / 2) / (n / 2)
            core = 1 - smooth(0.28, 0.36, d)
            ring = math.exp(-((d - 0.45) / 0.12) ** 2) * 0.55
            a = max(core, ring) * (1 - smooth(0.8, 1.0, d))
            shade = lerp(70, 8, core)
            px.append((shade, shade * 0.92, shade * 0.85, a * 255))
    write_png("bullet_hole", n, n, px)


def bullet_icon():
    w, h = 24, 72
    px = []
    for y in range(h):
        for x in range(w):
            u = (x + 0.5) / w * 2 - 1
            v = 1 - (y + 0.5) / h  # 0 bottom .. 1 top
            inside = abs(u) < 0.82
            if v > 0.62:  # the bullet's ogive
                t = (v - 0.62) / 0.38
                inside = abs(u) < 0.82 * math.sqrt(max(0.0, 1 - t * t))
                col = mix((205, 120, 60), (240, 170, 100), 0.5 + 0.5 * -u)
            elif v > 0.08:
                col = mix((190, 150, 60), (250, 215, 120), 0.5 + 0.5 * -u)
                if 0.56 < v < 0.6:
                    col = mix(col, (120, 90, 40), 0.6)
            else:
                col = (150, 115, 45)
            a = 255 if inside else 0
            px.append(col + (a,))
    write_png("bullet_icon", w, h, px)


def white():
    write_png("white", 4, 4, [(255, 255, 255, 255)] * 16)


def disc():
    n = 128
    px = []
    for y in range(n):
        for x in range(n):
            d = math.hypot(x + 0.5 - n / 2, y + 0.5 - n / 2) / (n / 2)
            px.append((255, 255, 255, (1 - smooth(0.96, 1.0, d)) * 255))
    write_png("disc", n, n, px)


def backdrop(name, sky_top, sky_low, sun, sun_pos, layers, ground, seed):
    w, h = 512, 256
    rnd = random.Random(seed)
    px = [None] * (w * h)
    horizon = 0.58
    for y in range(h):
        v = 1 - y / (h - 1)
        for x in range(w):
            # Quantised a little: banding is invisible at this size and the file stays small.
            c = tuple(round(q / 3) * 3 for q in mix(sky_low, sky_top, (v - horizon + 0.08) / (1 - horizon + 0.08)))
            du = (x / w - sun_pos[0]) * (w / h)
            dv = v - sun_pos[1]
            d = math.hypot(du, dv)
            c = mix(c, sun, math.exp(-(d / 0.22) ** 2) * 0.55)
            if d < 0.055:
                c = mix(c, (255, 246, 220), 1 - smooth(0.045, 0.055, d))
            px[y * w + x] = c
    # Silhouette layers, far to near: (colour, base height, roughness, kind).
    for colour, base, rough, kind in layers:
        heights = []
        if kind == "hills":
            ph = [rnd.uniform(0, 6.28) for _ in range(3)]
            for x in range(w):
                u = x / w
                heights.append(base + rough * (0.5 * math.sin(u * 7 + ph[0]) + 0.3 * math.sin(u * 17 + ph[1]) + 0.2 * math.sin(u * 41 + ph[2])))
        elif kind == "city":
            x = 0
            while x < w:
                bw = rnd.randint(18, 52)
                top = base + rnd.uniform(0, rough)
                for i in range(bw):
                    heights.append(top)
                x += bw
            heights = heights[:w]
        elif kind == "cranes":
            # Harbour cranes: a mast, a jib and a cable each, over a low quay.
            def rect(x0, x1, v0, v1):
                for x in range(max(0, x0), min(w, x1)):
                    for y in range(h):
                        v = 1 - y / (h - 1)
                        if v0 <= v <= v1:
                            px[y * w + x] = colour
            for cx in (int(w * 0.18), int(w * 0.55), int(w * 0.83)):
                top = base + rough
                rect(cx - 3, cx + 4, base - 0.05, top)
                rect(cx - 70, cx + 40, top - 0.018, top)
                rect(cx - 55, cx - 53, top - 0.16, top)
                rect(cx - 62, cx - 46, top - 0.18, top - 0.16)
            rect(0, w, 0.3, base - 0.04)
            continue
        elif kind == "dunes":
            ph = [rnd.uniform(0, 6.28) for _ in range(2)]
            for x in range(w):
                u = x / w
                heights.append(base + rough * (0.6 * math.sin(u * 5 + ph[0]) + 0.4 * math.sin(u * 11 + ph[1])))
        for x in range(w):
            top = heights[x]
            for y in range(h):
                v = 1 - y / (h - 1)
                if v <= top:
                    px[y * w + x] = colour
        if kind == "city":
            for _ in range(260):  # lit windows
                x, y = rnd.randrange(w), rnd.randrange(h)
                v = 1 - y / (h - 1)
                if v < heights[x] - 0.02 and v > 0.3:
                    px[y * w + x] = mix(colour, (255, 214, 140), 0.8)
    # Ground with rows.
    gtop, glow = ground
    for y in range(h):
        v = 1 - y / (h - 1)
        if v > 0.3:
            continue
        t = v / 0.3
        for x in range(w):
            c = mix(glow, gtop, t)
            if int(v * 300) % 9 == 0:
                c = mix(c, (0, 0, 0), 0.12)
            px[y * w + x] = c
    write_png("backdrop_" + name, w, h, [p + (255,) for p in px])


def main():
    os.makedirs(OUT, exist_ok=True)
    vignette()
    hole()
    bullet_icon()
    white()
    disc()
    backdrop("training_yard", (96, 160, 222), (200, 226, 240), (255, 240, 200), (0.75, 0.8),
             [((120, 150, 120), 0.42, 0.07, "hills"), ((84, 116, 84), 0.36, 0.05, "hills")], ((128, 150, 84), (92, 116, 62)), 1)
    backdrop("city_rooftops", (40, 70, 120), (170, 150, 160), (255, 200, 150), (0.25, 0.62),
             [((70, 80, 104), 0.40, 0.25, "city"), ((44, 50, 66), 0.32, 0.16, "city")], ((88, 88, 96), (58, 58, 66)), 2)
    backdrop("harbour_at_dusk", (58, 48, 104), (240, 140, 96), (255, 170, 100), (0.3, 0.5),
             [((66, 52, 80), 0.38, 0.06, "hills"), ((36, 30, 50), 0.34, 0.3, "cranes")], ((52, 70, 104), (30, 40, 66)), 3)
    backdrop("desert_long_range", (110, 170, 230), (246, 220, 180), (255, 250, 220), (0.62, 0.86),
             [((210, 170, 120), 0.40, 0.05, "dunes"), ((190, 140, 92), 0.34, 0.06, "dunes")], ((222, 184, 128), (196, 154, 100)), 4)


if __name__ == "__main__":
    main()
