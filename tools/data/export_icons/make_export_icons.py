#!/usr/bin/env python3
"""Writes the pictures of the audio export dialogs as SVG.

Output under src/resources/img/tips/: select_file (14 x 14 folder), export_audio1 to export_audio4 (20 x 20 stage
pictures: preparing, exporting, failed, writing) and check_box_check / check_box_uncheck
(16 x 16 indicators of the statement box). Drawn here; run from anywhere, the build never runs it.
"""
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "src", "resources", "img", "tips")


def svg(size, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {size} {size}">\n  {body}\n</svg>\n')


def stage(color, mark):
    return svg(20, f'<circle cx="10" cy="10" r="9" fill="none" stroke="{color}" stroke-width="2"/>{mark}')


FILES = {
    "select_file.svg": svg(14, '<path d="M1 3 H5.5 L7 4.5 H13 V12 H1 Z" fill="none" stroke="#BDBEBF" '
                               'stroke-width="1.2" stroke-linejoin="round"/>'),
    # Preparing: a clock.
    "export_audio1.svg": stage("#DBDBDB", '<path d="M10 5 V10 L13.5 12" fill="none" stroke="#FFFFFF" '
                                            'stroke-width="1.8" stroke-linecap="round"/>'),
    # Exporting: an arrow into a tray.
    "export_audio2.svg": stage("#4DADDA", '<path d="M10 5 V12 M7 9.5 L10 12.5 L13 9.5 M6 14.5 H14" fill="none" '
                                          'stroke="#4DADDA" stroke-width="1.8" stroke-linecap="round"/>'),
    # Failed: a cross.
    "export_audio3.svg": stage("#FF3A3A", '<path d="M7 7 L13 13 M13 7 L7 13" stroke="#FF3A3A" stroke-width="1.8" '
                                          'stroke-linecap="round"/>'),
    # Writing the files: a tick.
    "export_audio4.svg": stage("#2FC26B", '<path d="M6 10.3 L8.8 13 L14 7.5" fill="none" stroke="#2FC26B" '
                                          'stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>'),
    "check_box_check.svg": svg(16, '<rect x="0.5" y="0.5" width="15" height="15" rx="3" fill="#FF3A3A"/>'
                                   '<path d="M4 8.2 L6.8 11 L12 5.5" fill="none" stroke="#FFFFFF" '
                                   'stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>'),
    "check_box_uncheck.svg": svg(16, '<rect x="0.75" y="0.75" width="14.5" height="14.5" rx="3" fill="none" '
                                     'stroke="#979797" stroke-width="1.5"/>'),
}

for name, text in FILES.items():
    with open(os.path.join(ROOT, name), "w", encoding="utf-8") as out:
        out.write(text)
