#!/usr/bin/env python3
"""Makes src/resources/extra/template_projects_v2.zip, the built-in template works.

Eight short works of our own: each a folder with one ".zrlp3" project (written by the
project's own writer, the make_template_works program of this folder) and a short
accompaniment of plain sine chords (FFmpeg's lavfi sine source, MP3 through libmp3lame),
plus "template_projects_v2_config.json" describing them. Entry names are UTF-8 without the
archive's UTF-8 flag, as the editor's unpacker expects. Run from the repository root with a
configured build folder (for example the one `make run` makes):

    python3 tools/data/templates/make_templates.py [build folder, default "build"]

Needs the Debian packages ffmpeg (with libmp3lame) and cmake; the build never runs this.
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

TOP = "template_projects_v2"
OUTPUT = os.path.join("src", "resources", "extra", "template_projects_v2.zip")
TICKS_PER_NOTE = 480
COLORS = ["#8E9CB6", "#FEC37D", "#7DC8FE", "#B6E3A1", "#F59C9C", "#C9A6F2", "#9CE5E0", "#F2D680"]

# The singers of the REST stand-in's catalogue (tools/rest_standin), so every work renders under
# `make run`: name shown in the list and on the track, id stored in the work.
SINGER_IDS = {
    "Lumi": "f532206c-47de-4103-9017-cbb91b3f9366",
    "Orin": "0b6f4c1e-2d4a-4e8b-9c35-6a1f0d2e7b41",
    "Vesper": "5d2c9a70-8e1b-4f63-a0d4-37b9c6e15f28",
    "Tarn": "c8e41f37-6b0d-4a92-8f5e-12d7a3b96c04",
}

# name, singer, style, bpm, key, chord roots in Hz, notes (MIDI key, lyric, pinyin).
TEMPLATES = [
    ("晨光", "Lumi", "流行", 96, "C大调", (130.81, 196.00),
     [(60, "晨", "chen"), (62, "光", "guang"), (64, "照", "zhao"), (67, "进", "jin"),
      (65, "窗", "chuang"), (64, "台", "tai"), (62, "轻", "qing"), (60, "唱", "chang")]),
    ("晚风漫步", "Orin", "民谣", 84, "G大调", (98.00, 146.83),
     [(67, "la", "la"), (69, "la", "la"), (71, "la", "la"), (74, "la", "la"),
      (72, "la", "la"), (71, "la", "la"), (69, "la", "la"), (67, "la", "la")]),
    ("小河", "Lumi", "儿歌", 108, "F大调", (87.31, 130.81),
     [(65, "小", "xiao"), (65, "河", "he"), (67, "流", "liu"), (69, "水", "shui"),
      (69, "哗", "hua"), (67, "啦", "la"), (65, "啦", "la"), (64, "啦", "la")]),
    ("远方", "Tarn", "古风", 72, "D大调", (73.42, 110.00),
     [(62, "远", "yuan"), (64, "方", "fang"), (66, "的", "de"), (69, "山", "shan"),
      (71, "外", "wai"), (69, "有", "you"), (66, "云", "yun"), (64, "烟", "yan")]),
    ("城市灯火", "Orin", "电子", 124, "A小调", (110.00, 164.81),
     [(69, "oh", "oh"), (72, "oh", "oh"), (76, "oh", "oh"), (74, "oh", "oh"),
      (72, "oh", "oh"), (71, "oh", "oh"), (69, "oh", "oh"), (67, "oh", "oh")]),
    ("星河", "Tarn", "抒情", 66, "E大调", (82.41, 123.47),
     [(64, "星", "xing"), (66, "河", "he"), (68, "在", "zai"), (71, "天", "tian"),
      (73, "边", "bian"), (71, "闪", "shan"), (68, "烁", "shuo"), (66, "着", "zhe")]),
    ("跳跳糖", "Vesper", "说唱", 116, "C大调", (130.81, 164.81),
     [(60, "跳", "tiao"), (60, "跳", "tiao"), (62, "糖", "tang"), (64, "在", "zai"),
      (64, "嘴", "zui"), (62, "里", "li"), (60, "蹦", "beng"), (59, "跳", "tiao")]),
    ("港湾", "Orin", "爵士", 90, "Bb大调", (116.54, 174.61),
     [(70, "doo", "doo"), (72, "doo", "doo"), (74, "doo", "doo"), (77, "doo", "doo"),
      (75, "doo", "doo"), (74, "doo", "doo"), (72, "doo", "doo"), (70, "doo", "doo")]),
]


def run(*args):
    subprocess.run(args, check=True)


def make_accompaniment(roots, seconds, work_dir):
    """Two sustained sine tones, faded at both ends, as a small mono MP3; returns its bytes."""
    target = os.path.join(work_dir, "clip.mp3")
    low, high = roots
    fade_out = max(seconds - 0.3, 0.0)
    run("ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
        "-f", "lavfi", "-i", f"sine=frequency={low}:sample_rate=22050:duration={seconds}",
        "-f", "lavfi", "-i", f"sine=frequency={high}:sample_rate=22050:duration={seconds}",
        "-filter_complex",
        f"amix=inputs=2,volume=0.5,afade=t=in:d=0.1,afade=t=out:st={fade_out}:d=0.3",
        "-ac", "1", "-ar", "22050", "-c:a", "libmp3lame", "-b:a", "24k",
        "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:a", "+bitexact", target)
    with open(target, "rb") as clip:
        return clip.read()


class PlainUtf8Info(zipfile.ZipInfo):
    """Entry whose UTF-8 name is written without the archive's UTF-8 flag."""

    def _encodeFilenameFlags(self):
        return self.filename.encode("utf-8"), self.flag_bits


def add_entry(archive, name, data, compress):
    info = PlainUtf8Info(name, date_time=(2024, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED if compress else zipfile.ZIP_STORED
    info.external_attr = (0o40755 << 16) | 0x10 if name.endswith("/") else 0o644 << 16
    archive.writestr(info, data)


def main():
    build_dir = sys.argv[1] if len(sys.argv) > 1 else "build"
    run("cmake", "--build", build_dir, "--target", "make_template_works")
    generator = os.path.join(build_dir, "tools", "data", "templates", "make_template_works")

    work_dir = tempfile.mkdtemp()
    try:
        out_dir = os.path.join(work_dir, TOP)
        specs, descriptions = [], []
        for sort, (name, singer, style, bpm, key, roots, notes) in enumerate(TEMPLATES):
            end_tick = TICKS_PER_NOTE * len(notes)
            seconds = round(end_tick / 480 * 60 / bpm, 2)
            clip = make_accompaniment(roots, seconds, work_dir)
            clip_name = hashlib.md5(clip).hexdigest() + ".mp3"
            os.makedirs(os.path.join(out_dir, name))
            with open(os.path.join(out_dir, name, clip_name), "wb") as out:
                out.write(clip)
            specs.append({
                "folder": name, "file": name + ".zrlp3", "bpm": bpm, "key": key, "singer": singer,
                "singer_id": SINGER_IDS[singer],
                "color": COLORS[sort], "end_tick": end_tick, "accompaniment": clip_name,
                "notes": [[i * TICKS_PER_NOTE, TICKS_PER_NOTE, k, lyric, pinyin]
                          for i, (k, lyric, pinyin) in enumerate(notes)],
            })
            descriptions.append({"name": name, "duration": int(round(seconds)), "sort": sort,
                                 "singers": [singer], "styles": [style]})
        spec_path = os.path.join(work_dir, "spec.json")
        with open(spec_path, "w", encoding="utf-8") as spec:
            json.dump(specs, spec, ensure_ascii=False)
        run(generator, spec_path, out_dir)

        # The description lists the works out of order; the editor sorts them by "sort".
        descriptions.sort(key=lambda d: d["name"])
        config = json.dumps(descriptions, ensure_ascii=False, indent=1).encode("utf-8")

        os.makedirs(os.path.dirname(OUTPUT), exist_ok=True)
        with zipfile.ZipFile(OUTPUT, "w") as archive:
            add_entry(archive, TOP + "/", b"", False)
            for spec in specs:
                folder = TOP + "/" + spec["folder"] + "/"
                add_entry(archive, folder, b"", False)
                for file_name in sorted(os.listdir(os.path.join(out_dir, spec["folder"]))):
                    with open(os.path.join(out_dir, spec["folder"], file_name), "rb") as data:
                        add_entry(archive, folder + file_name, data.read(), file_name.endswith(".zrlp3"))
            add_entry(archive, TOP + "/template_projects_v2_config.json", config, True)
    finally:
        shutil.rmtree(work_dir)
    print(f"{OUTPUT}: {os.path.getsize(OUTPUT)} bytes")


if __name__ == "__main__":
    main()
