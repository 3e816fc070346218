#!/usr/bin/env python3
"""Writes the singer library's and the singer card's images as SVG.

Output under src/resources/img/singer/: the search glass (24 x 24), the favourites switch
star_{unchecked,hover,checked} (26 x 26), the row's star_small_{unchecked,hover,checked} and
audition_{play,stop}_{default,hover} (14 x 14) and the licence mark marovia (10 x 10); under
src/resources/img/dialog/: the card's red_stop (idle: a play triangle), red_play (playing: a
stop square) and marovia_icon (10 x 10). Run from anywhere; the build never runs it.
"""
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "src", "resources", "img")


def svg(size, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {size} {size}">\n  {body}\n</svg>\n')


def star_points(cx, cy, outer, inner):
    import math
    points = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        a = math.radians(-90 + 36 * i)
        points.append(f"{cx + r * math.cos(a):.2f},{cy + r * math.sin(a):.2f}")
    return " ".join(points)


def star(size, fill, stroke, plate=None):
    c = size / 2
    body = ""
    if plate:
        body += f'<rect x="0.5" y="0.5" width="{size - 1}" height="{size - 1}" rx="4" fill="{plate}"/>'
    outer = size * (0.32 if plate else 0.46)
    body += (f'<polygon points="{star_points(c, c + size * 0.03, outer, outer * 0.45)}" fill="{fill}" '
             f'stroke="{stroke}" stroke-width="1" stroke-linejoin="round"/>')
    return svg(size, body)


def audition(playing, hover):
    ring = "#FFFFFF" if hover else "#BCBEBF"
    mark = ('<rect x="4.6" y="4.6" width="4.8" height="4.8" rx="0.6" fill="{c}"/>' if playing
            else '<path d="M5.6 4.2 L10 7 L5.6 9.8 Z" fill="{c}"/>').format(c=ring)
    return svg(14, f'<circle cx="7" cy="7" r="6.3" fill="none" stroke="{ring}" stroke-width="1.2"/>{mark}')


SEARCH = svg(24, '<circle cx="11" cy="11" r="5" fill="none" stroke="#9C9EA0" stroke-width="1.6"/>'
                 '<path d="M14.8 14.8 L18.5 18.5" stroke="#9C9EA0" stroke-width="1.8" stroke-linecap="round"/>')
MAROVIA = svg(10, '<circle cx="5" cy="5" r="4.5" fill="#FF3A3A"/>'
                  '<path d="M3 7 V3.4 L5 5.6 L7 3.4 V7" fill="none" stroke="#FFFFFF" stroke-width="1" '
                  'stroke-linejoin="round"/>')
RED_STOP = svg(10, '<path d="M2.5 1.5 L8.5 5 L2.5 8.5 Z" fill="#FF3A3A"/>')
RED_PLAY = svg(10, '<rect x="2" y="2" width="6" height="6" rx="1" fill="#FF3A3A"/>')

FILES = {
    "singer/search_icon.svg": SEARCH,
    "singer/star_unchecked.svg": star(26, "none", "#9C9EA0", "#101216"),
    "singer/star_hover.svg": star(26, "none", "#FFFFFF", "#101216"),
    "singer/star_checked.svg": star(26, "#FFC53D", "#FFC53D", "#101216"),
    "singer/star_small_unchecked.svg": star(14, "none", "#BCBEBF"),
    "singer/star_small_hover.svg": star(14, "none", "#FFFFFF"),
    "singer/star_small_checked.svg": star(14, "#FFC53D", "#FFC53D"),
    "singer/audition_play_default.svg": audition(False, False),
    "singer/audition_play_hover.svg": audition(False, True),
    "singer/audition_stop_default.svg": audition(True, False),
    "singer/audition_stop_hover.svg": audition(True, True),
    "singer/marovia.svg": MAROVIA,
    "dialog/red_stop.svg": RED_STOP,
    "dialog/red_play.svg": RED_PLAY,
    "dialog/marovia_icon.svg": MAROVIA,
}

if __name__ == "__main__":
    for name, text in FILES.items():
        path = os.path.join(ROOT, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
