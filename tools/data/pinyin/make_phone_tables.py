#!/usr/bin/env python3
"""Writes src/resources/dict/phone_set.xml and src/resources/dict/sr_phone2tts.xml.

    python3 tools/data/pinyin/make_phone_tables.py

The phone set is the fixed list of the synthesis service's 150 phones, numbered 1 to 150 in list
order. The phone mapping gives every Mandarin syllable of the inventory (except "ng", "r" and the
two-syllable "shen2me") one item per tone t1 to t5, built by the rule below. Both files are UTF-16
little-endian with a byte-order mark. The output is committed; the build never runs this script.

The rule, for a syllable split into its spelled initial and final:
  * first phone: the initial, coloured by the vowel that follows it: "bi", "ji", "yi" before an i
    sound, "bu", "zhu", "wu" before a u sound (u, o and ong), "jv", "yv" before ü; the plain
    initial ("b", "zh", "l") otherwise. A syllable without initial opens with "ga", "ge" or "go" by
    its first letter.
  * second and third phones: the nucleus and the coda of the final ("ang" is "aa" + "ng", "ai" is
    "a" + "i", a plain vowel is written twice), each with the pitch level of its part of the tone:
    t1 high-high, t2 mid-high, t3 low-low, t4 high-low, t5 (neutral) mid-mid.
So "ba" t1 is "b a_h a_h", "a" t1 is "ga a_h a_h", "zhong" t1 is "zhu u_h ng_h".
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import syllables  # noqa: E402

DICT_DIR = os.path.join(syllables.ROOT, "src", "resources", "dict")

PHONES = """& - -sil- -sp- 1 2 aa aa_h aa_l aa_m ae ah ao aw ax ay a_h a_l a_m b bi bu c ch chu cu d dd
dh di du eh eh_h eh_l eh_m el_h el_l el_m er er_h er_l er_m ey f ff fu g ga ge gg go gu h hh hu ib_h
ib_l ib_m if_h if_l if_m ih iy i_h i_l i_m jh ji jv k kk ku l li lu lv m mi mu n ng ng_h ng_l ng_m ni
nn_h nn_l nn_m nu nv ow oy o_h o_l o_m p ph pi pu qi qv r rr ru s sh shu ssh su t th ti tsh tt tu uh
uw u_h u_l u_m v v_h v_l v_m wu xi xv yi yv z zh zhu zu zz zzh zzzar_h zzzar_l zzzar_m zzzer_h
zzzer_l zzzer_m zzznr_h zzznr_l zzznr_m zzzor_h zzzor_l zzzor_m zzzur_h zzzur_l zzzur_m""".split()
assert len(PHONES) == 150 and PHONES.index("b") + 1 == 20 and PHONES.index("zhu") + 1 == 132

INITIALS = ("zh", "ch", "sh", "b", "p", "m", "f", "d", "t", "n", "l", "g", "k", "h",
            "j", "q", "x", "r", "z", "c", "s", "y", "w")

# Spelled final -> the final as pronounced, where the spelling hides a medial.
SPELLING_TO_SOUND = {"iu": "iou", "ui": "uei", "un": "uen"}
AFTER_Y = {"i": "i", "in": "in", "ing": "ing", "u": "v", "ue": "ve", "uan": "van", "un": "vn"}
AFTER_W = {"u": "u", "o": "uo", "ei": "uei", "en": "uen", "eng": "ueng"}

# Nucleus and coda of each final as pronounced, medial left to the first phone.
FINAL_PHONES = {
    "a": ("a", "a"), "ia": ("a", "a"), "ua": ("a", "a"),
    "o": ("o", "o"), "uo": ("o", "o"), "io": ("o", "o"),
    "e": ("el", "el"), "ie": ("eh", "eh"), "ve": ("eh", "eh"),
    "ai": ("a", "i"), "uai": ("a", "i"), "ei": ("eh", "i"), "uei": ("eh", "i"),
    "ao": ("aa", "u"), "iao": ("aa", "u"), "ou": ("o", "u"), "iou": ("o", "u"),
    "an": ("a", "nn"), "uan": ("a", "nn"), "ian": ("eh", "nn"), "van": ("eh", "nn"),
    "en": ("el", "nn"), "uen": ("el", "nn"), "in": ("i", "nn"), "vn": ("v", "nn"),
    "ang": ("aa", "ng"), "iang": ("aa", "ng"), "uang": ("aa", "ng"),
    "eng": ("el", "ng"), "ueng": ("el", "ng"), "ing": ("i", "ng"),
    "ong": ("u", "ng"), "iong": ("u", "ng"),
    "i": ("i", "i"), "u": ("u", "u"), "v": ("v", "v"), "er": ("er", "er"),
    "-i front": ("if", "if"), "-i back": ("ib", "ib"),
}

TONE_LEVELS = {1: ("h", "h"), 2: ("m", "h"), 3: ("l", "l"), 4: ("h", "l"), 5: ("m", "m")}

UNMAPPED = {"ng", "r"}  # no phones of their own: the lookup answers 0, 0, 0 for them


def split_syllable(syllable):
    for initial in INITIALS:
        if syllable.startswith(initial) and len(syllable) > len(initial):
            return initial, syllable[len(initial):]
    return "", syllable


def sounded_final(initial, final):
    if initial == "y":
        return AFTER_Y.get(final, "i" + final if not final.startswith("i") else final)
    if initial == "w":
        return AFTER_W.get(final, "u" + final)
    if initial in ("j", "q", "x") and final.startswith("u"):
        return "v" + final[1:]
    if final == "i" and initial in ("z", "c", "s"):
        return "-i front"
    if final == "i" and initial in ("zh", "ch", "sh", "r"):
        return "-i back"
    return SPELLING_TO_SOUND.get(final, final)


def first_phone(initial, sound):
    if initial == "":
        return {"a": "ga", "e": "ge", "o": "go"}[sound[0]]
    if sound.startswith("v"):
        colour = "v"
    elif sound.startswith("i") and not sound.startswith("-"):
        colour = "i"
    elif sound.startswith("u") or sound in ("o", "ong"):
        colour = "u"
    else:
        colour = ""
    for name in (initial + colour, initial):
        if name in PHONES:
            return name
    raise ValueError(f"no first phone for {initial}+{sound}")


def phones_of(syllable, tone):
    initial, final = split_syllable(syllable)
    sound = sounded_final(initial, final)
    nucleus, coda = FINAL_PHONES[sound]
    level1, level2 = TONE_LEVELS[tone]
    names = (first_phone(initial, sound), f"{nucleus}_{level1}", f"{coda}_{level2}")
    assert all(name in PHONES for name in names), (syllable, names)
    return initial, final, names


def xml_bytes(text):
    return b"\xff\xfe" + text.encode("utf-16-le")


def phone_features(name):
    if name in ("-sil-", "-sp-"):
        return "silence"
    if "_" in name:  # the pitch-levelled phones are the vowels and nasal codas
        return "vowel sonorant voiced"
    return "consonant"


def phone_set_xml():
    lines = ['<?xml version="1.0" encoding="utf-16"?>',
             '<phoneSet lang="zh-CN" version="1.0">',
             '  <syllableStructure>',
             '    <vowelCount min="1" max="2" />',
             '    <sonorantAndVowelCount min="1" />',
             '  </syllableStructure>']
    for number, name in enumerate(PHONES, start=1):
        shown = name.replace("&", "&amp;")
        lines.append(f'  <phone name="{shown}" id="{number}">')
        lines.append(f'    <feature>{phone_features(name)}</feature>')
        lines.append('  </phone>')
    lines.append('</phoneSet>')
    return "\r\n".join(lines) + "\r\n"


def phone_mapping_xml():
    lines = ['<phoneMap lang="zh-CN" source="SrPhone" target="TtsSyllable">']
    for base in syllables.MANDARIN_BASES:
        if base in UNMAPPED:
            continue
        for tone in range(1, 6):
            initial, final, names = phones_of(base, tone)
            to = " ".join(part for part in (initial, final, f"t{tone}") if part)
            lines.append(f'  <item from="{" ".join(names)}" to="{to}" />')
    lines.append('</phoneMap>')
    return "\r\n".join(lines) + "\r\n"


def main():
    assert phones_of("ba", 1)[2] == ("b", "a_h", "a_h")
    assert phones_of("a", 1)[2] == ("ga", "a_h", "a_h")
    assert phones_of("la", 1)[2] == ("l", "a_h", "a_h")
    assert phones_of("zhong", 1)[2] == ("zhu", "u_h", "ng_h")
    for name, text in (("phone_set.xml", phone_set_xml()), ("sr_phone2tts.xml", phone_mapping_xml())):
        path = os.path.join(DICT_DIR, name)
        with open(path, "wb") as f:
            f.write(xml_bytes(text))
        print(f"{path}: {len(text)} characters")


if __name__ == "__main__":
    main()
