#!/usr/bin/env python3
"""Makes the program's icon: resources/icons/calib3.svg and calib3.png (256 x 256).

A lens over a printed target grid: a card of black and white squares with rounded
corners, a magnifying lens with a tinted glass and a red target cross at its centre.
Both files come from the one list of shapes below, drawn by this script alone (no
outside tools; the PNG is rasterised with 4 x 4 samples per pixel): run it from the
repository root, `python3 scripts/make-icon.py`.
"""
import math
import os
import struct
import zlib

SIZE = 256
CARD = (12.0, 12.0, 244.0, 244.0, 34.0)  # left, top, right, bottom, corner radius
CELL = 29.0                              # grid squares, from the card's top left
CARD_FILL = (250, 250, 246)
INK = (34, 34, 38)
CARD_EDGE = 6.0
LENS = (142.0, 112.0, 66.0)  # centre x, y and radius of the glass
RIM = 14.0
RIM_COLOUR = (44, 52, 70)
GLASS = (96, 160, 224, 0.42)  # colour and opacity
HANDLE = ((86.0, 168.0), (40.0, 214.0), 26.0)  # from, to, width (round ends)
HANDLE_COLOUR = (150, 62, 36)
CROSS = (214, 32, 32)
CROSS_ARM = 22.0
CROSS_WIDTH = 5.0


def in_card(x, y, inset=0.0):
    left, top, right, bottom, r = CARD
    left, top, right, bottom, r = left + inset, top + inset, right - inset, bottom - inset, r - inset
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + r), right - r)
    cy = min(max(y, top + r), bottom - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def dark_cell(x, y):
    i = math.floor((x - CARD[0]) / CELL)
    j = math.floor((y - CARD[1]) / CELL)
    return (i + j) % 2 == 0


def near_segment(x, y, a, b, width):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2


def blend(under, over, alpha):
    return tuple(u * (1 - alpha) + o * alpha for u, o in zip(under, over))


def sample(x, y):
    """Colour and opacity of the icon at (x, y), painted back to front."""
    colour, alpha = (0, 0, 0), 0.0
    if in_card(x, y):
        colour, alpha = INK, 1.0
        if in_card(x, y, CARD_EDGE / 2):
            colour = INK if dark_cell(x, y) else CARD_FILL
    if near_segment(x, y, *HANDLE):
        colour, alpha = HANDLE_COLOUR, 1.0
    cx, cy, r = LENS
    d = math.hypot(x - cx, y - cy)
    if d <= r:
        colour, alpha = blend(colour if alpha else (255, 255, 255), GLASS[:3], GLASS[3]), 1.0
        if (near_segment(x, y, (cx - CROSS_ARM, cy), (cx + CROSS_ARM, cy), CROSS_WIDTH)
                or near_segment(x, y, (cx, cy - CROSS_ARM), (cx, cy + CROSS_ARM), CROSS_WIDTH)):
            colour = CROSS
    if r <= d <= r + RIM:
        colour, alpha = RIM_COLOUR, 1.0
    return colour, alpha


def png(path):
    n = 4
    rows = []
    for py in range(SIZE):
        row = bytearray([0])
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    colour, alpha = sample(px + (sx + 0.5) / n, py + (sy + 0.5) / n)
                    for k in range(3):
                        acc[k] += colour[k] * alpha
                    acc[3] += alpha
            a = acc[3] / (n * n)
            rgb = [round(acc[k] / acc[3]) if acc[3] else 0 for k in range(3)]
            row += bytes(rgb + [round(a * 255)])
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def hex_colour(c):
    return "#%02x%02x%02x" % c


def svg(path):
    left, top, right, bottom, r = CARD
    inner = CARD_EDGE / 2
    cells = []
    j = 0
    while top + j * CELL < bottom:
        i = 0
        while left + i * CELL < right:
            if (i + j) % 2 == 0:
                cells.append('<rect x="%g" y="%g" width="%g" height="%g"/>' % (left + i * CELL, top + j * CELL, CELL, CELL))
            i += 1
        j += 1
    cx, cy, lr = LENS
    (ax, ay), (bx, by), hw = HANDLE
    out = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">' % (SIZE, SIZE, SIZE, SIZE),
        "<title>calib3</title>",
        '<defs><clipPath id="card"><rect x="%g" y="%g" width="%g" height="%g" rx="%g"/></clipPath></defs>'
        % (left + inner, top + inner, right - left - 2 * inner, bottom - top - 2 * inner, r - inner),
        '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>'
        % (left, top, right - left, bottom - top, r, hex_colour(INK)),
        '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>'
        % (left + inner, top + inner, right - left - 2 * inner, bottom - top - 2 * inner, r - inner, hex_colour(CARD_FILL)),
        '<g clip-path="url(#card)" fill="%s">%s</g>' % (hex_colour(INK), "".join(cells)),
        '<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="%g" stroke-linecap="round"/>'
        % (ax, ay, bx, by, hex_colour(HANDLE_COLOUR), hw),
        '<circle cx="%g" cy="%g" r="%g" fill="%s" fill-opacity="%g"/>' % (cx, cy, lr, hex_colour(GLASS[:3]), GLASS[3]),
        '<path d="M%g %gH%gM%g %gV%g" stroke="%s" stroke-width="%g" stroke-linecap="round"/>'
        % (cx - CROSS_ARM, cy, cx + CROSS_ARM, cx, cy - CROSS_ARM, cy + CROSS_ARM, hex_colour(CROSS), CROSS_WIDTH),
        '<circle cx="%g" cy="%g" r="%g" fill="none" stroke="%s" stroke-width="%g"/>'
        % (cx, cy, lr + RIM / 2, hex_colour(RIM_COLOUR), RIM),
        "</svg>",
    ]
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    folder = os.path.join("resources", "icons")
    os.makedirs(folder, exist_ok=True)
    svg(os.path.join(folder, "calib3.svg"))
    png(os.path.join(folder, "calib3.png"))


if __name__ == "__main__":
    main()
