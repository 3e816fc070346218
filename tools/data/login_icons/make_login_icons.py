#!/usr/bin/env python3
"""Writes the login dialogs' pictures as SVG.

Output: src/resources/img/tips/fade_qr_code.svg (108 x 108, a faded placeholder symbol shown while
no code is loaded), refresh_static.svg (40 x 40), contact_we_qr.svg (90 x 90, a placeholder symbol
for the contact code) and src/resources/img/home/marovia_icon.svg (16 x 16, the music platform's mark).
The ticked box of the notices (img/tips/cb_checked_marovia.svg) is shared with the piano tool bar and
drawn by tools/data/piano_roll_icons/.
Run from anywhere; the build never runs it.
"""
import os
import random

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "src", "resources", "img")


def finder(x, y, cell, color):
    return (f'<rect x="{x}" y="{y}" width="{7 * cell}" height="{7 * cell}" fill="{color}"/>'
            f'<rect x="{x + cell}" y="{y + cell}" width="{5 * cell}" height="{5 * cell}" fill="#FFFFFF"/>'
            f'<rect x="{x + 2 * cell}" y="{y + 2 * cell}" width="{3 * cell}" height="{3 * cell}" fill="{color}"/>')


def placeholder_symbol(side, modules, color, seed):
    """A symbol-like pattern (three finder squares and fixed pseudo-random modules); not a code."""
    cell = side / modules
    rng = random.Random(seed)
    parts = [f'<rect width="{side}" height="{side}" fill="#FFFFFF"/>']
    for row in range(modules):
        for col in range(modules):
            in_finder = (row < 8 and col < 8) or (row < 8 and col >= modules - 8) or (row >= modules - 8 and col < 8)
            if not in_finder and rng.random() < 0.45:
                parts.append(f'<rect x="{col * cell:.3f}" y="{row * cell:.3f}" width="{cell:.3f}" '
                             f'height="{cell:.3f}" fill="{color}"/>')
    for x, y in ((0, 0), ((modules - 7) * cell, 0), (0, (modules - 7) * cell)):
        parts.append(finder(x, y, cell, color))
    body = "\n  ".join(parts)
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{side}" height="{side}" '
            f'viewBox="0 0 {side} {side}">\n  {body}\n</svg>\n')


REFRESH = """<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40">
  <path d="M30 14 A11 11 0 1 0 31 24" fill="none" stroke="#FFFFFF" stroke-width="3" stroke-linecap="round"/>
  <path d="M31 7 L31 15 L23 15" fill="none" stroke="#FFFFFF" stroke-width="3" stroke-linecap="round"
        stroke-linejoin="round"/>
</svg>
"""

PLATFORM_MARK = """<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <circle cx="8" cy="8" r="8" fill="#FF3A3A"/>
  <path d="M6.5 4.5 V10.2 A1.8 1.8 0 1 1 5.2 8.6 M6.5 4.5 L10.8 3.6 V9.2 A1.8 1.8 0 1 1 9.5 7.6"
        fill="none" stroke="#FFFFFF" stroke-width="1.2" stroke-linecap="round" stroke-linejoin="round"/>
</svg>
"""

FILES = {
    "tips/fade_qr_code.svg": placeholder_symbol(108, 37, "#C8C8C8", 5),
    "tips/refresh_static.svg": REFRESH,
    "tips/contact_we_qr.svg": placeholder_symbol(90, 25, "#000000", 7),
    "home/marovia_icon.svg": PLATFORM_MARK,
}

if __name__ == "__main__":
    for name, text in FILES.items():
        path = os.path.normpath(os.path.join(ROOT, name))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
        print("wrote", path)
