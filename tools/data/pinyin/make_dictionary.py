#!/usr/bin/env python3
"""Writes src/resources/dict/ZhCNDictFile, the binary pinyin dictionary.

    npm install --prefix /tmp/pinyin-data --ignore-scripts @pinyin-pro/data@1.3.1
    python3 tools/data/pinyin/make_dictionary.py /tmp/pinyin-data/node_modules/@pinyin-pro/data

Sources and licences are listed in SOURCES.md beside this script. The output is committed; the
build never runs this script.

File layout: one record per character, in ascending code-point order, all little-endian:
u16 code point (the value 1 escapes a following u32), u16 reading code, u16 phrase count, then per
phrase a u16 pair count and per pair the code point (same escape) and a u16 reading code.
"""
import argparse
import bz2
import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import syllables  # noqa: E402

UNIHAN_READINGS = "/usr/share/unicode/Unihan_Readings.txt.bz2"
OUTPUT = os.path.join(syllables.ROOT, "src", "resources", "dict", "ZhCNDictFile")

# Fields tried in order for a character's default reading; the first value that names a syllable of
# the inventory wins. kMandarin holds the customary mainland reading first.
READING_FIELDS = ("kMandarin", "kHanyuPinlu", "kTGHZ2013", "kXHC1983", "kHanyuPinyin")


def field_values(field, value):
    """Readings of one Unihan field in their given order, without counts or page references."""
    out = []
    for item in value.split():
        if ":" in item:  # "10028.100:zhōng,zhòng"
            item = item.split(":", 1)[1]
        item = item.split("(", 1)[0]  # "zhōng(4875)"
        out.extend(part for part in item.split(",") if part)
    return out


def read_unihan(path):
    fields = {}
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            if not line.startswith("U+"):
                continue
            cp_text, field, value = line.rstrip("\n").split("\t", 2)
            if field in READING_FIELDS:
                fields.setdefault(int(cp_text[2:], 16), {})[field] = value
    defaults = {}
    for cp, by_field in fields.items():
        if cp > 0xFFFF:  # the built-in file covers the Basic Multilingual Plane only
            continue
        for field in READING_FIELDS:
            code = next((c for c in (syllables.mandarin_code(v)
                                     for v in field_values(field, by_field.get(field, "")))
                         if c is not None), None)
            if code is not None:
                defaults[cp] = code
                break
    return defaults


def read_phrases(package_dir, defaults):
    """2- and 3-character words whose reading differs from the characters' default readings."""
    with open(os.path.join(package_dir, "json", "modern.json"), encoding="utf-8") as f:
        words = json.load(f)
    phrases = {}
    for word, (reading, _frequency) in words.items():
        cps = [ord(ch) for ch in word]
        parts = reading.split()
        if not 2 <= len(cps) <= 3 or len(parts) != len(cps):
            continue
        if any(cp not in defaults for cp in cps):
            continue
        codes = [syllables.mandarin_code(p) for p in parts]
        if any(code is None for code in codes):
            continue
        if all(code == defaults[cp] for cp, code in zip(cps, codes)):
            continue  # the default readings already give this word
        phrases.setdefault(cps[0], []).append(list(zip(cps, codes)))
    for cp in phrases:
        phrases[cp].sort()
    return phrases


def write_code_point(out, cp):
    if cp == 1 or cp > 0xFFFF:
        out += struct.pack("<HI", 1, cp)
    else:
        out += struct.pack("<H", cp)


def encode(defaults, phrases):
    out = bytearray()
    for cp in sorted(defaults):
        write_code_point(out, cp)
        own = phrases.get(cp, [])
        out += struct.pack("<HH", defaults[cp], len(own))
        for phrase in own:
            out += struct.pack("<H", len(phrase))
            for pair_cp, code in phrase:
                write_code_point(out, pair_cp)
                out += struct.pack("<H", code)
    return bytes(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("package_dir", help="folder of the installed @pinyin-pro/data package")
    parser.add_argument("--unihan", default=UNIHAN_READINGS)
    parser.add_argument("--output", default=OUTPUT)
    args = parser.parse_args()

    defaults = read_unihan(args.unihan)
    phrases = read_phrases(args.package_dir, defaults)
    data = encode(defaults, phrases)
    with open(args.output, "wb") as f:
        f.write(data)
    print(f"{args.output}: {len(data)} bytes, {len(defaults)} records, "
          f"{len(phrases)} with phrases, {sum(map(len, phrases.values()))} phrases")


if __name__ == "__main__":
    main()
