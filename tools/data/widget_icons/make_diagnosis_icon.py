#!/usr/bin/env python3
"""Writes the network diagnosis window's tip icon as SVG.

Output: src/resources/img/tips/info_tips.svg (14 x 14, a grey disc with a white "i"). Run from
anywhere; the build never runs it.
"""
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "src", "resources")

INFO_TIPS = """<svg xmlns="http://www.w3.org/2000/svg" width="14" height="14" viewBox="0 0 14 14">
  <circle cx="7" cy="7" r="6.5" fill="#8A8F96"/>
  <rect x="6.2" y="5.8" width="1.6" height="4.8" rx="0.8" fill="#FFFFFF"/>
  <circle cx="7" cy="3.9" r="0.95" fill="#FFFFFF"/>
</svg>
"""


def main():
    path = os.path.join(ROOT, "img", "tips", "info_tips.svg")
    with open(path, "w", encoding="utf-8") as out:
        out.write(INFO_TIPS)


if __name__ == "__main__":
    main()
