#!/usr/bin/env python3
"""Writes the song-setting dialogs' radio indicators and the up/down choice arrow as SVG.

Output: src/resources/img/tips/radio_check1.svg, radio_uncheck1.svg, radio_check_unable.svg
(16 x 16), up_down1.svg (10 x 14), and the MIDI dialogs' open_file.svg (folder button) and
question.svg (explanation mark), both 14 x 14. Run from anywhere; the build never runs it.
"""
import os

TIPS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "src", "resources", "img", "tips")


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n  {body}\n</svg>\n')


IMAGES = {
    # Ticked: a red ring round a red dot.
    "radio_check1.svg": svg(16, 16, '<circle cx="8" cy="8" r="7" fill="none" stroke="#FF3A3A" stroke-width="1.5"/>'
                                    '<circle cx="8" cy="8" r="3.5" fill="#FF3A3A"/>'),
    # Not ticked: an empty light ring.
    "radio_uncheck1.svg": svg(16, 16, '<circle cx="8" cy="8" r="7" fill="none" stroke="#BCBEBF" stroke-width="1.2"/>'),
    # Not available: a dim ring on a dim disc.
    "radio_check_unable.svg": svg(16, 16, '<circle cx="8" cy="8" r="7" fill="#33979797" stroke="#555A5F" '
                                          'stroke-width="1.2"/>'),
    # A value chosen from a list: an up and a down arrow head.
    "up_down1.svg": svg(10, 14, '<path d="M1 5.5 L5 1.5 L9 5.5 Z M1 8.5 L5 12.5 L9 8.5 Z" fill="#BCBEBF"/>'),
    # Choose a folder: an open folder, its front flap tilted.
    "open_file.svg": svg(14, 14, '<path d="M1 11.5 V2.5 H5 L6.5 4 H11.5 V6" fill="none" stroke="#BCBEBF" '
                                 'stroke-width="1.2" stroke-linejoin="round"/>'
                                 '<path d="M1 11.5 L3 6 H13.2 L11.2 11.5 Z" fill="none" stroke="#BCBEBF" '
                                 'stroke-width="1.2" stroke-linejoin="round"/>'),
    # More about a choice: a question mark in a ring.
    "question.svg": svg(14, 14, '<circle cx="7" cy="7" r="6.3" fill="none" stroke="#BCBEBF" stroke-width="1.2"/>'
                                '<path d="M5 5.4 C5 4.1 5.9 3.4 7 3.4 C8.2 3.4 9 4.2 9 5.2 C9 6.6 7 6.7 7 8.3" '
                                'fill="none" stroke="#BCBEBF" stroke-width="1.2" stroke-linecap="round"/>'
                                '<circle cx="7" cy="10.4" r="0.8" fill="#BCBEBF"/>'),
}


def main():
    os.makedirs(TIPS, exist_ok=True)
    for name, text in IMAGES.items():
        with open(os.path.join(TIPS, name), "w", encoding="utf-8") as out:
            out.write(text)


if __name__ == "__main__":
    main()
