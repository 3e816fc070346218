#!/usr/bin/env python3
"""Writes the piano roll's tool cursors and quantize button images as SVG.

Output: src/resources/cursor/cursor_{pen,eraser,cut}.svg (24 x 24, drawn so that the
tip lies at (6, 20), the cursors' hot spot) and src/resources/img/piano/quantize_{default,
hover,press}.svg (20 x 20). Run from the repository root; the build never runs it.
"""
import os

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "..", "src", "resources")

PEN = """<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
  <path d="M6 20 L7.5 14.5 L17 5 L21 9 L11.5 18.5 Z" fill="#E9E9E9" stroke="#101216" stroke-width="1.2" stroke-linejoin="round"/>
  <path d="M6 20 L7.5 14.5 L11.5 18.5 Z" fill="#FF3A3A"/>
</svg>
"""

ERASER = """<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
  <path d="M6 20 L3 17 L13 7 L19 13 L12 20 Z" fill="#E9E9E9" stroke="#101216" stroke-width="1.2" stroke-linejoin="round"/>
  <path d="M6 20 L3 17 L7 13 L13 19 L12 20 Z" fill="#FF3A3A"/>
</svg>
"""

CUT = """<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
  <path d="M6 20 L18 4 M6 4 L18 20" stroke="#101216" stroke-width="3" stroke-linecap="round"/>
  <path d="M6 20 L18 4 M6 4 L18 20" stroke="#E9E9E9" stroke-width="1.4" stroke-linecap="round"/>
  <circle cx="6" cy="20" r="1.6" fill="#FF3A3A"/>
</svg>
"""


def quantize(background, bars):
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">
  <rect x="0.5" y="0.5" width="19" height="19" rx="4" fill="{background}"/>
  <rect x="4" y="5" width="5" height="3" fill="{bars}"/>
  <rect x="11" y="9" width="5" height="3" fill="{bars}"/>
  <rect x="6" y="13" width="7" height="3" fill="{bars}"/>
  <path d="M4 3 V17 M10 3 V17 M16 3 V17" stroke="{bars}" stroke-width="0.6" opacity="0.5"/>
</svg>
"""


FILES = {
    "cursor/cursor_pen.svg": PEN,
    "cursor/cursor_eraser.svg": ERASER,
    "cursor/cursor_cut.svg": CUT,
    "img/piano/quantize_default.svg": quantize("#282C30", "#BDBEBF"),
    "img/piano/quantize_hover.svg": quantize("#3F4244", "#E9E9E9"),
    "img/piano/quantize_press.svg": quantize("#FF3A3A", "#E9E9E9"),
}

for name, text in FILES.items():
    path = os.path.join(ROOT, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
