#!/usr/bin/env python3
"""Writes the top tool bar's images and the drop-down arrow as SVG.

Output: src/resources/img/tool_bar/<button>_{default,hover,disable}.svg (30 x 30) with the
checked images, the field icons (14 x 14), export_icon (15 x 15), dock_left (20 x 20), and
src/resources/img/dialog/expand_arrow.svg (8 x 4). Run from anywhere; the build never runs it.
"""
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "src", "resources", "img")

DEFAULT = "#BDBEBF"
HOVER = "#FFFFFF"
DISABLE = "#5B5D60"
ACTIVE = "#FF3A3A"


def svg(size, body):
    w, h = size
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
            f"  {body}\n</svg>\n")


# Each glyph is drawn in a 30 x 30 box with the colour filled in.
GLYPHS = {
    "undo": lambda c: f'<path d="M11 9 L7 13 L11 17 M7 13 H18 A5 5 0 0 1 18 23 H13" fill="none" stroke="{c}" '
                      'stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>',
    "redo": lambda c: f'<path d="M19 9 L23 13 L19 17 M23 13 H12 A5 5 0 0 0 12 23 H17" fill="none" stroke="{c}" '
                      'stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>',
    "start": lambda c: f'<path d="M11 8.5 L22 15 L11 21.5 Z" fill="{c}" stroke="{c}" stroke-linejoin="round"/>',
    "pause": lambda c: f'<rect x="10" y="9" width="3.2" height="12" rx="1" fill="{c}"/>'
                       f'<rect x="16.8" y="9" width="3.2" height="12" rx="1" fill="{c}"/>',
    "stop": lambda c: f'<rect x="9.5" y="9.5" width="11" height="11" rx="1.5" fill="{c}"/>',
    "record_midi": lambda c: f'<circle cx="15" cy="15" r="6" fill="{c}"/>',
    "loop": lambda c: f'<path d="M9 15 V13 A3 3 0 0 1 12 10 H20 M18 7.5 L20.5 10 L18 12.5 M21 15 V17 A3 3 0 0 1 18 20 '
                      f'H10 M12 17.5 L9.5 20 L12 22.5" fill="none" stroke="{c}" stroke-width="1.8" '
                      'stroke-linecap="round" stroke-linejoin="round"/>',
    "metronome": lambda c: f'<path d="M12 7 H18 L22 23 H8 Z M15 19 L20 9" fill="none" stroke="{c}" '
                           'stroke-width="1.6" stroke-linejoin="round" stroke-linecap="round"/>',
    "material_btn": lambda c: f'<rect x="8" y="9" width="14" height="12" rx="2" fill="none" stroke="{c}" stroke-width="1.6"/>'
                              f'<path d="M8 13 H22 M12 9 V13" stroke="{c}" stroke-width="1.6"/>',
}

FILES = {}
for name, glyph in GLYPHS.items():
    if name != "pause":
        FILES[f"tool_bar/{name}_default.svg"] = svg((30, 30), glyph(DEFAULT))
        FILES[f"tool_bar/{name}_hover.svg"] = svg((30, 30), glyph(HOVER))
        FILES[f"tool_bar/{name}_disable.svg"] = svg((30, 30), glyph(DISABLE))
FILES["tool_bar/pause_default.svg"] = svg((30, 30), GLYPHS["pause"](DEFAULT))
FILES["tool_bar/pause_hover.svg"] = svg((30, 30), GLYPHS["pause"](HOVER))
FILES["tool_bar/record_midi_active.svg"] = svg((30, 30), GLYPHS["record_midi"](ACTIVE))
FILES["tool_bar/loop_active.svg"] = svg((30, 30), GLYPHS["loop"](ACTIVE))
FILES["tool_bar/metronome_active.svg"] = svg((30, 30), GLYPHS["metronome"](ACTIVE))
FILES["tool_bar/material_btn_press.svg"] = svg((30, 30), GLYPHS["material_btn"](ACTIVE))

FILES["tool_bar/time_icon.svg"] = svg((14, 14), f'<circle cx="7" cy="7" r="5.6" fill="none" stroke="{DEFAULT}" '
                                                f'stroke-width="1.3"/><path d="M7 4 V7 L9 8.5" fill="none" '
                                                f'stroke="{DEFAULT}" stroke-width="1.3" stroke-linecap="round"/>')
FILES["tool_bar/beat_icon.svg"] = svg((14, 14), f'<path d="M5 11 V3 L11 2 V10" fill="none" stroke="{DEFAULT}" '
                                                f'stroke-width="1.3"/><circle cx="4" cy="11" r="1.8" fill="{DEFAULT}"/>'
                                                f'<circle cx="10" cy="10" r="1.8" fill="{DEFAULT}"/>')
FILES["tool_bar/bpm_icon.svg"] = svg((14, 14), f'<path d="M4.5 2 H9.5 L12 12.5 H2 Z M7 10 L10.5 3.5" fill="none" '
                                               f'stroke="{DEFAULT}" stroke-width="1.3" stroke-linejoin="round"/>')
FILES["tool_bar/export_icon.svg"] = svg((15, 15), '<path d="M7.5 2 V10 M4.5 5 L7.5 2 L10.5 5 M2.5 9.5 V13 H12.5 V9.5" '
                                                  'fill="none" stroke="#FFFFFF" stroke-width="1.5" '
                                                  'stroke-linecap="round" stroke-linejoin="round"/>')
# The dock title bar's float/dock button: a window with its left panel filled.
FILES["tool_bar/dock_left.svg"] = svg((20, 20), f'<rect x="3" y="4" width="14" height="12" rx="1.5" fill="none" '
                                                f'stroke="{DEFAULT}" stroke-width="1.4"/>'
                                                f'<rect x="3" y="4" width="5" height="12" rx="1" fill="{DEFAULT}"/>')
FILES["dialog/expand_arrow.svg"] = svg((8, 4), f'<path d="M0 0 H8 L4 4 Z" fill="{DEFAULT}"/>')

for name, text in FILES.items():
    path = os.path.join(ROOT, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
