#!/usr/bin/env python3
"""Writes src/resources/dict/ZhCNDictFile, the binary pinyin dictionary.

    npm install --prefix /tmp/pinyin-data --ignore-scripts @pinyin-pro/data@1.3.1
    python3 tools/data/pinyin/make_dictionary.py /tmp/pinyin-data/node_modules/@pinyin-pro/data

Sources and licences are listed in SOURCES.md beside this script. The output is committed; the
build never runs this script. Inputs whose sha256 differs from the pinned one are refused, so the
committed file can always be traced to the data named in SOURCES.md.

File layout: one record per character, in ascending code-point order, all little-endian:
u16 code point (the value 1 escapes a following u32), u16 reading code, u16 phrase count, then per
phrase a u16 pair count and per pair the code point (same escape) and a u16 reading code.
"""
import argparse
import bz2
import hashlib
import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import syllables  # noqa: E402

UNIHAN_READINGS = "/usr/share/unicode/Unihan_Readings.txt.bz2"
WORD_LIST = os.path.join("json", "complete.json")
OUTPUT = os.path.join(syllables.ROOT, "src", "resources", "dict", "ZhCNDictFile")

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
        if cp > 0xFFFF:  # the built-in file covers the Basic Multilingual Plane only
            continue
        for field in READING_FIELDS:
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
    reading, as code-point tuple -> reading-code tuple."""
    with open(os.path.join(package_dir, WORD_LIST), encoding="utf-8") as f:
        entries = json.load(f)
    words = {}
    for word, (reading, _frequency) in entries.items():
        cps = tuple(ord(ch) for ch in word)
        parts = reading.split()
        if len(cps) < 2 or len(parts) != len(cps):
            continue
        if any(cp not in defaults for cp in cps):
            continue
        codes = tuple(syllables.mandarin_code(p) for p in parts)
        if any(code is None for code in codes):
            continue
        words[cps] = codes
    return words


def lookup(defaults, phrases, cps):
    """The library's greedy lookup: the longest phrase stored under a character that matches the
    text from there wins, the first in file order among equal lengths."""
    out = []
    pos = 0
    while pos < len(cps):
        best = None
        for phrase in phrases.get(cps[pos], ()):
            if len(phrase) > (len(best) if best else 0) and \
                    tuple(cp for cp, _ in phrase) == tuple(cps[pos:pos + len(phrase)]):
                best = phrase
        if best:
            out.extend(code for _, code in best)
            pos += len(best)
        else:
            out.append(defaults[cps[pos]])
            pos += 1
    return tuple(out)


def choose_phrases(defaults, words):
    """Stores a word under its first character when the dictionary would misread it otherwise.

    First every 2- or 3-character word whose reading differs from its characters' default readings;
    then, length by length from 3 up, the words that the shorter phrases still misread (一对一
    after 一对, idioms such as 朝朝暮暮). A phrase only matches texts that start with its own word,
    so a stored word changes no shorter word and the longer ones are decided after it. Words that
    already read right are left out: they add nothing to a lookup and would only lengthen the lists.
    """
    phrases = {}

    def store(cps, codes):
        phrases.setdefault(cps[0], []).append(list(zip(cps, codes)))

    for cps, codes in words.items():
        if len(cps) <= 3 and any(code != defaults[cp] for cp, code in zip(cps, codes)):
            store(cps, codes)
    for length in range(3, max(map(len, words)) + 1):
        misread = [(cps, codes) for cps, codes in words.items()
                   if len(cps) == length and lookup(defaults, phrases, cps) != codes]
        for cps, codes in misread:
            store(cps, codes)
    for cp in phrases:
        phrases[cp].sort()
    wrong = [cps for cps, codes in words.items() if lookup(defaults, phrases, cps) != codes]
    if wrong:
        sys.exit(f"{len(wrong)} words still read wrong, first {''.join(map(chr, wrong[0]))}")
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

    check_sha256(args.unihan, UNIHAN_SHA256)
    check_sha256(os.path.join(args.package_dir, WORD_LIST), WORD_LIST_SHA256)
    defaults = read_unihan(args.unihan)
    words = read_words(args.package_dir, defaults)
    phrases = choose_phrases(defaults, words)
    data = encode(defaults, phrases)
    with open(args.output, "wb") as f:
        f.write(data)
    print(f"{args.output}: {len(data)} bytes, {len(defaults)} records, "
          f"{len(phrases)} with phrases, {sum(map(len, phrases.values()))} phrases; "
          f"{len(words)} words of the list checked to read as listed")


if __name__ == "__main__":
    main()
