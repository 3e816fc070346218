#!/usr/bin/env python3
"""Writes the tool picker's icons, src/resources/img/menu/<tool>.svg (24 x 24, white line art on a
transparent ground: the picker's buttons give the background). Run from the repository root."""
import pathlib

STROKE = 'fill="none" stroke="#FFFFFF" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"'

ICONS = {
    # arrow pointer
    "mouse": f'<path {STROKE} d="M7 4 L7 18 L10.5 14.5 L13 20 L15 19 L12.6 13.6 L17.5 13.2 Z"/>',
    # pen nib on a slant
    "pen": f'<path {STROKE} d="M5 19 L6 15 L15.5 5.5 L18.5 8.5 L9 18 Z M13.5 7.5 L16.5 10.5"/>',
    # eraser block
    "eraser": f'<path {STROKE} d="M4 15 L12 7 L18 13 L12.5 18.5 L7.5 18.5 Z M8 11 L14 17 M12 18.5 L20 18.5"/>',
    # scissors
    "cut": f'<circle {STROKE} cx="7" cy="17" r="2.5"/><circle {STROKE} cx="17" cy="17" r="2.5"/>'
           f'<path {STROKE} d="M8.8 15.2 L17 5 M15.2 15.2 L7 5"/>',
    # pitch line with a control point
    "control_point": f'<path {STROKE} d="M3 16 C7 16 8 8 12 8 C16 8 17 14 21 14"/>'
                     f'<circle cx="12" cy="8" r="2.6" fill="#FFFFFF"/>',
    # wavy line
    "vibrato": f'<path {STROKE} d="M3 12 C5 7 7 7 8.5 12 C10 17 12 17 13.5 12 C15 7 17 7 18.5 12 C19.5 15 20.5 15 21 14"/>',
    # fader: a track with a knob
    "fader": f'<path {STROKE} d="M12 4 L12 20"/><rect {STROKE} x="8" y="10" width="8" height="4" rx="1"/>',
    # brush with a fixed-width tip
    "brush": f'<path {STROKE} d="M14 4 L20 10 L12 18 L6 12 Z M6 12 L3.5 20.5 L12 18"/>',
    # two overlapping sheets
    "copy": f'<rect {STROKE} x="8" y="8" width="11" height="12" rx="1.5"/>'
            f'<path {STROKE} d="M5 15 L5 5.5 C5 4.7 5.7 4 6.5 4 L15 4"/>',
}


def main():
    out = pathlib.Path("src/resources/img/menu")
    out.mkdir(parents=True, exist_ok=True)
    for name, body in ICONS.items():
        svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">'
               f'{body}</svg>\n')
        (out / f"{name}.svg").write_text(svg)


if __name__ == "__main__":
    main()
