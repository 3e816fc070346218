#!/usr/bin/env bash
# The client's colours live in one palette (src/view/theme/palette.h). This fails on a colour
# written anywhere else under src/: a hex colour ("#RGB", "#RRGGBB", "#AARRGGBB") or a style-sheet
# colour function ("rgb(255,255,255)", "rgba(0,0,0,10%)", hsv/hsl alike) in a string or comment,
# or a QColor built from numbers. A colour function counts when its first argument is a number, so
# C++ calls such as QColor::rgba() do not. Name the colour in the palette and use the name.
#   tools/check_colours.sh [source root]
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
palette=view/theme/palette.h

found=$(cd "$root/src" && grep -rnE --include='*.h' --include='*.cpp' \
    -e '#([0-9A-Fa-f]{8}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{3})\b' \
    -e 'QColor[[:space:]]*([[:alnum:]_]+[[:space:]]*)?[({][[:space:]]*(0x|[0-9])' \
    -e '(QColor::fromRgba?|qRgba?)\([[:space:]]*(0x|[0-9])' \
    -e '\b(rgb|hsv|hsl)a?\([[:space:]]*[0-9.]' . |
    sed 's|^\./||' | grep -vE "^$palette:" | grep -vE '^[^:]+:[0-9]+:[[:space:]]*#[[:space:]]*[a-z]' || true)

if [ -n "$found" ]; then
    echo "Colours outside $palette (give each a name there):"
    echo "$found" | sed 's/^/  src\//'
    exit 1
fi
echo "Colours: all from $palette."
