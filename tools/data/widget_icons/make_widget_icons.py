#!/usr/bin/env python3
"""Writes the toast icons and the menus' check mark as SVG.

Output: src/resources/img/tips/{info,right,error,close}.svg (20 x 20) and
src/resources/img/singer/item_checked.svg (18 x 18),
src/resources/img/menu/mute.svg (24 x 24, a crossed-out speaker drawn over muted patterns) and the song lanes' add button
src/resources/img/control_area/add_btn_default.svg (20 x 20). Run from anywhere; the build never runs it.
"""
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "src", "resources")


def disc(color, mark):
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">
  <circle cx="10" cy="10" r="9" fill="{color}"/>
  {mark}
</svg>
"""


INFO = disc("#4DADDA", '<rect x="9" y="8.5" width="2" height="6.5" rx="1" fill="#FFFFFF"/>'
                       '<circle cx="10" cy="5.8" r="1.2" fill="#FFFFFF"/>')
RIGHT = disc("#2FC26B", '<path d="M5.5 10.3 L8.6 13.3 L14.5 7" fill="none" stroke="#FFFFFF" '
                        'stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>')
ERROR = disc("#FF3A3A", '<path d="M6.8 6.8 L13.2 13.2 M13.2 6.8 L6.8 13.2" stroke="#FFFFFF" '
                        'stroke-width="2" stroke-linecap="round"/>')
CLOSE = """<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">
  <path d="M5 5 L15 15 M15 5 L5 15" stroke="#BDBEBF" stroke-width="2" stroke-linecap="round"/>
</svg>
"""
CHECKED = """<svg xmlns="http://www.w3.org/2000/svg" width="18" height="18" viewBox="0 0 18 18">
  <path d="M4 9.2 L7.4 12.5 L14 5.8" fill="none" stroke="#FFFFFF" stroke-width="1.8"
        stroke-linecap="round" stroke-linejoin="round"/>
</svg>
"""

MUTE = """<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
  <path d="M3 9 H7 L12 5 V19 L7 15 H3 Z" fill="#FFFFFF"/>
  <path d="M15 9 L21 15 M21 9 L15 15" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round"/>
</svg>
"""

ADD_BUTTON = """<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">
  <rect x="0.5" y="0.5" width="19" height="19" rx="4" fill="#3A3F45"/>
  <path d="M10 5.5 L10 14.5 M5.5 10 L14.5 10" stroke="#EAEAEA" stroke-width="1.6" stroke-linecap="round"/>
</svg>
"""

FILES = {
    "img/tips/info.svg": INFO,
    "img/tips/right.svg": RIGHT,
    "img/tips/error.svg": ERROR,
    "img/tips/close.svg": CLOSE,
    "img/singer/item_checked.svg": CHECKED,
    "img/menu/mute.svg": MUTE,
    "img/control_area/add_btn_default.svg": ADD_BUTTON,
}

for name, text in FILES.items():
    path = os.path.join(ROOT, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
