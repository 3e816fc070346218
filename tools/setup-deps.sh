#!/usr/bin/env bash
# Installs every Debian package the build, the editor and the tests need.
# Skips what is already installed, so running it twice is cheap.
set -euo pipefail

PACKAGES=(
  # toolchain, and the scripts that keep generated tables and the third-party notice true
  build-essential cmake ninja-build pkg-config ccache git python3
  # LLVM's linker: links in a third of GNU ld's time
  lld
  # Qt 6
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-multimedia-dev qt6-svg-dev
  qt6-5compat-dev qt6-tools-dev qt6-tools-dev-tools libgl-dev
  # protobuf and gRPC
  libprotobuf-dev protobuf-compiler libgrpc++-dev protobuf-compiler-grpc
  # crypto, and the desktop's secret store for account tokens
  libssl-dev libsecret-1-dev
  # FFmpeg
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  # the ffmpeg command, the peer of bench/compare_export_ffmpeg.sh
  ffmpeg
  # JUCE (audio modules, built from source) and what its Linux back ends include
  juce-modules-source libasound2-dev libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
  # audio helpers
  libtag1-dev libsoundtouch-dev
  # the local synthesis service's voice (espeak-ng's Mandarin pinyin voice, analysed and re-sung)
  libespeak-ng-dev
  # archives and QR codes
  libquazip1-qt6-dev libqrcodegencpp-dev zlib1g-dev
  # logging and flags
  libgoogle-glog-dev libgflags-dev
  # UTF-8 decoding of lyrics (header-only)
  libutfcpp-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # a private session bus and a Secret Service for the keyring test
  dbus-daemon gnome-keyring
  # fuzzing of the project file readers (clang's libFuzzer and sanitizer runtimes)
  clang libclang-rt-14-dev
  # headless display and a CJK font for the Chinese user interface
  xvfb xauth fonts-noto-cjk
  # Qt's own Chinese texts for its stock dialogs and views
  qt6-translations-l10n
)

# One query for the whole list: asking package by package costs seconds on every `make run`.
missing=()
declare -A installed=()
while read -r name status; do
  [ "$status" = "installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${PACKAGES[@]}" 2>/dev/null)
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
