#!/usr/bin/env python3
"""Generates the program's own icons and sounds (PNG and WAV) and res/resources.qrc.

Only Python's standard library is used: shapes are drawn on a 4x supersampled canvas and
averaged down for smooth edges, labels use a small built-in 5 x 7 pixel font, PNG files are
written with zlib and struct, WAV files with the wave module. The output is deterministic:
running the script again rewrites the same bytes.

Usage: python3 res/make_resources.py   (writes next to this script)
"""

import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# ---------------------------------------------------------------------------------------------
# Canvas


class Canvas:
    """RGBA canvas drawn at `ss` samples per pixel in each direction.

    Coordinates are in output pixels (floats); a shape covers a sample when its predicate holds
    at the sample's centre. Colours are (r, g, b) or (r, g, b, a) with 0..255 channels.
    """

    def __init__(self, width, height, background=None, ss=4):
        self.w, self.h, self.ss = width, height, ss
        self.sw, self.sh = width * ss, height * ss
        bg = background if background is not None else (0, 0, 0, 0)
        if len(bg) == 3:
            bg = (*bg, 255)
        self.px = [list(bg) for _ in range(self.sw * self.sh)]

    def fill(self, inside, color, box=None):
        """Paints every sample whose centre satisfies inside(x, y), within box (x0, y0, x1, y1)."""
        if len(color) == 3:
            color = (*color, 255)
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        s = self.ss
        i0 = max(0, int(math.floor(x0 * s)))
        i1 = min(self.sw, int(math.ceil(x1 * s)))
        j0 = max(0, int(math.floor(y0 * s)))
        j1 = min(self.sh, int(math.ceil(y1 * s)))
        a = color[3] / 255.0
        for j in range(j0, j1):
            y = (j + 0.5) / s
            row = j * self.sw
            for i in range(i0, i1):
                x = (i + 0.5) / s
                if not inside(x, y):
                    continue
                p = self.px[row + i]
                if a >= 1.0:
                    p[0], p[1], p[2], p[3] = color
                else:
                    # "over" compositing on straight alpha
                    da = p[3] / 255.0
                    oa = a + da * (1 - a)
                    for c in range(3):
                        p[c] = (color[c] * a + p[c] * da * (1 - a)) / oa if oa > 0 else 0
                    p[3] = oa * 255

    def pixels(self):
        """Averages the samples down to rows of (r, g, b, a) bytes (premultiplied averaging)."""
        s = self.ss
        n = s * s
        rows = []
        for y in range(self.h):
            row = bytearray()
            for x in range(self.w):
                r = g = b = a = 0.0
                for j in range(y * s, y * s + s):
                    base = j * self.sw
                    for i in range(x * s, x * s + s):
                        p = self.px[base + i]
                        pa = p[3]
                        r += p[0] * pa
                        g += p[1] * pa
                        b += p[2] * pa
                        a += pa
                if a > 0:
                    r, g, b = r / a, g / a, b / a
                row += bytes((clamp8(r), clamp8(g), clamp8(b), clamp8(a / n)))
            rows.append(bytes(row))
        return rows

    # Shapes -----------------------------------------------------------------------------------

    def rect(self, x0, y0, x1, y1, color):
        self.fill(lambda x, y: x0 <= x < x1 and y0 <= y < y1, color, (x0, y0, x1, y1))

    def round_rect(self, x0, y0, x1, y1, r, color):
        def inside(x, y):
            if not (x0 <= x < x1 and y0 <= y < y1):
                return False
            cx = min(max(x, x0 + r), x1 - r)
            cy = min(max(y, y0 + r), y1 - r)
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

        self.fill(inside, color, (x0, y0, x1, y1))

    def circle(self, cx, cy, r, color):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, color,
                  (cx - r, cy - r, cx + r, cy + r))

    def ellipse(self, cx, cy, rx, ry, color):
        self.fill(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1, color,
                  (cx - rx, cy - ry, cx + rx, cy + ry))

    def ring(self, cx, cy, r0, r1, color, keep=None):
        """Annulus between radii r0 < r1; keep(x, y) optionally clips it."""
        def inside(x, y):
            d = (x - cx) ** 2 + (y - cy) ** 2
            return r0 * r0 <= d <= r1 * r1 and (keep is None or keep(x, y))

        self.fill(inside, color, (cx - r1, cy - r1, cx + r1, cy + r1))

    def polygon(self, pts, color):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]

        def inside(x, y):
            odd = False
            n = len(pts)
            for k in range(n):
                ax, ay = pts[k]
                bx, by = pts[(k + 1) % n]
                if (ay > y) != (by > y):
                    xc = ax + (y - ay) * (bx - ax) / (by - ay)
                    if x < xc:
                        odd = not odd
            return odd

        self.fill(inside, color, (min(xs), min(ys), max(xs), max(ys)))

    def line(self, ax, ay, bx, by, width, color):
        """A segment with round caps (a capsule) of the given width."""
        r = width / 2.0
        dx, dy = bx - ax, by - ay
        ll = dx * dx + dy * dy

        def inside(x, y):
            t = 0.0 if ll == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / ll))
            px, py = ax + t * dx, ay + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= r * r

        self.fill(inside, color, (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r,
                                  max(ay, by) + r))

    def text(self, s, x, y, scale, color):
        """Writes s in the pixel font with its top-left corner at (x, y)."""
        for ch in s:
            glyph = FONT[ch]
            for row, bits in enumerate(glyph):
                for col, bit in enumerate(bits):
                    if bit == "#":
                        self.rect(x + col * scale, y + row * scale, x + (col + 1) * scale,
                                  y + (row + 1) * scale, color)
            x += (len(glyph[0]) + 1) * scale

    def text_centered(self, s, cx, cy, scale, color):
        w = text_width(s, scale)
        self.text(s, cx - w / 2.0, cy - 7 * scale / 2.0, scale, color)


def clamp8(v):
    return max(0, min(255, int(round(v))))


def text_width(s, scale):
    return sum((len(FONT[c][0]) + 1) * scale for c in s) - scale


# 5 x 7 pixel font: only the characters the labels use.
FONT = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "c": [".....", ".....", ".###.", "#....", "#....", "#....", ".###."],
    "3": ["####.", "....#", "....#", ".###.", "....#", "....#", "####."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
}

# ---------------------------------------------------------------------------------------------
# PNG and WAV writers


def write_png(path, width, height, rows, alpha):
    """Writes 8-bit RGB (alpha False) or RGBA rows; rows hold RGBA bytes either way."""
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter type None
        if alpha:
            raw += row
        else:
            for k in range(0, len(row), 4):
                raw += row[k:k + 3]

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    color_type = 6 if alpha else 2
    ihdr = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


RATE = 22050


def write_wav(path, samples, rate, channels, bits):
    """Writes PCM WAV (canonical 44-byte header) from floats in -1..1; stereo repeats each sample."""
    data = bytearray()
    for v in samples:
        v = max(-1.0, min(1.0, v))
        frame = struct.pack("<h", int(round(v * 32767))) if bits == 16 else bytes(
            [int(round(128 + v * 127))])
        data += frame * channels
    block = channels * bits // 8
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * block, block, bits)
    header += b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(header + bytes(data))


# ---------------------------------------------------------------------------------------------
# File-type icons (60 x 60, white background)

WHITE = (255, 255, 255)


def shade(color, k):
    """k < 1 darkens, k > 1 lightens towards white."""
    if k <= 1:
        return tuple(clamp8(c * k) for c in color)
    t = k - 1
    return tuple(clamp8(c + (255 - c) * t) for c in color)


# The page: x 9..51, y 3..57, folded top-right corner.
PX0, PY0, PX1, PY1, FOLD = 9, 3, 51, 57, 12


def page(cv, color, filled=False):
    """Draws the document shape; filled pages are solid colour, others a light tint."""
    outer = [(PX0, PY0), (PX1 - FOLD, PY0), (PX1, PY0 + FOLD), (PX1, PY1), (PX0, PY1)]
    cv.polygon(outer, shade(color, 0.8))
    i = 1.3
    inner = [(PX0 + i, PY0 + i), (PX1 - FOLD - 0.55, PY0 + i), (PX1 - i, PY0 + FOLD + 0.55),
             (PX1 - i, PY1 - i), (PX0 + i, PY1 - i)]
    cv.polygon(inner, color if filled else shade(color, 1.88))
    # the fold
    cv.polygon([(PX1 - FOLD, PY0), (PX1 - FOLD, PY0 + FOLD), (PX1, PY0 + FOLD)], shade(color, 0.8))
    cv.polygon([(PX1 - FOLD + 1.3, PY0 + 3.1), (PX1 - FOLD + 1.3, PY0 + FOLD - 1.3),
                (PX1 - 3.1, PY0 + FOLD - 1.3)], shade(color, 1.5))


def band(cv, color, label):
    """The coloured label band across the lower page with the label in white."""
    cv.rect(PX0 + 1.3, 39, PX1 - 1.3, 55.7, color)
    scale = 2 if text_width(label, 2) <= PX1 - PX0 - 4 else 1
    cv.text_centered(label, (PX0 + PX1) / 2.0, 47.5, scale, WHITE)


def doc_icon(color, label, draw):
    cv = Canvas(60, 60, WHITE)
    page(cv, color)
    draw(cv, color)
    if label:
        band(cv, color, label)
    return cv


def letters_icon(color, letters):
    """A solid page with large white letters (for the icons whose picture is their letters)."""
    cv = Canvas(60, 60, WHITE)
    page(cv, color, filled=True)
    scale = 3 if text_width(letters, 3) <= PX1 - PX0 - 6 else 2
    cv.text_centered(letters, (PX0 + PX1) / 2.0, 33, scale, WHITE)
    return cv


def folder_icon():
    cv = Canvas(60, 60, WHITE)
    back = (224, 160, 20)
    front = (252, 200, 58)
    cv.round_rect(5, 11, 25, 20, 2.5, back)  # the tab
    cv.round_rect(5, 15, 55, 50, 3, back)
    cv.rect(7, 19, 53, 22, (255, 248, 225))  # a sheet of paper peeking out
    cv.polygon([(5, 23), (55, 23), (55, 47), (5, 47)], front)
    cv.round_rect(5, 23, 55, 50, 3, front)
    cv.rect(5, 23, 55, 24.5, shade(front, 1.3))
    return cv


# Pictograms: drawn in the upper page area, x 14..46, y 8..37.


def draw_zipper(cv, c):
    dark = shade(c, 0.75)
    cv.rect(27, 4.3, 33, 39, shade(c, 1.6))
    for k in range(8):
        y = 5 + k * 4
        x0 = 27 if k % 2 == 0 else 30
        cv.rect(x0, y, x0 + 3, y + 2, dark)
    cv.round_rect(25.5, 26, 34.5, 37.5, 1.5, dark)  # the slider
    cv.rect(28, 29, 32, 34.5, shade(c, 1.7))


def draw_disc(cv, c):
    cv.circle(30, 23, 13, shade(c, 0.7))
    cv.circle(30, 23, 12, (200, 214, 230))
    cv.ring(30, 23, 5, 12, (168, 190, 222), keep=lambda x, y: x > 30 and y < 23)
    cv.ring(30, 23, 5, 12, (230, 236, 246), keep=lambda x, y: x < 30 and y > 23)
    cv.circle(30, 23, 5, shade(c, 0.7))
    cv.circle(30, 23, 2.6, WHITE)


def draw_picture(cv, c):
    cv.rect(15, 10, 45, 36, shade(c, 0.7))
    cv.rect(17, 12, 43, 34, (200, 232, 250))
    cv.circle(36.5, 18, 3.2, (255, 196, 40))
    cv.polygon([(17, 34), (26, 20), (34, 34)], (60, 150, 70))
    cv.polygon([(27, 34), (35, 25), (43, 34)], (40, 120, 55))


def draw_camera(cv, c):
    dark = shade(c, 0.75)
    cv.round_rect(14, 16, 36, 34, 2.5, dark)
    cv.polygon([(36, 25), (46, 18), (46, 32)], dark)
    cv.circle(20, 12.5, 3.5, dark)
    cv.circle(29, 12.5, 3.5, dark)
    cv.circle(20, 12.5, 1.5, shade(c, 1.7))
    cv.circle(29, 12.5, 1.5, shade(c, 1.7))
    cv.circle(19, 20.5, 1.6, (255, 90, 90))


def draw_note(cv, c):
    dark = shade(c, 0.75)
    cv.ellipse(21, 31, 4.6, 3.6, dark)
    cv.ellipse(38, 28, 4.6, 3.6, dark)
    cv.rect(24.2, 10, 26.6, 31, dark)
    cv.rect(41.2, 7, 43.6, 28, dark)
    cv.polygon([(24.2, 10), (43.6, 7), (43.6, 12), (24.2, 15)], dark)


def draw_big_t(cv, c):
    dark = shade(c, 0.75)
    cv.line(20, 13, 40, 13, 5, dark)
    cv.line(30, 13, 30, 35, 5, dark)


def draw_lines(cv, c):
    dark = shade(c, 0.7)
    for k, (x1) in enumerate((42, 38, 42, 34, 40, 30)):
        y = 10 + k * 4.6
        cv.line(17, y, x1, y, 2.2, dark)


def draw_big_w(cv, c):
    dark = shade(c, 0.8)
    pts = [(16, 12), (22.5, 35), (30, 17), (37.5, 35), (44, 12)]
    for a, b in zip(pts, pts[1:]):
        cv.line(a[0], a[1], b[0], b[1], 4.2, dark)


def draw_big_p(cv, c):
    dark = shade(c, 0.8)
    cv.line(23, 12, 23, 35, 5, dark)
    cv.line(23, 12, 31, 12, 5, dark)
    cv.line(23, 25, 31, 25, 5, dark)
    cv.ring(31, 18.5, 4, 9, dark, keep=lambda x, y: x >= 31)


def draw_robot(cv, c):
    dark = shade(c, 0.7)
    cv.line(22, 9, 25, 14, 1.8, dark)
    cv.line(38, 9, 35, 14, 1.8, dark)
    cv.fill(lambda x, y: (x - 30) ** 2 + (y - 22) ** 2 <= 11 ** 2 and y <= 21, dark,
            (19, 10, 41, 22))
    cv.rect(19, 22.5, 41, 36, dark)
    cv.circle(25.5, 17, 1.6, WHITE)
    cv.circle(34.5, 17, 1.6, WHITE)
    cv.rect(23, 27, 37, 29, shade(c, 1.6))


def draw_big_v(cv, c):
    dark = shade(c, 0.8)
    cv.line(19, 12, 30, 35, 5, dark)
    cv.line(41, 12, 30, 35, 5, dark)


def draw_big_x(cv, c):
    dark = shade(c, 0.8)
    cv.line(19, 12, 41, 35, 5, dark)
    cv.line(41, 12, 19, 35, 5, dark)


def draw_crosshair(cv, c):
    dark = shade(c, 0.8)
    cv.ring(30, 22, 8.5, 11, dark)
    cv.ring(30, 22, 3.5, 5, dark)
    cv.line(30, 7.5, 30, 16, 2.2, dark)
    cv.line(30, 28, 30, 36.5, 2.2, dark)
    cv.line(15.5, 22, 24, 22, 2.2, dark)
    cv.line(36, 22, 44.5, 22, 2.2, dark)


def draw_book(cv, c):
    dark = shade(c, 0.7)
    cv.polygon([(14, 12), (30, 16), (30, 36), (14, 32)], dark)
    cv.polygon([(46, 12), (30, 16), (30, 36), (46, 32)], dark)
    cv.polygon([(16, 13.5), (29, 17), (29, 33.5), (16, 30.2)], WHITE)
    cv.polygon([(44, 13.5), (31, 17), (31, 33.5), (44, 30.2)], WHITE)
    for k in range(4):
        y = 19 + k * 3.3
        cv.line(18, y - 2.8, 27, y, 1, shade(c, 1.3))
        cv.line(42, y - 2.8, 33, y, 1, shade(c, 1.3))


def draw_apple(cv, c):
    red = (214, 40, 40)
    cv.circle(25.5, 25, 9, red)
    cv.circle(34.5, 25, 9, red)
    cv.ellipse(30, 30, 11, 7, red)
    cv.circle(30, 16.5, 2.4, WHITE)  # the dimple at the stem
    cv.line(30, 17, 31.5, 10, 1.8, (110, 70, 30))
    cv.ellipse(35.5, 11.5, 4, 2, (60, 160, 60))
    cv.ellipse(24, 21, 2, 3.2, (240, 120, 120))


def draw_monitor(cv, c):
    dark = shade(c, 0.7)
    cv.round_rect(14, 9, 46, 31, 2, dark)
    cv.rect(16.5, 11.5, 43.5, 28.5, (150, 210, 250))
    cv.polygon([(26, 31), (34, 31), (36, 36), (24, 36)], dark)
    cv.rect(21, 35.5, 39, 37.5, dark)


def draw_pen(cv, c):
    dark = shade(c, 0.75)
    cv.line(38, 9, 22, 30, 6, dark)
    cv.polygon([(19.6, 27.5), (24.6, 31.3), (17.5, 36)], (240, 200, 150))
    cv.polygon([(18.6, 33.5), (19.7, 34.4), (17.5, 36)], (40, 40, 40))
    cv.line(38, 9, 35.6, 12.2, 6, (230, 120, 130))


def draw_bars(cv, c):
    dark = shade(c, 0.75)
    cv.rect(15, 35, 45, 37, (90, 90, 90))
    for k, top in enumerate((25, 17, 21, 10)):
        x = 17 + k * 7
        cv.rect(x, top, x + 5, 35, dark if k % 2 == 0 else shade(c, 1.2))


def cloud(cv, cx, cy, s, color):
    """A cloud of about 30*s x 18*s pixels centred at (cx, cy)."""
    cv.circle(cx - 7 * s, cy + 2 * s, 6 * s, color)
    cv.circle(cx + 1 * s, cy - 3 * s, 8 * s, color)
    cv.circle(cx + 9 * s, cy + 2 * s, 6 * s, color)
    cv.round_rect(cx - 13 * s, cy + 1 * s, cx + 15 * s, cy + 8 * s, 3.5 * s, color)


def draw_cloud(cv, c):
    cloud(cv, 30, 27, 1.0, shade(c, 0.8))
    cloud(cv, 30, 27, 0.86, shade(c, 1.35))


def draw_cube(cv, c):
    top = shade(c, 1.4)
    left = shade(c, 0.95)
    right = shade(c, 0.7)
    cx, cy = 30, 22
    cv.polygon([(cx, cy - 13), (cx + 13, cy - 6.5), (cx, cy), (cx - 13, cy - 6.5)], top)
    cv.polygon([(cx - 13, cy - 6.5), (cx, cy), (cx, cy + 15), (cx - 13, cy + 8.5)], left)
    cv.polygon([(cx + 13, cy - 6.5), (cx, cy), (cx, cy + 15), (cx + 13, cy + 8.5)], right)


# One entry per icon index, in index order: file name, maker.
ICONS = [
    ("folder", folder_icon),
    ("archive", lambda: doc_icon((146, 94, 42), "ZIP", draw_zipper)),
    ("installer", lambda: doc_icon((70, 100, 150), "EXE", draw_disc)),
    ("picture", lambda: doc_icon((46, 140, 80), "IMG", draw_picture)),
    ("video", lambda: doc_icon((200, 50, 90), "MP4", draw_camera)),
    ("audio", lambda: doc_icon((236, 120, 20), "MP3", draw_note)),
    ("text", lambda: doc_icon((100, 110, 125), "TXT", draw_big_t)),
    ("lines", lambda: doc_icon((120, 120, 120), "LOG", draw_lines)),
    ("word", lambda: doc_icon((43, 87, 154), "DOC", draw_big_w)),
    ("slides", lambda: doc_icon((210, 71, 38), "PPT", draw_big_p)),
    ("robot", lambda: doc_icon((61, 170, 90), "APK", draw_robot)),
    ("vector", lambda: doc_icon((60, 80, 200), "VSD", draw_big_v)),
    ("sheet", lambda: doc_icon((33, 115, 70), "XLS", draw_big_x)),
    ("crosshair", lambda: doc_icon((170, 40, 40), "ISO", draw_crosshair)),
    ("book", lambda: doc_icon((130, 80, 160), "EPUB", draw_book)),
    ("apple", lambda: doc_icon((110, 110, 110), "IPA", draw_apple)),
    ("monitor", lambda: doc_icon((50, 120, 180), "SCR", draw_monitor)),
    ("pen", lambda: doc_icon((90, 60, 150), "ART", draw_pen)),
    ("pdf", lambda: letters_icon((200, 30, 30), "PDF")),
    ("chart", lambda: doc_icon((20, 140, 150), "CSV", draw_bars)),
    ("cloud", lambda: doc_icon((60, 140, 220), None, draw_cloud)),
    ("torrent", lambda: letters_icon((30, 110, 200), "BT")),
    ("ec", lambda: letters_icon((230, 110, 30), "Ec")),
    ("module", lambda: doc_icon((200, 60, 60), "E", draw_cube)),
]


# ---------------------------------------------------------------------------------------------
# The program's icon (desktop entry, window, hicolor theme) and the tray icon at every size.
# One drawing in a 64 x 64 unit square, painted at each pixel size and written as SVG too.

APP_BLUE = (38, 120, 214)
APP_RIM = (22, 78, 160)

# (kind, geometry, colour): the same list feeds the raster painter and the SVG writer.
def app_shapes():
    s, cx, cy = 1.45, 30.6, 33.0
    shapes = [("round_rect", (4, 4, 60, 60, 12), APP_BLUE)]
    for (dx, dy, r) in ((-7, 2, 6), (1, -3, 8), (9, 2, 6)):
        shapes.append(("circle", (cx + dx * s, cy + dy * s, r * s), WHITE))
    shapes.append(("round_rect", (cx - 13 * s, cy + 1 * s, cx + 15 * s, cy + 8 * s, 3.5 * s), WHITE))
    shapes.append(("rect", (29.4, 24.5, 34.6, 35.5), APP_BLUE))
    shapes.append(("polygon", ((24.5, 34.0), (39.5, 34.0), (32.0, 42.0)), APP_BLUE))
    return shapes


def tray_shapes(dark_panel):
    """A cloud with a rim and a down arrow, filling the square: a dark rim for a light panel, a
    white one for a dark panel."""
    s, cx, cy = 1.95, 30.0, 33.5
    rim = WHITE if dark_panel else APP_RIM
    shapes = []
    for scale, color in ((1.0, rim), (0.80, (74, 150, 236))):
        k = s * scale
        for (dx, dy, r) in ((-7, 2, 6), (1, -3, 8), (9, 2, 6)):
            shapes.append(("circle", (cx + dx * s, cy + dy * s, r * k), color))
        shapes.append(("round_rect", (cx - 13 * k + (1 - scale) * 2, cy + 1 * s,
                                      cx + 15 * k - (1 - scale) * 2 + (1 - scale) * 6,
                                      cy + 8 * s - (1 - scale) * 9, 3.5 * k), color))
    shapes.append(("rect", (28.0, 18.0, 36.0, 36.0), WHITE))
    shapes.append(("polygon", ((20.0, 34.0), (44.0, 34.0), (32.0, 47.0)), WHITE))
    return shapes


def paint(shapes, size, ss):
    cv = Canvas(size, size, None, ss=ss)
    k = size / 64.0
    for kind, g, color in shapes:
        if kind == "round_rect":
            cv.round_rect(g[0] * k, g[1] * k, g[2] * k, g[3] * k, g[4] * k, color)
        elif kind == "circle":
            cv.circle(g[0] * k, g[1] * k, g[2] * k, color)
        elif kind == "rect":
            cv.rect(g[0] * k, g[1] * k, g[2] * k, g[3] * k, color)
        elif kind == "polygon":
            cv.polygon([(x * k, y * k) for (x, y) in g], color)
    return cv


def svg_of(shapes):
    def rgb(c):
        return "#%02x%02x%02x" % c[:3]

    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<!-- Generated by res/make_resources.py; do not edit. -->',
           '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">']
    for kind, g, color in shapes:
        if kind == "round_rect":
            out.append('  <rect x="%.3f" y="%.3f" width="%.3f" height="%.3f" rx="%.3f" fill="%s"/>'
                       % (g[0], g[1], g[2] - g[0], g[3] - g[1], g[4], rgb(color)))
        elif kind == "circle":
            out.append('  <circle cx="%.3f" cy="%.3f" r="%.3f" fill="%s"/>'
                       % (g[0], g[1], g[2], rgb(color)))
        elif kind == "rect":
            out.append('  <rect x="%.3f" y="%.3f" width="%.3f" height="%.3f" fill="%s"/>'
                       % (g[0], g[1], g[2] - g[0], g[3] - g[1], rgb(color)))
        elif kind == "polygon":
            out.append('  <polygon points="%s" fill="%s"/>'
                       % (" ".join("%.3f,%.3f" % p for p in g), rgb(color)))
    out.append('</svg>')
    return "\n".join(out) + "\n"


# The hicolor sizes of the desktop's menus and docks; the program holds those up to 256 for its
# window icon (2x screens pick the doubled size).
APP_ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
APP_ICON_EMBEDDED = (16, 22, 24, 32, 48, 64, 128, 256)
# Panel icon sizes at 1x and 2x.
TRAY_SIZES = (16, 22, 24, 32, 44, 48, 64)
DESKTOP_ID = "cn.qitong.disk"


def write_app_icons(entries):
    hicolor = os.path.join(HERE, "..", "dist", "icons", "hicolor")
    for size in APP_ICON_SIZES:
        folder = os.path.join(hicolor, "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        ss = 8 if size <= 32 else (4 if size <= 128 else 2)
        cv = paint(app_shapes(), size, ss)
        path = os.path.join(folder, DESKTOP_ID + ".png")
        write_png(path, size, size, cv.pixels(), alpha=True)
        if size in APP_ICON_EMBEDDED:
            rel = os.path.relpath(path, HERE).replace(os.sep, "/")
            entries.append('    <file alias="icons/app_%d.png">%s</file>' % (size, rel))
    folder = os.path.join(hicolor, "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, DESKTOP_ID + ".svg"), "w", encoding="utf-8") as f:
        f.write(svg_of(app_shapes()))
    for dark in (False, True):
        for size in TRAY_SIZES:
            rel = "icons/tray_%s_%d.png" % ("dark" if dark else "light", size)
            cv = paint(tray_shapes(dark), size, 8 if size <= 32 else 4)
            write_png(os.path.join(HERE, rel), size, size, cv.pixels(), alpha=True)
            entries.append('    <file>%s</file>' % rel)


# ---------------------------------------------------------------------------------------------
# Sounds: each in its own PCM format (rate, channels, bits) and exact length in frames


class Noise:
    """Deterministic white noise (a 32-bit linear congruential generator)."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 2147483648.0 - 1.0


def fade(samples, ms_in=3, ms_out=8):
    """Short linear fades at both ends so no sound starts or stops with a click."""
    n_in = int(RATE * ms_in / 1000)
    n_out = int(RATE * ms_out / 1000)
    out = list(samples)
    for k in range(min(n_in, len(out))):
        out[k] *= k / n_in
    for k in range(min(n_out, len(out))):
        out[-1 - k] *= k / n_out
    return out


def sound_click():
    """About 64 ms: a soft tick (a fast-decaying 1.8 kHz tone over a short noise burst)."""
    n = int(RATE * 0.064)
    noise = Noise(7)
    out = []
    for k in range(n):
        t = k / RATE
        v = 0.45 * math.sin(2 * math.pi * 1800 * t) * math.exp(-t / 0.006)
        v += 0.25 * noise.next() * math.exp(-t / 0.0015)
        out.append(v)
    return fade(out, ms_in=0.3, ms_out=5)


def sound_notice():
    """About 1.6 s: a bell-like chime on C6 with two soft overtones, ringing out."""
    n = int(RATE * 1.600)
    out = []
    for k in range(n):
        t = k / RATE
        v = math.sin(2 * math.pi * 1046.5 * t) * math.exp(-t / 0.35)
        v += 0.35 * math.sin(2 * math.pi * 2093 * t) * math.exp(-t / 0.07)
        v += 0.15 * math.sin(2 * math.pi * 3139.5 * t) * math.exp(-t / 0.04)
        out.append(0.38 * v)
    return fade(out, ms_in=2, ms_out=20)


def sound_delete():
    """About 0.5 s: a swoosh, noise whose low-pass cut-off sweeps down while it swells and fades."""
    n = int(RATE * 0.516)
    noise = Noise(12345)
    out = []
    low = 0.0
    low2 = 0.0
    for k in range(n):
        x = k / n
        cutoff = 6000 * (1 - x) + 400 * x
        a = 1 - math.exp(-2 * math.pi * cutoff / RATE)
        low += a * (noise.next() - low)
        low2 += a * (low - low2)
        env = math.sin(math.pi * x) ** 2
        out.append(1.6 * low2 * env)
    peak = max(abs(v) for v in out)
    return fade([0.55 * v / peak for v in out])


def sound_downloaded():
    """About 1.1 s: two rising tones (A5 then E6), each with a soft attack and decay."""
    out = []
    for freq, dur in ((880.0, 0.300), (1318.5, 0.815)):
        n = int(RATE * dur)
        tone = []
        for k in range(n):
            t = k / RATE
            env = min(1.0, t / 0.006) * math.exp(-t / (dur * 0.45))
            v = math.sin(2 * math.pi * freq * t) + 0.2 * math.sin(2 * math.pi * 2 * freq * t)
            tone.append(0.4 * env * v)
        out += fade(tone)
    return out


def sound_uploaded():
    """About 0.57 s: a tone rising exponentially from 440 Hz to 1,320 Hz."""
    dur = 0.567
    n = int(RATE * dur)
    f0, f1 = 440.0, 1320.0
    ratio = math.log(f1 / f0)
    out = []
    for k in range(n):
        t = k / RATE
        # phase of an exponential sweep: integral of f0 * exp(ratio * t / dur)
        phase = 2 * math.pi * f0 * dur / ratio * (math.exp(ratio * t / dur) - 1)
        env = math.sin(math.pi * min(1.0, t / dur)) ** 0.5
        out.append(0.42 * env * (math.sin(phase) + 0.15 * math.sin(2 * phase)))
    return fade(out)


# name, maker, rate, channels, bits, frames (the WAV file is 44 + frames * channels * bits / 8 bytes)
SOUNDS = [
    ("list_click", sound_click, 44100, 2, 16, 2824),      # 11,340 bytes, 64 ms
    ("notice", sound_notice, 8000, 1, 16, 12813),         # 25,670 bytes, 1.6 s
    ("delete", sound_delete, 22050, 1, 16, 11386),        # 22,816 bytes, 0.52 s
    ("downloaded", sound_downloaded, 22050, 1, 8, 24593), # 24,637 bytes, 1.1 s
    ("uploaded", sound_uploaded, 22050, 2, 16, 12500),    # 50,044 bytes, 0.57 s
]


def fit(samples, frames):
    """Pads with silence or cuts to exactly `frames`, fading out a cut end."""
    out = list(samples[:frames]) + [0.0] * max(0, frames - len(samples))
    return fade(out, ms_in=0, ms_out=5) if len(samples) > frames else out

# ---------------------------------------------------------------------------------------------


def main():
    icon_dir = os.path.join(HERE, "icons")
    sound_dir = os.path.join(HERE, "sounds")
    os.makedirs(icon_dir, exist_ok=True)
    os.makedirs(sound_dir, exist_ok=True)
    entries = []
    for index, (name, make) in enumerate(ICONS):
        rel = "icons/%02d_%s.png" % (index, name)
        cv = make()
        write_png(os.path.join(HERE, rel), 60, 60, cv.pixels(), alpha=False)
        entries.append(('    <file alias="icons/type_%02d.png">%s</file>' % (index, rel)))
    write_app_icons(entries)
    global RATE
    for name, make, rate, channels, bits, frames in SOUNDS:
        rel = "sounds/%s.wav" % name
        RATE = rate
        write_wav(os.path.join(HERE, rel), fit(make(), frames), rate, channels, bits)
        entries.append('    <file>%s</file>' % rel)
    qrc = ['<!DOCTYPE RCC>', '<!-- Generated by make_resources.py; do not edit. -->',
           '<RCC version="1.0">', '  <qresource prefix="/">'] + entries + [
           '  </qresource>', '</RCC>', '']
    with open(os.path.join(HERE, "resources.qrc"), "w", encoding="utf-8") as f:
        f.write("\n".join(qrc))
    print("wrote %d icons, the tray icon and %d sounds" % (len(ICONS), len(SOUNDS)),
          file=sys.stderr)


if __name__ == "__main__":
    main()
