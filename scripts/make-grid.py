#!/usr/bin/env python3
"""Makes the printable calibration grid: resources/grid/calib3-grid-{a4,a3}.{svg,pdf}.

Grid coordinates: row r (down the sheet) and column c (across), column spacing dx and
row spacing dz = 0.9208 dx. The sheet is dark where floor((c + r) / 2) + floor((c - r) / 2)
is even, so every target (r + c even) is the crossing of two straight edges between four
rhombi. The pattern covers rows -3..11 and columns -3..15 (one cell beyond the targets)
inside a white margin. Control points 1 to 4 are the targets at (0, 0), (0, 12), (8, 0)
and (8, 12); they are marked by numbers and arrows in the margin only.

Both files are written by this script alone (no outside tools): run it from the
repository root, `python3 scripts/make-grid.py`.
"""
import math
import os

ROW_RATIO = 0.9208
ROWS = (-3, 11)
COLS = (-3, 15)
PAGES = {"a4": (297.0, 210.0), "a3": (420.0, 297.0)}  # landscape, millimetres
PAGE_MARGIN = 10.0   # left to the printer
LABEL_MARGIN = 14.0  # white band around the pattern for the control marks and the text


def layout(page_w, page_h):
    """Column spacing (mm, rounded down to 0.1 mm) and the pattern's top-left corner."""
    avail_w = page_w - 2 * (PAGE_MARGIN + LABEL_MARGIN)
    avail_h = page_h - 2 * (PAGE_MARGIN + LABEL_MARGIN)
    cols = COLS[1] - COLS[0]
    rows = ROWS[1] - ROWS[0]
    dx = min(avail_w / cols, avail_h / (rows * ROW_RATIO))
    dx = math.floor(dx * 10) / 10
    dz = ROW_RATIO * dx
    x0 = (page_w - cols * dx) / 2
    y0 = (page_h - rows * dz) / 2
    return dx, dz, x0, y0


def shapes(page_w, page_h, name):
    dx, dz, x0, y0 = layout(page_w, page_h)

    def at(r, c):
        return (x0 + (c - COLS[0]) * dx, y0 + (r - ROWS[0]) * dz)

    rhombi = []
    # Cells of the lattice u = (c + r) / 2, v = (c - r) / 2 that meet the pattern.
    for a in range(-10, 20):
        for b in range(-15, 15):
            if (a + b) % 2:
                continue
            corners = [(a + b, a - b), (a + b + 1, a + 1 - b), (a + b + 2, a - b), (a + b + 1, a - b - 1)]
            cs = [c for c, _ in corners]
            rs = [r for _, r in corners]
            if max(cs) <= COLS[0] or min(cs) >= COLS[1] or max(rs) <= ROWS[0] or min(rs) >= ROWS[1]:
                continue
            rhombi.append([at(r, c) for c, r in corners])
    clip = (x0, y0, (COLS[1] - COLS[0]) * dx, (ROWS[1] - ROWS[0]) * dz)

    arrows, texts = [], []
    size = 4.0
    gap = 2.0
    left, top, width, height = clip
    right, bottom = left + width, top + height
    for num, (r, c) in enumerate([(0, 0), (0, 12), (8, 0), (8, 12)], start=1):
        x, y = at(r, c)
        # Row marks at the sides, column marks above and below, all outside the pattern.
        if c == 0:
            tip = (left - gap, y)
            arrows.append([tip, (tip[0] - size, y - size / 2), (tip[0] - size, y + size / 2)])
            texts.append((tip[0] - size - 1.5, y + 1.8, str(num), 6.0, "end"))
        else:
            tip = (right + gap, y)
            arrows.append([tip, (tip[0] + size, y - size / 2), (tip[0] + size, y + size / 2)])
            texts.append((tip[0] + size + 1.5, y + 1.8, str(num), 6.0, "start"))
        if r == 0:
            tip = (x, top - gap)
            arrows.append([tip, (x - size / 2, tip[1] - size), (x + size / 2, tip[1] - size)])
        else:
            tip = (x, bottom + gap)
            arrows.append([tip, (x - size / 2, tip[1] + size), (x + size / 2, tip[1] + size)])
    d = dx * math.sqrt(12 ** 2 + (8 * ROW_RATIO) ** 2)
    texts.append((page_w / 2, bottom + gap + size + 5.5,
                  "calib3 calibration grid %s   column spacing %.1f mm, row spacing %.3f mm   "
                  "nominal distance between control points 1 and 4: %.1f mm" % (name.upper(), dx, dz, d),
                  3.2, "middle"))
    texts.append((page_w / 2, top - gap - size - 3.0,
                  "Print at 100 % (no scaling), keep the sheet flat, measure the distance from target 1 "
                  "to target 4 and enter it as the scale.", 3.2, "middle"))
    return rhombi, clip, arrows, texts, d


def svg(page_w, page_h, rhombi, clip, arrows, texts):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<svg xmlns="http://www.w3.org/2000/svg" width="%gmm" height="%gmm" viewBox="0 0 %g %g">'
           % (page_w, page_h, page_w, page_h),
           '<rect x="0" y="0" width="%g" height="%g" fill="#ffffff"/>' % (page_w, page_h),
           '<clipPath id="pattern"><rect x="%.4f" y="%.4f" width="%.4f" height="%.4f"/></clipPath>' % clip,
           '<g clip-path="url(#pattern)" fill="#000000">']
    for poly in rhombi:
        out.append('<polygon points="%s"/>' % " ".join("%.4f,%.4f" % p for p in poly))
    out.append('</g>')
    out.append('<g fill="#000000">')
    for poly in arrows:
        out.append('<polygon points="%s"/>' % " ".join("%.4f,%.4f" % p for p in poly))
    for x, y, text, size, anchor in texts:
        out.append('<text x="%.3f" y="%.3f" font-family="Helvetica, Arial, sans-serif" font-size="%g" '
                   'text-anchor="%s">%s</text>' % (x, y, size, anchor, text.replace("&", "&amp;")))
    out.append('</g>')
    out.append('</svg>')
    return "\n".join(out) + "\n"


def helvetica_width(text, size):
    # Average Helvetica advance, enough to centre a line of text.
    return 0.52 * size * len(text)


def pdf(page_w, page_h, rhombi, clip, arrows, texts):
    k = 72 / 25.4  # points per millimetre; PDF y runs upwards

    def pt(p):
        return "%.3f %.3f" % (p[0] * k, (page_h - p[1]) * k)

    ops = ["q", "%.3f %.3f %.3f %.3f re W n" % (clip[0] * k, (page_h - clip[1] - clip[3]) * k, clip[2] * k, clip[3] * k),
           "0 g"]
    for poly in rhombi:
        ops.append("%s m %s l %s l %s l h f" % tuple(pt(p) for p in poly))
    ops.append("Q")
    ops.append("0 g")
    for poly in arrows:
        ops.append("%s m %s l %s l h f" % tuple(pt(p) for p in poly))
    for x, y, text, size, anchor in texts:
        w = helvetica_width(text, size)
        if anchor == "middle":
            x -= w / 2
        elif anchor == "end":
            x -= w
        esc = text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        ops.append("BT /F1 %.2f Tf %s Td (%s) Tj ET" % (size * k, pt((x, y)), esc))
    content = "\n".join(ops).encode("latin-1")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.3f %.3f] /Contents 4 0 R "
         "/Resources << /Font << /F1 5 0 R >> >> >>" % (page_w * k, page_h * k)).encode(),
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    data = b"%PDF-1.4\n"
    offsets = []
    for i, obj in enumerate(objects, start=1):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % i + obj + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        data += b"%010d 00000 n \n" % off
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return data


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    outdir = os.path.join(root, "resources", "grid")
    os.makedirs(outdir, exist_ok=True)
    for name, (w, h) in PAGES.items():
        rhombi, clip, arrows, texts, d = shapes(w, h, name)
        base = os.path.join(outdir, "calib3-grid-%s" % name)
        with open(base + ".svg", "w", encoding="utf-8") as f:
            f.write(svg(w, h, rhombi, clip, arrows, texts))
        with open(base + ".pdf", "wb") as f:
            f.write(pdf(w, h, rhombi, clip, arrows, texts))
        print("%s: control distance 1-4 %.1f mm" % (base, d))


if __name__ == "__main__":
    main()
