#!/usr/bin/env python3
"""Writes the built-in pitch name table (":/json/pitch_table").

Source: computed here from the naming rule alone; no outside data. Licence: part of this
project. The name of note number n (0..127) is the pitch class at n mod 12 of
C C# D D# E F F# G G# A A# B followed by the octave n // 12 - 1, so C-1 is 0, C4 is 60,
A4 is 69 and G9 is 127. Sharps only.

Usage: tools/data/pitch_table/make_pitch_table.py [output]   (default src/resources/json/pitch_table.json)
"""
import json
import pathlib
import sys

PITCH_CLASSES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def table():
    return {f"{PITCH_CLASSES[n % 12]}{n // 12 - 1}": n for n in range(128)}


def main():
    root = pathlib.Path(__file__).resolve().parents[3]
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "src/resources/json/pitch_table.json"
    out.write_text(json.dumps(table(), indent=1) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
