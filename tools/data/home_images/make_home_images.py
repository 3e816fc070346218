#!/usr/bin/env python3
"""Writes the home page's pictures as SVG.

Output, under src/resources/img/:
  home/zerlin_logo.svg (40 x 40, the round product mark), home/app_name_logo_small.svg (150 x 15,
  the product name), home/init_tip.svg (340 x 20, the line shown while no template list is there),
  home/login_out.svg (30 x 30, the logout arrow of the login button), home/advert_click_background.svg
  (130 x 29, the banner's details button), tips/indicator1_check.svg and tips/indicator1_uncheck.svg (4 x 4, the banner dots).
The search boxes' magnifier (singer/search_icon.svg) is drawn by tools/data/singer/.
The user's default picture (home/login_default.png) is drawn by tools/data/singer/.
Run from anywhere; the build never runs it.
"""
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "src", "resources", "img")

LOGO = """<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40">
  <defs>
    <linearGradient id="g" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#FF5A4A"/>
      <stop offset="1" stop-color="#B0204A"/>
    </linearGradient>
  </defs>
  <rect width="40" height="40" rx="10" fill="url(#g)"/>
  <path d="M12 12 H28 L13 28 H28" fill="none" stroke="#FFFFFF" stroke-width="3.2"
        stroke-linecap="round" stroke-linejoin="round"/>
  <circle cx="29" cy="11" r="2" fill="#FFFFFF"/>
</svg>
"""

# The name as strokes, so that it looks the same without any font installed.
LETTERS = {
    "H": "M0 0 V10 M0 5 H5 M5 0 V10",
    "a": "M5 4 V10 M5 5 Q3 3.5 1 5 Q0 7 1 9 Q3 10.5 5 9",
    "r": "M0 4 V10 M0 6 Q1.5 4 4 4",
    "b": "M0 0 V10 M0 5 Q2.5 3.5 4.5 5 Q5.5 7 4.5 9 Q2.5 10.5 0 9",
    "e": "M0 7 H5 Q5 4 2.5 4 Q0 4 0 7 Q0 10 2.5 10 Q4 10 5 9",
    "l": "M1 0 V10",
    "·": "M1.5 5.2 V5.8",
    "Z": "M0 0 H6 L0 10 H6",
    "i": "M1 4 V10 M1 1.5 V2",
    "n": "M0 4 V10 M0 6 Q1.5 4 3 4 Q5 4 5 6 V10",
}
WIDTHS = {"H": 8, "a": 7, "r": 6, "b": 7, "e": 7, "l": 4, "·": 5, "Z": 9, "i": 4, "n": 7}


def word_paths(text, x0, y0, scale):
    parts, x = [], x0
    for ch in text:
        parts.append(f'<path transform="translate({x:.2f} {y0}) scale({scale})" d="{LETTERS[ch]}"/>')
        x += WIDTHS[ch] * scale
    return "\n    ".join(parts), x


name_paths, _ = word_paths("Harbelle·Zerlin", 1, 1.5, 1.2)
APP_NAME = f"""<svg xmlns="http://www.w3.org/2000/svg" width="150" height="15" viewBox="0 0 150 15">
  <g fill="none" stroke="#FFFFFF" stroke-width="1.3" stroke-linecap="round" stroke-linejoin="round">
    {name_paths}
  </g>
</svg>
"""

INIT_TIP = """<svg xmlns="http://www.w3.org/2000/svg" width="340" height="20" viewBox="0 0 340 20">
  <g fill="#6F7274">
    <circle cx="140" cy="10" r="3"/>
    <circle cx="170" cy="10" r="3" fill-opacity="0.7"/>
    <circle cx="200" cy="10" r="3" fill-opacity="0.4"/>
  </g>
  <rect x="20" y="9.5" width="100" height="1" fill="#2A2D31"/>
  <rect x="220" y="9.5" width="100" height="1" fill="#2A2D31"/>
</svg>
"""

LOGIN_OUT = """<svg xmlns="http://www.w3.org/2000/svg" width="30" height="30" viewBox="0 0 30 30">
  <g fill="none" stroke="#9C9EA0" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round">
    <path d="M13 8 H9 Q8 8 8 9 V21 Q8 22 9 22 H13"/>
    <path d="M13 15 H22 M19 12 L22 15 L19 18"/>
  </g>
</svg>
"""

ADVERT_BACKGROUND = """<svg xmlns="http://www.w3.org/2000/svg" width="130" height="29" viewBox="0 0 130 29">
  <defs>
    <linearGradient id="g" x1="0" y1="0" x2="1" y2="0">
      <stop offset="0" stop-color="#EB612B"/>
      <stop offset="1" stop-color="#FF3A3A"/>
    </linearGradient>
  </defs>
  <rect width="130" height="29" rx="10" fill="url(#g)"/>
  <path d="M0 29 L18 0 H30 L12 29 Z" fill="#FFFFFF" fill-opacity="0.08"/>
</svg>
"""


def dot(color):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4" viewBox="0 0 4 4">'
            f'<circle cx="2" cy="2" r="2" fill="{color}"/></svg>\n')


FILES = {
    "home/zerlin_logo.svg": LOGO,
    "home/app_name_logo_small.svg": APP_NAME,
    "home/init_tip.svg": INIT_TIP,
    "home/login_out.svg": LOGIN_OUT,
    "home/advert_click_background.svg": ADVERT_BACKGROUND,
    "tips/indicator1_check.svg": dot("#FFFFFF"),
    "tips/indicator1_uncheck.svg": dot("#5B5D60"),
}

if __name__ == "__main__":
    for name, text in FILES.items():
        path = os.path.normpath(os.path.join(ROOT, name))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
        print("wrote", path)
