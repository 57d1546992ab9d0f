#!/usr/bin/python3
"""Builds the symbol font "Brenvolt Map" (data/fonts/BrenvoltMap.ttf).

    tools/symbolfont/make_brenvolt_map.py [output.ttf]

The map's point symbols are glyphs of this font, picked by character code. Its outlines are
plain geometric figures made here (squares, circles, stars, crosses and small map signs), so
the font carries no outlines of anyone else. It has a Microsoft symbol character map, so the
codes 33-60 are reached as 0xF021-0xF03C as well as by the plain code, the way symbol fonts are
read. Needs python3-fonttools (Debian).
"""
import math
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

EM = 1000
CX, CY = 500, 300  # centre of every figure
R = 380            # outer radius of the figures


def ring(cx, cy, r, n=48, start=90.0):
    """A regular polygon, counter-clockwise (y up)."""
    return [(cx + r * math.cos(math.radians(start + 360.0 * k / n)),
             cy + r * math.sin(math.radians(start + 360.0 * k / n))) for k in range(n)]


def star(cx, cy, r_out, r_in, points=5):
    pts = []
    for k in range(2 * points):
        r = r_out if k % 2 == 0 else r_in
        a = math.radians(90 + 180.0 * k / points)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def area(poly):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(poly, poly[1:] + poly[:1])) / 2


def outer(poly):
    """Outer contours run clockwise in TrueType."""
    return poly if area(poly) < 0 else poly[::-1]


def hole(poly):
    return poly if area(poly) > 0 else poly[::-1]


def scaled(poly, f, cx=CX, cy=CY):
    return [(cx + (x - cx) * f, cy + (y - cy) * f) for x, y in poly]


def bar(x0, y0, x1, y1, w):
    """A straight stroke of width w from (x0, y0) to (x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    n = math.hypot(dx, dy)
    ox, oy = -dy / n * w / 2, dx / n * w / 2
    return [(x0 + ox, y0 + oy), (x1 + ox, y1 + oy), (x1 - ox, y1 - oy), (x0 - ox, y0 - oy)]


def filled(poly):
    return [outer(poly)]


def framed(poly, inner_factor):
    return [outer(poly), hole(scaled(poly, inner_factor))]


SQUARE = rect(CX - 0.8 * R, CY - 0.8 * R, CX + 0.8 * R, CY + 0.8 * R)
DIAMOND = ring(CX, CY, R, 4, 90)
CIRCLE = ring(CX, CY, R * 0.9)
STAR = star(CX, CY, R, R * 0.42)
TRIANGLE = ring(CX, CY - 0.1 * R, R, 3, 90)
TRIANGLE_DOWN = ring(CX, CY + 0.1 * R, R, 3, 270)
HEXAGON = ring(CX, CY, R * 0.9, 6, 0)
STROKE = 150

# Code -> (name, contours).
GLYPHS = {
    33: ("square", filled(SQUARE)),
    34: ("diamond", filled(DIAMOND)),
    35: ("circle", filled(CIRCLE)),
    36: ("star", filled(STAR)),
    37: ("triangle", filled(TRIANGLE)),
    38: ("triangle_down", filled(TRIANGLE_DOWN)),
    39: ("square_outline", framed(SQUARE, 0.72)),
    40: ("diamond_outline", framed(DIAMOND, 0.62)),
    41: ("circle_outline", framed(CIRCLE, 0.72)),
    42: ("star_outline", [outer(STAR), hole(star(CX, CY, R * 0.62, R * 0.24))]),
    43: ("triangle_outline", [outer(TRIANGLE), hole(ring(CX, CY - 0.1 * R, R * 0.5, 3, 90))]),
    44: ("triangle_down_outline", [outer(TRIANGLE_DOWN), hole(ring(CX, CY + 0.1 * R, R * 0.5, 3, 270))]),
    45: ("hexagon", filled(HEXAGON)),
    46: ("hexagon_outline", framed(HEXAGON, 0.7)),
    47: ("target", framed(CIRCLE, 0.72) + [outer(ring(CX, CY, R * 0.28))]),
    48: ("square_dot", framed(SQUARE, 0.72) + [outer(ring(CX, CY, R * 0.24))]),
    49: ("double_circle", framed(CIRCLE, 0.8) + [outer(ring(CX, CY, R * 0.55)), hole(ring(CX, CY, R * 0.37))]),
    50: ("cross", [outer(rect(CX - STROKE / 2, CY - R, CX + STROKE / 2, CY - STROKE / 2)),
                   outer(rect(CX - R, CY - STROKE / 2, CX + R, CY + STROKE / 2)),
                   outer(rect(CX - STROKE / 2, CY + STROKE / 2, CX + STROKE / 2, CY + R))]),
    51: ("x", [outer(bar(CX - 0.75 * R, CY - 0.75 * R, CX + 0.75 * R, CY + 0.75 * R, STROKE)),
               outer(bar(CX - 0.75 * R, CY + 0.75 * R, CX + 0.75 * R, CY - 0.75 * R, STROKE))]),
    52: ("circle_cross", framed(CIRCLE, 0.78) +
         [outer(rect(CX - 50, CY - 0.72 * R, CX + 50, CY - 50)), outer(rect(CX - 0.72 * R, CY - 50, CX + 0.72 * R, CY + 50)),
          outer(rect(CX - 50, CY + 50, CX + 50, CY + 0.72 * R))]),
    53: ("square_cross", framed(SQUARE, 0.78) +
         [outer(bar(CX - 0.6 * R, CY - 0.6 * R, CX + 0.6 * R, CY + 0.6 * R, 100)),
          outer(bar(CX - 0.6 * R, CY + 0.6 * R, CX + 0.6 * R, CY - 0.6 * R, 100))]),
    54: ("flag", [outer(rect(CX - 0.7 * R, CY - R, CX - 0.7 * R + 90, CY + R)),
                  outer([(CX - 0.7 * R + 90, CY + R), (CX + 0.8 * R, CY + 0.55 * R), (CX - 0.7 * R + 90, CY + 0.1 * R)])]),
    55: ("arrow_up", [outer([(CX, CY + R), (CX + 0.75 * R, CY + 0.1 * R), (CX + 0.2 * R, CY + 0.1 * R),
                             (CX + 0.2 * R, CY - R), (CX - 0.2 * R, CY - R), (CX - 0.2 * R, CY + 0.1 * R),
                             (CX - 0.75 * R, CY + 0.1 * R)])]),
    56: ("house", [outer([(CX - 0.7 * R, CY - R), (CX + 0.7 * R, CY - R), (CX + 0.7 * R, CY + 0.15 * R),
                          (CX + 0.95 * R, CY + 0.15 * R), (CX, CY + R), (CX - 0.95 * R, CY + 0.15 * R),
                          (CX - 0.7 * R, CY + 0.15 * R)])]),
    57: ("conifer", [outer([(CX, CY + R), (CX + 0.55 * R, CY + 0.2 * R), (CX + 0.3 * R, CY + 0.2 * R),
                            (CX + 0.8 * R, CY - 0.55 * R), (CX + 0.12 * R, CY - 0.55 * R), (CX + 0.12 * R, CY - R),
                            (CX - 0.12 * R, CY - R), (CX - 0.12 * R, CY - 0.55 * R), (CX - 0.8 * R, CY - 0.55 * R),
                            (CX - 0.3 * R, CY + 0.2 * R), (CX - 0.55 * R, CY + 0.2 * R)])]),
    58: ("broadleaf", [outer(ring(CX, CY + 0.25 * R, R * 0.7)), outer(rect(CX - 60, CY - R, CX + 60, CY - 0.3 * R))]),
    59: ("pin", [outer([(CX, CY - R)] + [p for p in ring(CX, CY + 0.3 * R, R * 0.62, 40, -30)
                                           if p[1] > CY + 0.3 * R - R * 0.62 * 0.55]),
                 hole(ring(CX, CY + 0.3 * R, R * 0.25))]),
    60: ("dot", filled(ring(CX, CY, R * 0.35))),
}


def draw(contours):
    pen = TTGlyphPen(None)
    for c in contours:
        pts = [(round(x), round(y)) for x, y in c]
        pen.moveTo(pts[0])
        for p in pts[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def build(path):
    order = [".notdef", "space"] + [GLYPHS[c][0] for c in sorted(GLYPHS)]
    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(order)
    glyphs = {".notdef": draw([outer(rect(100, -100, 900, 700)), hole(rect(160, -40, 840, 640))]),
              "space": TTGlyphPen(None).glyph()}
    for code, (name, contours) in GLYPHS.items():
        glyphs[name] = draw(contours)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (EM, glyphs[n].xMin if hasattr(glyphs[n], "xMin") else 0) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    # A Microsoft symbol character map (platform 3, encoding 0) at 0xF000 + code.
    mapping = {0xF020: "space"}
    for code, (name, _) in GLYPHS.items():
        mapping[0xF000 + code] = name
    fb.setupCharacterMap({})
    sub = CmapSubtable.newSubtable(4)
    sub.platformID, sub.platEncID, sub.language = 3, 0, 0
    sub.cmap = mapping
    fb.font["cmap"].tables = [sub]
    fb.setupNameTable({
        "familyName": "Brenvolt Map",
        "styleName": "Regular",
        "uniqueFontIdentifier": "Brenvolt Map Regular 1.0",
        "fullName": "Brenvolt Map",
        "psName": "BrenvoltMap-Regular",
        "version": "Version 1.000",
        "licenseDescription": "Geometric figures drawn for the map program; free to use, change and share.",
    })
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200,
                usFirstCharIndex=0xF020, usLastCharIndex=0xF000 + max(GLYPHS),
                ulCodePageRange1=1 << 31, ulUnicodeRange1=0, achVendID="BRNV")
    fb.setupPost(underlinePosition=-100, underlineThickness=50)
    fb.save(path)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "..", "data", "fonts", "BrenvoltMap.ttf")
    build(sys.argv[1] if len(sys.argv) > 1 else os.path.normpath(default))
