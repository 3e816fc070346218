#!/usr/bin/env python3
"""Writes THIRD_PARTY_NOTICES.md: every outside library the programs link or compile in, with its
licence, as Debian ships it.

    python3 tools/licenses/third_party_notices.py [--check]

Each row names the Debian package whose copyright file (/usr/share/doc/PACKAGE/copyright) is the
source, the licence as that file gives it, and a pattern the file must hold for the row to stay
true. --check writes nothing and fails when
  * a package of tools/setup-deps.sh is neither listed here nor named as not linked,
  * a copyright file is missing or no longer holds its row's pattern, or
  * the committed notice differs from the one this script writes.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
NOTICE = ROOT / "THIRD_PARTY_NOTICES.md"
SETUP = ROOT / "tools" / "setup-deps.sh"

# (component, what it is for, Debian package, licence, pattern in its copyright file)
LINKED = [
    ("Qt 6 (Core, Gui, Widgets, Network, Sql, Xml, Multimedia, Svg, Core5Compat, Concurrent, DBus)",
     "the user interface and its runtime", "qt6-base-dev", "LGPL-3 or GPL-2", r"License: LGPL-3 or GPL-2"),
    ("Qt 6 SQLite driver", "the works database", "libqt6sql6-sqlite", "LGPL-3 or GPL-2", r"License: LGPL-3 or GPL-2"),
    ("Qt Multimedia", "audition playback", "qt6-multimedia-dev", "LGPL-3 or GPL-2", r"License: LGPL-3 or GPL-2"),
    ("Qt SVG", "icons", "qt6-svg-dev", "LGPL-3 or GPL-2", r"License: LGPL-3 or GPL-2"),
    ("Qt 5 Compat", "text codecs", "qt6-5compat-dev", "LGPL-3 or GPL-2", r"License: LGPL-3 or GPL-2"),
    ("protobuf", "project files and the synthesis schema", "libprotobuf-dev", "BSD-3-Clause", r"License: BSD-3-Clause"),
    ("gRPC", "the synthesis service client and the local stand-in", "libgrpc++-dev", "Apache-2.0", r"License: Apache-2.0"),
    ("Abseil", "linked by gRPC", "libabsl-dev", "Apache-2.0", r"License: Apache-2.0"),
    ("RE2", "linked by gRPC", "libre2-dev", "BSD-3-Clause", r"License: BSD-3"),
    ("c-ares", "linked by gRPC", "libc-ares-dev", "MIT", r"(?i)permission to use, copy, modify"),
    ("OpenSSL", "request signing and TLS", "libssl-dev", "Apache-2.0", r"License: Apache-2.0"),
    ("libsecret", "the account's tokens in the desktop keyring", "libsecret-1-dev", "LGPL-2.1+", r"License: LGPL-2.1\+"),
    ("FFmpeg (libavformat, libavcodec, libavutil, libswresample)", "audio decoding and encoding",
     "libavcodec-dev", "LGPL-2.1+", r"License: LGPL-2.1\+"),
    ("JUCE modules", "the audio engine", "juce-modules-source", "GPL-3", r"License: GPL-3"),
    ("ALSA library", "JUCE's sound and MIDI back end", "libasound2-dev", "LGPL-2.1+", r"License: LPGL-2.1\+|License: LGPL-2.1\+"),
    ("FreeType", "JUCE's fonts", "libfreetype-dev", "FTL or GPL-2+", r"License: FTL"),
    ("Fontconfig", "JUCE's fonts", "libfontconfig-dev", "MIT-like (Fontconfig)", r"(?i)permission to use, copy, modify"),
    ("libpng", "JUCE's images", "libpng-dev", "libpng", r"License: libpng"),
    ("libjpeg-turbo", "JUCE's images", "libjpeg-dev", "IJG and BSD-3-Clause", r"(?i)ijg"),
    ("X11 client libraries (libX11, libXext, libXinerama, libXrandr, libXcursor)", "JUCE's Linux headers",
     "libx11-dev", "MIT/X11", r"(?i)permission is hereby granted"),
    ("OpenGL headers (libglvnd)", "Qt's OpenGL headers", "libgl-dev", "MIT", r"License:\s+MIT"),
    ("TagLib", "audio file tags", "libtag1-dev", "LGPL-2.1 or MPL-1.1", r"License: LGPL-2.1 or MPL-1.1"),
    ("SoundTouch", "pitch shifting of audio clips", "libsoundtouch-dev", "LGPL-2.1+", r"License: LGPL-2.1\+"),
    ("QuaZip", "archives", "libquazip1-qt6-dev", "LGPL-2.1+ with static linking exception",
     r"License: LGPL-2.1\+ with static linking exception"),
    ("qrcodegen", "the login QR code", "libqrcodegencpp-dev", "MIT (Expat)", r"License: Expat"),
    ("zlib", "archives", "zlib1g-dev", "Zlib", r"License: Zlib"),
    ("glog", "the engine library's log", "libgoogle-glog-dev", "BSD-3-Clause", r"License: BSD-3-Clause"),
    ("gflags", "the engine library's flags", "libgflags-dev", "BSD-3-Clause", r"License: BSD-3-Clause"),
    ("UTF8-CPP", "lyric decoding (header only)", "libutfcpp-dev", "BSL-1.0", r"License: BSL-1.0"),
    ("eSpeak NG", "the local synthesis stand-in's voice", "libespeak-ng-dev", "GPL-3+", r"either version 3 of the License"),
]

# Only in the tests and benchmarks, never in the editor or the stand-ins.
TEST_ONLY = [
    ("GoogleTest and GoogleMock", "the tests", "libgtest-dev", "BSD-3-Clause", r"License: BSD"),
    ("Google Benchmark", "the benchmarks", "libbenchmark-dev", "Apache-2.0", r"License: Apache-2.0"),
]

# Packages of setup-deps.sh that nothing links: tools, fonts, servers, or -dev packages whose library a
# row above covers.
NOT_LINKED = {
    "build-essential", "cmake", "ninja-build", "pkg-config", "ccache", "git", "python3", "lld",
    "qt6-base-dev-tools", "qt6-tools-dev", "qt6-tools-dev-tools", "protobuf-compiler", "protobuf-compiler-grpc",
    "ffmpeg", "dbus-daemon", "gnome-keyring", "clang", "libclang-rt-14-dev", "xvfb", "xauth", "fonts-noto-cjk",
    "qt6-translations-l10n", "googletest", "libgmock-dev",
    # covered by the row of the same library
    "libavformat-dev", "libavutil-dev", "libswresample-dev", "libxext-dev", "libxinerama-dev", "libxrandr-dev",
    "libxcursor-dev",
}


def copyright_of(package):
    path = pathlib.Path("/usr/share/doc") / package / "copyright"
    return path.read_text(encoding="utf-8", errors="replace") if path.exists() else None


def text():
    lines = [
        "# Third-party notices",
        "",
        "Zerlin is licensed under the GNU General Public License, version 3 or (at your option) any later",
        "version (GPL-3.0-or-later); see LICENSE. It links the libraries below, all installed from Debian",
        "packages by `tools/setup-deps.sh`; each package's full copyright and licence text is in",
        "`/usr/share/doc/PACKAGE/copyright`. Generated by `tools/licenses/third_party_notices.py`; do not edit.",
        "",
        "| component | used for | Debian package | licence |",
        "|---|---|---|---|",
    ]
    lines += [f"| {c} | {use} | `{p}` | {lic} |" for c, use, p, lic, _ in LINKED]
    lines += ["", "Used by the tests and benchmarks only:", "", "| component | used for | Debian package | licence |",
              "|---|---|---|---|"]
    lines += [f"| {c} | {use} | `{p}` | {lic} |" for c, use, p, lic, _ in TEST_ONLY]
    return "\n".join(lines) + "\n"


def setup_packages():
    body = SETUP.read_text(encoding="utf-8")
    block = body[body.index("PACKAGES=(") + len("PACKAGES=("): body.index("\n)")]
    names = []
    for line in block.splitlines():
        names += line.split("#", 1)[0].split()
    return names


def check():
    problems = []
    listed = {p for _, _, p, _, _ in LINKED + TEST_ONLY}
    for name in setup_packages():
        if name not in listed and name not in NOT_LINKED:
            problems.append(f"{name} (tools/setup-deps.sh) is neither in the notice nor named as not linked")
    for component, _, package, _, pattern in LINKED + TEST_ONLY:
        body = copyright_of(package)
        if body is None:
            problems.append(f"{component}: /usr/share/doc/{package}/copyright is missing")
        elif not re.search(pattern, body):
            problems.append(f"{component}: /usr/share/doc/{package}/copyright no longer matches {pattern!r}")
    if not NOTICE.exists() or NOTICE.read_text(encoding="utf-8") != text():
        problems.append(f"{NOTICE.name} is stale: run tools/licenses/third_party_notices.py")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


def main():
    if "--check" in sys.argv[1:]:
        return check()
    NOTICE.write_text(text(), encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
