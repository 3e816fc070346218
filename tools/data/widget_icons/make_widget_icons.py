#!/usr/bin/env python3
"""Writes the toast icons and the menus' check mark as SVG.

Output: src/resources/img/tips/{info,right,error,close}.svg (20 x 20) and
src/resources/img/singer/item_checked.svg (18 x 18),
src/resources/img/menu/mute.svg (24 x 24, a crossed-out speaker drawn over muted patterns) and the song lanes' add button
src/resources/img/control_area/add_btn_default.svg (20 x 20); the track header images under
src/resources/img/track/, the new-track button src/resources/img/singer/add_singer_*.svg and the
song-lane switch src/resources/img/control_area/control_area_*.svg. Run from anywhere; the build
never runs it.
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


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n  {body}\n</svg>\n')


# The audio track's avatar: a waveform on a dark disc.
AUDIO_HEAD = svg(32, 32, '<circle cx="16" cy="16" r="16" fill="#3A3F45"/>'
                         '<path d="M7 16 H9 M11 11 V21 M14 8 V24 M17 12 V20 M20 9 V23 M23 13 V19 M25 16 H26" '
                         'stroke="#EAEAEA" stroke-width="1.6" stroke-linecap="round"/>')
# The rap tag: a faint slanted band with "RAP" drawn behind the row's controls.
RAP_TAG = svg(115, 74, '<path d="M30 0 H115 V74 H0 Z" fill="#FFFFFF" fill-opacity="0.04"/>'
                       '<text x="70" y="48" font-family="sans-serif" font-size="26" font-weight="bold" '
                       'fill="#FFFFFF" fill-opacity="0.08" text-anchor="middle">RAP</text>')


def reverb_switch(on):
    color = "#FF3A3A" if on else "#5B5D60"
    return svg(16, 13, f'<rect x="0.5" y="0.5" width="15" height="12" rx="3" fill="#101216" stroke="{color}"/>'
                       f'<path d="M4 9 Q6 3 8 6.5 T12 4" fill="none" stroke="{color}" stroke-width="1.4" '
                       'stroke-linecap="round"/>')


def reverb_menu(open_):
    color = "#FFFFFF" if open_ else "#9C9EA0"
    path = "M3.5 8 L6.5 5 L9.5 8" if open_ else "M3.5 5 L6.5 8 L9.5 5"
    return svg(13, 13, f'<rect width="13" height="13" rx="2" fill="#101216"/>'
                       f'<path d="{path}" fill="none" stroke="{color}" stroke-width="1.4" '
                       'stroke-linecap="round" stroke-linejoin="round"/>')


def letter_box(width, letter, on, on_color):
    fill = on_color if on else "#101216"
    text = "#FFFFFF" if on else "#9C9EA0"
    stroke = on_color if on else "#5B5D60"
    return svg(width, 12, f'<rect x="0.5" y="0.5" width="{width - 1}" height="11" rx="2" fill="{fill}" '
                          f'stroke="{stroke}"/>'
                          f'<text x="{width / 2}" y="9" font-family="sans-serif" font-size="8.5" font-weight="bold" '
                          f'fill="{text}" text-anchor="middle">{letter}</text>')


def square_button(background, mark):
    return svg(20, 20, f'<rect x="0.5" y="0.5" width="19" height="19" rx="4" fill="{background}"/>{mark}')


PLUS = '<path d="M10 5.5 L10 14.5 M5.5 10 L14.5 10" stroke="#EAEAEA" stroke-width="1.6" stroke-linecap="round"/>'


def lanes(color):
    return (f'<path d="M5 6.5 H15 M5 10 H15 M5 13.5 H15" stroke="{color}" stroke-width="1.5" '
            'stroke-linecap="round"/>')


# The chat answers' rating buttons (18 x 18): a thumb up or down, outlined or filled.
THUMB = "M3 8 H6 V15 H3 Z M7 8 L10 3 C11.5 3 12 4 11.6 5.5 L11 7.5 H14.5 C15.5 7.5 16 8.3 15.8 9.2 L14.6 14 C14.4 14.6 14 15 13.3 15 H7 Z"


def thumb(down, filled):
    fill = "#FF3A3A" if filled else "none"
    stroke = "#FF3A3A" if filled else "#9C9EA0"
    flip = ' transform="rotate(180 9 9)"' if down else ""
    return svg(18, 18, f'<path d="{THUMB}" fill="{fill}" stroke="{stroke}" stroke-width="1.2" '
                       f'stroke-linejoin="round"{flip}/>')


# The chat input's send icon: a paper plane (20 x 20).
EDIT_SEND = svg(20, 20, '<path d="M2.5 9.5 L17.5 3 L13 17 L9.5 11 Z" fill="none" stroke="#9C9EA0" '
                        'stroke-width="1.4" stroke-linejoin="round"/><path d="M9.5 11 L17.5 3" stroke="#9C9EA0" '
                        'stroke-width="1.4"/>')

FILES = {
    "img/tips/info.svg": INFO,
    "img/tips/right.svg": RIGHT,
    "img/tips/error.svg": ERROR,
    "img/tips/close.svg": CLOSE,
    "img/singer/item_checked.svg": CHECKED,
    "img/menu/mute.svg": MUTE,
    "img/control_area/add_btn_default.svg": ADD_BUTTON,
    "img/track/audio_head.svg": AUDIO_HEAD,
    "img/track/rap_tag.svg": RAP_TAG,
    "img/track/reverb_open.svg": reverb_switch(True),
    "img/track/reverb_close.svg": reverb_switch(False),
    "img/track/reverb_menu_open.svg": reverb_menu(True),
    "img/track/reverb_menu_close.svg": reverb_menu(False),
    "img/track/mute_on.svg": letter_box(19, "M", True, "#4D8FD6"),
    "img/track/mute_off.svg": letter_box(19, "M", False, "#4D8FD6"),
    "img/track/solo_on.svg": letter_box(20, "S", True, "#E0A526"),
    "img/track/solo_off.svg": letter_box(20, "S", False, "#E0A526"),
    "img/singer/add_singer_default.svg": square_button("#3A3F45", PLUS),
    "img/singer/add_singer_hover.svg": square_button("#4A5058", PLUS),
    "img/singer/add_singer_press.svg": square_button("#FF3A3A", PLUS),
    "img/control_area/control_area_default.svg": square_button("#25282B", lanes("#9C9EA0")),
    "img/control_area/control_area_hover.svg": square_button("#3A3F45", lanes("#EAEAEA")),
    "img/control_area/control_area_press.svg": square_button("#FF3A3A", lanes("#FFFFFF")),
    "img/chat/like_hover.svg": thumb(False, False),
    "img/chat/like_press.svg": thumb(False, True),
    "img/chat/dis_like_hover.svg": thumb(True, False),
    "img/chat/dis_like_press.svg": thumb(True, True),
    "img/tips/edit_send.svg": EDIT_SEND,
}

for name, text in FILES.items():
    path = os.path.join(ROOT, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
