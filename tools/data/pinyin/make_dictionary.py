#!/usr/bin/env python3
"""Writes src/resources/dict/ZhCNDictFile, the binary pinyin dictionary, and
src/resources/dict/ZhCNWordFile, the word list the lookup segments a text with.

    npm install --prefix /tmp/pinyin-data --ignore-scripts @pinyin-pro/data@1.3.1
    python3 tools/data/pinyin/make_dictionary.py /tmp/pinyin-data/node_modules/@pinyin-pro/data

Sources and licences are listed in SOURCES.md beside this script. The output is committed; the
build never runs this script. Inputs whose sha256 differs from the pinned one are refused, so the
committed file can always be traced to the data named in SOURCES.md.

File layout: one record per character, in ascending code-point order, all little-endian:
u16 code point (the value 1 escapes a following u32), u16 reading code, u16 phrase count, then per
phrase a u16 pair count and per pair the code point (same escape) and a u16 reading code.

Word file layout, little-endian, up to the end of the file: per entry a u16 cost (256 times the
negative natural logarithm of the entry's relative frequency), a u8 length in characters and that
many code points (same escape). Entries of one character give the character's own cost.
"""
import argparse
import bz2
import hashlib
import json
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import syllables  # noqa: E402

UNIHAN_READINGS = "/usr/share/unicode/Unihan_Readings.txt.bz2"
WORD_LIST = os.path.join("json", "complete.json")
OUTPUT = os.path.join(syllables.ROOT, "src", "resources", "dict", "ZhCNDictFile")
WORD_OUTPUT = os.path.join(syllables.ROOT, "src", "resources", "dict", "ZhCNWordFile")

# Words that read as their characters' default readings and are as rare as the rarest third of the
# list only lengthen the word file: a segmentation rarely hinges on them.
RARE_FREQUENCY = 3.5e-12
COST_SCALE = 256
MAX_COST = 0xFFFF

# Readings a singer uses where the word list gives another one: 朝阳 is the morning sun in lyrics;
# 和面 (kneading dough) is missing from the list; 重重的 is "heavy, heavily" as lyrics write it (the
# adverb's 地 spelled 的), read like the list's 重重地, while 重重 alone stays "layer upon layer".
WORD_OVERRIDES = {"朝阳": "zhāo yáng", "朝霞": "zhāo xiá", "和面": "huó miàn", "重重的": "zhòng zhòng de"}

# Debian unicode-data 15.0.0-1 and @pinyin-pro/data 1.3.1 (see SOURCES.md).
UNIHAN_SHA256 = "216d9e19e44195522b84a05bf7308e385356615121258869faf919e96824ddd5"
WORD_LIST_SHA256 = "ede39817cbcdeb0d252fee6f5ac7b218326e5a6f3b52b9ce34c01e2c7ebe176b"

# Characters in common use that Unihan gives no Mandarin reading. 〇 is the zero of written-out
# numbers and years (二〇二〇), read like 零.
EXTRA_READINGS = {0x3007: "líng"}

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


def check_sha256(path, expected):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    if digest.hexdigest() != expected:
        sys.exit(f"{path}: sha256 {digest.hexdigest()} is not the pinned {expected}; "
                 "install the versions named in SOURCES.md")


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
        # Beyond the Basic Multilingual Plane only the customary reading is taken: those
        # characters go through an ordered map, so the rare ones are left out.
        for field in READING_FIELDS if cp <= 0xFFFF else READING_FIELDS[:1]:
            code = next((c for c in (syllables.mandarin_code(v)
                                     for v in field_values(field, by_field.get(field, "")))
                         if c is not None), None)
            if code is not None:
                defaults[cp] = code
                break
    for cp, reading in EXTRA_READINGS.items():
        defaults.setdefault(cp, syllables.mandarin_code(reading))
    return defaults


def read_words(package_dir, defaults):
    """Every word of two or more characters in the list whose characters all have a default
    reading, as code-point tuple -> reading-code tuple, with the frequencies of those words and
    of single characters, as code-point tuple -> relative frequency."""
    with open(os.path.join(package_dir, WORD_LIST), encoding="utf-8") as f:
        entries = json.load(f)
    for word, reading in WORD_OVERRIDES.items():
        entries[word] = [reading, entries.get(word, [None, 0.0])[1] or RARE_FREQUENCY]
    words = {}
    frequencies = {}
    for word, (reading, frequency) in entries.items():
        cps = tuple(ord(ch) for ch in word)
        parts = reading.split()
        if len(parts) != len(cps) or any(cp not in defaults for cp in cps):
            continue
        if len(cps) == 1:
            frequencies[cps] = frequency
            continue
        codes = tuple(syllables.mandarin_code(p) for p in parts)
        if any(code is None for code in codes):
            continue
        words[cps] = codes
        frequencies[cps] = frequency
    return words, frequencies


def cost(frequency):
    return min(MAX_COST, max(0, round(-math.log(frequency) * COST_SCALE))) if frequency > 0 else MAX_COST


def segment(defaults, readings, costs, longest, cps):
    """The library's lookup with a word list: the segmentation of least total cost (each character
    alone at its own cost, each listed word at its cost), each word read through its phrase
    (`readings`: code points -> reading codes). The verb rules the library adds are left out."""
    n = len(cps)
    best = [0] * (n + 1)
    step = [1] * (n + 1)
    for i in range(n - 1, -1, -1):
        best[i] = costs.get(cps[i:i + 1], MAX_COST) + best[i + 1]
        for length in range(2, min(longest, n - i) + 1):
            word_cost = costs.get(cps[i:i + length])
            if word_cost is not None and word_cost + best[i + length] < best[i]:
                best[i] = word_cost + best[i + length]
                step[i] = length
    out = []
    i = 0
    while i < n:
        word = cps[i:i + step[i]]
        out.extend(readings[word] if word in readings else (defaults[cp] for cp in word))
        i += step[i]
    return tuple(out)


def choose_words(defaults, words, frequencies):
    """Every word whose reading differs from its characters' default readings becomes a phrase
    under its first character; the word file lists those, the other words but the rarest, and the
    single characters, each with its cost."""
    phrases = {}
    costs = {}
    for cps, codes in words.items():
        differs = any(code != defaults[cp] for cp, code in zip(cps, codes))
        if differs:
            phrases.setdefault(cps[0], []).append(list(zip(cps, codes)))
        if differs or frequencies[cps] > RARE_FREQUENCY:
            costs[cps] = cost(frequencies[cps])
    for cps, frequency in frequencies.items():
        if len(cps) == 1:
            costs[cps] = cost(frequency)
    for cp in phrases:
        phrases[cp].sort()
    readings = {tuple(cp for cp, _ in p): tuple(code for _, code in p) for ps in phrases.values() for p in ps}
    longest = max(map(len, costs))
    wrong = [cps for cps in costs
             if len(cps) > 1 and segment(defaults, readings, costs, longest, cps) != words[cps]]
    if wrong:
        sys.exit(f"{len(wrong)} words still read wrong, first {''.join(map(chr, wrong[0]))}")
    return phrases, costs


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


def encode_words(costs):
    out = bytearray()
    for cps in sorted(costs):
        out += struct.pack("<HB", costs[cps], len(cps))
        for cp in cps:
            write_code_point(out, cp)
    return bytes(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("package_dir", help="folder of the installed @pinyin-pro/data package")
    parser.add_argument("--unihan", default=UNIHAN_READINGS)
    parser.add_argument("--output", default=OUTPUT)
    parser.add_argument("--word-output", default=WORD_OUTPUT)
    args = parser.parse_args()

    check_sha256(args.unihan, UNIHAN_SHA256)
    check_sha256(os.path.join(args.package_dir, WORD_LIST), WORD_LIST_SHA256)
    defaults = read_unihan(args.unihan)
    words, frequencies = read_words(args.package_dir, defaults)
    phrases, costs = choose_words(defaults, words, frequencies)
    data = encode(defaults, phrases)
    with open(args.output, "wb") as f:
        f.write(data)
    word_data = encode_words(costs)
    with open(args.word_output, "wb") as f:
        f.write(word_data)
    print(f"{args.output}: {len(data)} bytes, {len(defaults)} records "
          f"({sum(cp > 0xFFFF for cp in defaults)} beyond U+FFFF), "
          f"{len(phrases)} with phrases, {sum(map(len, phrases.values()))} phrases")
    print(f"{args.word_output}: {len(word_data)} bytes, {len(costs)} entries, every word of more "
          f"than one character checked to read as listed")


if __name__ == "__main__":
    main()
