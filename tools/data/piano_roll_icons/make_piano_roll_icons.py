#!/usr/bin/env python3
"""Writes the piano roll's tool cursors and quantize button images as SVG.

Output (parameter panels further below): src/resources/cursor/cursor_{pen,eraser,cut}.svg (24 x 24, drawn so that the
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


# Parameter panels: value scale labels (34 x 16), the vertical-move cursor and the panel tool bar.
MOVE_VERTICAL = """<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
  <path d="M6 2 L10 7 H7.3 V15 H10 L6 20 L2 15 H4.7 V7 H2 Z" fill="#E9E9E9" stroke="#101216" stroke-width="1.2" stroke-linejoin="round"/>
</svg>
"""


def scale_label(text):
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="34" height="16" viewBox="0 0 34 16">
  <rect x="0.5" y="0.5" width="33" height="15" rx="2" fill="#000000"/>
  <text x="17" y="11.5" font-family="sans-serif" font-size="9" fill="#FFFFFF" text-anchor="middle">{text}</text>
</svg>
"""


def icon(size, body):
    w, h = size
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">
{body}
</svg>
"""


def tool(body, background, stroke):
    return icon((20, 20), f"""  <rect x="0.5" y="0.5" width="19" height="19" rx="4" fill="{background}"/>
""" + body.format(stroke=stroke))


FADER_BODY = """  <path d="M5 6 H15 M5 10 H15 M5 14 H15" stroke="{stroke}" stroke-width="1.2"/>
  <rect x="7" y="4.5" width="3" height="3" fill="{stroke}"/>
  <rect x="11" y="8.5" width="3" height="3" fill="{stroke}"/>
  <rect x="6" y="12.5" width="3" height="3" fill="{stroke}"/>"""
ERASE_BODY = """  <path d="M9 15 L5 11 L11 5 L15 9 Z" fill="none" stroke="{stroke}" stroke-width="1.2" stroke-linejoin="round"/>
  <path d="M9 15 H15" stroke="{stroke}" stroke-width="1.2"/>"""
PEN_BODY = """  <path d="M5 15 L6 11.5 L12.5 5 L15 7.5 L8.5 14 Z" fill="none" stroke="{stroke}" stroke-width="1.2" stroke-linejoin="round"/>"""

TOOL_STATES = {"default": ("#101216", "#BDBEBF"), "hover": ("#3F4244", "#E9E9E9"), "press": ("#FF3A3A", "#FFFFFF")}

FILES.update({
    "cursor/cursor_move_vertical.svg": MOVE_VERTICAL,
    "img/params/power_max.svg": scale_label("1.0"),
    "img/params/power_min.svg": scale_label("0.0"),
    "img/params/volume_max.svg": scale_label("+6dB"),
    "img/params/volume_min.svg": scale_label("-inf"),
    "img/params/edit_icon.svg": icon((14, 14), """  <path d="M3 11 L3.8 8.3 L9 3 L11 5 L5.7 10.2 Z" fill="none" stroke="#BDBEBF" stroke-width="1"/>"""),
    "img/params/preview_icon.svg": icon((14, 14), """  <path d="M1.5 7 Q7 1.5 12.5 7 Q7 12.5 1.5 7 Z" fill="none" stroke="#BDBEBF" stroke-width="1"/>
  <circle cx="7" cy="7" r="1.8" fill="#BDBEBF"/>"""),
    "img/params/transfer_icon.svg": icon((12, 10), """  <path d="M1 3 H10 L7.5 0.8 M11 7 H2 L4.5 9.2" fill="none" stroke="#BDBEBF" stroke-width="1"/>"""),
    "img/params/add_window_icon.svg": icon((14, 13), """  <rect x="0.5" y="0.5" width="13" height="12" rx="1.5" fill="none" stroke="#BDBEBF"/>
  <path d="M7 3.5 V9.5 M4 6.5 H10" stroke="#BDBEBF" stroke-width="1.2"/>"""),
    "img/params/close_params_default.svg": icon((20, 20), """  <path d="M6 6 L14 14 M14 6 L6 14" stroke="#BDBEBF" stroke-width="1.4"/>"""),
    "img/params/close_params_hover.svg": icon((20, 20), """  <rect x="0.5" y="0.5" width="19" height="19" rx="4" fill="#3F4244"/>
  <path d="M6 6 L14 14 M14 6 L6 14" stroke="#FFFFFF" stroke-width="1.4"/>"""),
    "img/params/edit_icon_disable.svg": tool(PEN_BODY, "#101216", "#535659"),
    # Anchor box buttons (24 x 24): apply is a tick, cancel a cross.
    "img/params/apply_button.svg": icon((24, 24), """  <circle cx="12" cy="12" r="10" fill="#282C30" stroke="#E9E9E9" stroke-width="1"/>
  <path d="M7 12.5 L10.5 16 L17 8.5" fill="none" stroke="#E9E9E9" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>"""),
    "img/params/cancel_button.svg": icon((24, 24), """  <circle cx="12" cy="12" r="10" fill="#282C30" stroke="#E9E9E9" stroke-width="1"/>
  <path d="M8.5 8.5 L15.5 15.5 M15.5 8.5 L8.5 15.5" stroke="#FF3A3A" stroke-width="1.8" stroke-linecap="round"/>"""),
    "img/tool_bar/down_arrow.svg": icon((8, 4), """  <path d="M0 0 L4 4 L8 0 Z" fill="#BDBEBF"/>"""),
})
for state, (background, stroke) in TOOL_STATES.items():
    FILES[f"img/params/fader_icon_{state}.svg"] = tool(FADER_BODY, background, stroke)
    FILES[f"img/params/erase_icon_{state}.svg"] = tool(ERASE_BODY, background, stroke)
    FILES[f"img/params/edit_icon_{state}.svg"] = tool(PEN_BODY, background, stroke)


# Piano tool bar (":/img/piano/"): one image per state; 20 x 20 unless a size is given.
def state_icon(body, background, stroke, size=(20, 20)):
    w, h = size
    return icon(size, f"""  <rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="4" fill="{background}"/>
""" + body.format(stroke=stroke))


PIANO_BAR = {
    "solo": """  <text x="10" y="14" font-family="sans-serif" font-size="11" font-weight="bold" fill="{stroke}" text-anchor="middle">S</text>""",
    "adsorb": """  <path d="M6 5 V11 A4 4 0 0 0 14 11 V5" fill="none" stroke="{stroke}" stroke-width="1.6"/>
  <path d="M4.5 5 H7.5 M12.5 5 H15.5" stroke="{stroke}" stroke-width="1.6"/>""",
    "tool_mouse": """  <path d="M7 4 L7 15 L9.6 12.6 L11.4 16.4 L13 15.6 L11.2 11.9 L14.6 11.6 Z" fill="{stroke}"/>""",
    "tool_pen": PEN_BODY,
    "tool_eraser": ERASE_BODY,
    "tool_cut": """  <circle cx="6.5" cy="14" r="2" fill="none" stroke="{stroke}" stroke-width="1.2"/>
  <circle cx="13.5" cy="14" r="2" fill="none" stroke="{stroke}" stroke-width="1.2"/>
  <path d="M7.8 12.4 L13.5 4 M12.2 12.4 L6.5 4" stroke="{stroke}" stroke-width="1.2"/>""",
    "tool_anchor": """  <path d="M4 14 Q8 4 10 10 T16 6" fill="none" stroke="{stroke}" stroke-width="1.2"/>
  <rect x="8.5" y="8.5" width="3" height="3" fill="{stroke}"/>""",
    "tool_vibrato": """  <path d="M3 10 Q5 5 7 10 T11 10 T15 10 T17 10" fill="none" stroke="{stroke}" stroke-width="1.4"/>""",
    "expand": """  <path d="M5 9 V5 H9 M11 5 H15 V9 M15 11 V15 H11 M9 15 H5 V11" fill="none" stroke="{stroke}" stroke-width="1.4"/>""",
}
BRUSH_BODY = """  <path d="M12 4 L16 8 L10 14 L6 10 Z" fill="none" stroke="{stroke}" stroke-width="1.2" stroke-linejoin="round"/>
  <path d="M6 10 L4 16 L10 14" fill="{stroke}"/>"""
# The pen of the pitch view draws a curve, not notes.
PITCH_PEN_BODY = """  <path d="M5 15 L6 11.5 L12.5 5 L15 7.5 L8.5 14 Z" fill="none" stroke="{stroke}" stroke-width="1.2" stroke-linejoin="round"/>
  <path d="M3 17.5 Q7 14.5 10 17 T17 16" fill="none" stroke="{stroke}" stroke-width="1"/>"""
MODES = {
    "pitch": """  <path d="M4 14 Q8 4 12 10 T20 6" fill="none" stroke="{stroke}" stroke-width="1.6"/>""",
    "phone": """  <text x="12" y="14" font-family="sans-serif" font-size="10" fill="{stroke}" text-anchor="middle">ph</text>""",
    "other": """  <path d="M6 15 V9 M10 15 V5 M14 15 V8 M18 15 V11" stroke="{stroke}" stroke-width="1.8"/>""",
}
for state, (background, stroke) in TOOL_STATES.items():
    for name, body in PIANO_BAR.items():
        FILES[f"img/piano/{name}_{state}.svg"] = state_icon(body, background, stroke)
    for name, body in MODES.items():
        FILES[f"img/piano/{name}_{state}.svg"] = state_icon(body, background, stroke, (24, 20))
    FILES[f"img/piano/tool_pen_{state}_2.svg"] = state_icon(PITCH_PEN_BODY, background, stroke)
for state in ("default", "press"):
    background, stroke = TOOL_STATES[state]
    FILES[f"img/piano/tool_brush_{state}.svg"] = state_icon(BRUSH_BODY, background, stroke)
FILES["img/tool_bar/sing_method_icon.svg"] = icon((18, 18), """  <path d="M7 12.5 V4.5 L13 3 V11" fill="none" stroke="#E9E9E9" stroke-width="1.2"/>
  <circle cx="5.5" cy="12.5" r="1.8" fill="#E9E9E9"/>
  <circle cx="11.5" cy="11" r="1.8" fill="#E9E9E9"/>""")
FILES["img/tips/cb_checked_marovia.svg"] = icon((16, 16), """  <rect x="0" y="0" width="16" height="16" rx="3" fill="#FF3A3A"/>
  <path d="M4 8.2 L7 11 L12.5 5.2" fill="none" stroke="#FFFFFF" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>""")

for name, text in FILES.items():
    path = os.path.join(ROOT, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
