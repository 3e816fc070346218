#!/usr/bin/env python3
"""Writes the cloud task pictures as SVG.

Output: src/resources/img/dialog/vocal_to_midi.svg (41 x 64, the vocal-to-MIDI dialog's picture),
src/resources/img/task/close_normal.svg and close_hover.svg (16 x 16, a task row's close button),
src/resources/img/tips/uncheck_fade1.svg (16 x 16, an unticked box); the folder button's
open_file.svg is the dialog icons' (widget_icons/make_dialog_icons.py). Run from anywhere; the build never runs it.
"""
import os

RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "src", "resources", "img")


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n  {body}\n</svg>\n')


def cross(colour):
    return svg(16, 16, f'<path d="M4.5 4.5 L11.5 11.5 M11.5 4.5 L4.5 11.5" stroke="{colour}" stroke-width="1.4" '
                       'stroke-linecap="round" fill="none"/>')


IMAGES = {
    # A microphone over a wave, turning into three piano-roll notes.
    "dialog/vocal_to_midi.svg": svg(41, 64,
        '<rect x="14" y="4" width="13" height="20" rx="6.5" fill="#FF3A3A"/>'
        '<path d="M10 17 A10.5 10.5 0 0 0 31 17 M20.5 27.5 V32 M15 32 H26" stroke="#FFFFFF" stroke-width="1.6" '
        'fill="none" stroke-linecap="round"/>'
        '<path d="M4 40 Q8 34 12 40 T20 40 T28 40 T36 40" stroke="#9C9EA0" stroke-width="1.4" fill="none"/>'
        '<path d="M20.5 44 V49 M17.5 46.5 L20.5 49.5 L23.5 46.5" stroke="#9C9EA0" stroke-width="1.4" fill="none" '
        'stroke-linecap="round"/>'
        '<rect x="3" y="53" width="11" height="4" rx="1" fill="#FF3A3A"/>'
        '<rect x="15" y="57" width="9" height="4" rx="1" fill="#FF3A3A"/>'
        '<rect x="25" y="54" width="13" height="4" rx="1" fill="#FF3A3A"/>'),
    "task/close_normal.svg": cross("#9C9EA0"),
    "task/close_hover.svg": cross("#FFFFFF"),
    # Unticked: a faded square frame.
    "tips/uncheck_fade1.svg": svg(16, 16, '<rect x="1" y="1" width="14" height="14" rx="3" fill="none" '
                                          'stroke="#80BCBEBF" stroke-width="1.2"/>'),
}


def main():
    for name, text in IMAGES.items():
        path = os.path.join(RESOURCES, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)


if __name__ == "__main__":
    main()
