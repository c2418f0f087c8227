#!/usr/bin/python3
"""Renders a tmux capture (capture-pane -p -e -N) of the 40 x 25 game screen as a PNG.

The cells are drawn in the PC text palette and stretched to the wide letters of the
40-column mode. Double-line frame pieces are drawn as lines, so frames join up without
gaps whatever the font. Blinking cells are drawn steady. Needs Debian's python3-pil and a
monospace TTF font (fonts-dejavu-core).

usage: screenshots_render.py CAPTURE.txt OUT.png [COLUMNS ROWS]
"""

import re
import sys

try:
    from PIL import Image, ImageDraw, ImageFont
except ImportError:
    sys.exit("screenshots_render.py needs Pillow: apt-get install python3-pil")

FONT_PATHS = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
]

# ANSI colour numbers 0-15 in the PC text palette (ANSI 1 is red where the PC's 1 is blue;
# the terminal backend has already mapped one onto the other).
PALETTE = [
    (0, 0, 0), (170, 0, 0), (0, 170, 0), (170, 85, 0),
    (0, 0, 170), (170, 0, 170), (0, 170, 170), (170, 170, 170),
    (85, 85, 85), (255, 85, 85), (85, 255, 85), (255, 255, 85),
    (85, 85, 255), (255, 85, 255), (85, 255, 255), (255, 255, 255),
]
DEFAULT_FG, DEFAULT_BG = 7, 0

CELL_W, CELL_H = 10, 20  # drawn size of a cell, before the 40-column stretch
STRETCH = 1.6            # 40-column letters are twice as wide as 80-column ones, on a 4:3 screen

SGR = re.compile(r"\x1b\[([0-9;:]*)m")
OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;:?]*[A-Za-z]|\][^\x07]*\x07|[()][0-9A-B])")


class Pen:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg, self.bg = DEFAULT_FG, DEFAULT_BG
        self.bold = self.reverse = self.blink = False

    def apply(self, params):
        codes = [int(p) if p else 0 for p in re.split("[;:]", params)] if params else [0]
        i = 0
        while i < len(codes):
            c = codes[i]
            if c == 0:
                self.reset()
            elif c == 1:
                self.bold = True
            elif c == 22:
                self.bold = False
            elif c == 5:
                self.blink = True
            elif c == 25:
                self.blink = False
            elif c == 7:
                self.reverse = True
            elif c == 27:
                self.reverse = False
            elif 30 <= c <= 37:
                self.fg = c - 30
            elif c == 39:
                self.fg = DEFAULT_FG
            elif 40 <= c <= 47:
                self.bg = c - 40
            elif c == 49:
                self.bg = DEFAULT_BG
            elif 90 <= c <= 97:
                self.fg = c - 90 + 8
            elif 100 <= c <= 107:
                self.bg = c - 100 + 8
            elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                if c == 38:
                    self.fg = codes[i + 2] % 16
                else:
                    self.bg = codes[i + 2] % 16
                i += 2
            i += 1

    def colours(self):
        fg = self.fg
        if self.bold and fg < 8:  # bold as the bright half of the palette, as on a PC
            fg += 8
        fg, bg = PALETTE[fg % 16], PALETTE[self.bg % 16]
        return (bg, fg) if self.reverse else (fg, bg)


def parse(text, columns, rows):
    """The capture as rows of (character, foreground, background) cells."""
    pen = Pen()
    grid = []
    for line in text.split("\n")[:rows]:
        row = []
        pos = 0
        while pos < len(line) and len(row) < columns:
            m = SGR.match(line, pos)
            if m:
                pen.apply(m.group(1))
                pos = m.end()
                continue
            m = OTHER_ESCAPE.match(line, pos)
            if m:
                pos = m.end()
                continue
            fg, bg = pen.colours()
            row.append((line[pos], fg, bg))
            pos += 1
        while len(row) < columns:
            row.append((" ", PALETTE[DEFAULT_FG], PALETTE[DEFAULT_BG]))
        grid.append(row)
    while len(grid) < rows:
        grid.append([(" ", PALETTE[DEFAULT_FG], PALETTE[DEFAULT_BG])] * columns)
    return grid


# Double-line pieces: which of (up, down, left, right) they join.
DOUBLE = {
    "═": (0, 0, 1, 1), "║": (1, 1, 0, 0),
    "╔": (0, 1, 0, 1), "╗": (0, 1, 1, 0), "╚": (1, 0, 0, 1), "╝": (1, 0, 1, 0),
}


def draw_double(draw, x, y, ch, colour):
    up, down, left, right = DOUBLE[ch]
    cx, cy = x + CELL_W // 2, y + CELL_H // 2
    gx, gy = 2, 3  # half the gap between the two strokes, across and along
    x1, y1 = x + CELL_W - 1, y + CELL_H - 1
    line = lambda a, b, c, d: draw.rectangle([a, b, c, d], fill=colour)
    if (left, right) == (1, 1):
        line(x, cy - gy, x1, cy - gy)
        line(x, cy + gy, x1, cy + gy)
    if (up, down) == (1, 1):
        line(cx - gx, y, cx - gx, y1)
        line(cx + gx, y, cx + gx, y1)
    if up + down + left + right != 2 or (left and right) or (up and down):
        return
    # A corner: the outer stroke turns at the far offsets, the inner one at the near ones.
    sx = -1 if right else 1   # towards the side the corner does not join
    sy = -1 if down else 1
    ox, oy = cx + sx * gx, cy + sy * gy   # outer stroke
    ix, iy = cx - sx * gx, cy - sy * gy   # inner stroke
    hx = x1 if right else x
    vy = y1 if down else y
    for px, py in ((ox, oy), (ix, iy)):
        line(min(px, hx), py, max(px, hx), py)
        line(px, min(py, vy), px, max(py, vy))


def render(grid, out_path):
    rows, columns = len(grid), len(grid[0])
    font = None
    for path in FONT_PATHS:
        try:
            font = ImageFont.truetype(path, 16)
            break
        except OSError:
            pass
    if font is None:
        sys.exit("screenshots_render.py needs a monospace TTF font: "
                 "apt-get install fonts-dejavu-core")
    img = Image.new("RGB", (columns * CELL_W, rows * CELL_H))
    draw = ImageDraw.Draw(img)
    for r, row in enumerate(grid):
        for c, (ch, fg, bg) in enumerate(row):
            x, y = c * CELL_W, r * CELL_H
            draw.rectangle([x, y, x + CELL_W - 1, y + CELL_H - 1], fill=bg)
            if ch in DOUBLE:
                draw_double(draw, x, y, ch, fg)
            elif ch != " ":
                draw.text((x + CELL_W / 2, y + CELL_H / 2), ch, font=font, fill=fg, anchor="mm")
    img = img.resize((round(columns * CELL_W * STRETCH), rows * CELL_H), Image.LANCZOS)
    img.save(out_path)


def main():
    if len(sys.argv) not in (3, 5):
        sys.exit(__doc__.strip().splitlines()[-1])
    columns, rows = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) == 5 else (40, 25)
    with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
        grid = parse(f.read(), columns, rows)
    render(grid, sys.argv[2])


if __name__ == "__main__":
    main()
