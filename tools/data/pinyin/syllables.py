"""The syllable inventory as the generators see it.

The base lists are read from the same include files that the C++ table is built from, so the codes
written into the dictionary file always agree with the table compiled into the library.
"""
import os
import re
import unicodedata

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
INTERNAL = os.path.join(ROOT, "Zerlin_lib", "src", "util", "pinyin", "internal")

SYMBOL_COUNT = 8000


def _read_bases(name):
    with open(os.path.join(INTERNAL, name), encoding="ascii") as f:
        return re.findall(r'"([a-z0-9]+)"', f.read())


JYUTPING_BASES = _read_bases("jyutping_bases.inc")
MANDARIN_BASES = _read_bases("mandarin_bases.inc")


def build_texts():
    """Every slot text in code order (same rules as phonetic_symbol_table.cpp)."""
    texts = []
    for base in JYUTPING_BASES:
        texts.extend(f"{base}{tone}" for tone in range(1, 8))
    for base in MANDARIN_BASES:
        if base == "r":
            texts.append("r5")
            continue
        for tone in range(1, 7):
            texts.append(f"{base}{tone}")
            if base == "shen" and tone == 1:
                texts.append("shen2me5")
    return texts


TEXTS = build_texts()
MANDARIN_FIRST_CODE = 7 * len(JYUTPING_BASES)
# Some spellings ("ai1", "ma3") exist in both lists; only the Mandarin codes are wanted here.
MANDARIN_CODE_OF = {text: code for code, text in enumerate(TEXTS) if code >= MANDARIN_FIRST_CODE}

for text, code in (("aa1", 0), ("zyut7", 5011), ("a1", 5012), ("a5", 5016), ("la1", 5996),
                   ("r5", 6620), ("shen1", 6801), ("shen2me5", 6802), ("shen2", 6803),
                   ("zhong1", 7378), ("zuo6", 7485)):
    assert TEXTS[code] == text, (code, TEXTS[code], text)
assert len(TEXTS) == 7486

_TONE_MARKS = {"\u0304": 1, "\u0301": 2, "\u030c": 3, "\u0300": 4}


def mandarin_code(reading):
    """Code of one Hanyu Pinyin syllable with tone marks ("xíng", "lǜ", "de"), or None.

    A syllable without a tone mark is the neutral tone 5; "ü" is spelled "v". Syllables that the
    inventory does not hold ("ê", "m̄", "ń") give None.
    """
    tone = 5
    letters = []
    for ch in unicodedata.normalize("NFD", reading.strip().lower()):
        if ch in _TONE_MARKS:
            tone = _TONE_MARKS[ch]
        elif ch == "\u0308":  # diaeresis: the u before it is ü
            if not letters or letters[-1] != "u":
                return None
            letters[-1] = "v"
        elif "a" <= ch <= "z":
            letters.append(ch)
        else:
            return None
    return MANDARIN_CODE_OF.get("".join(letters) + str(tone))
