#!/usr/bin/env bash
# The colour check on a small tree of its own: what it must pass, what it must refuse.
set -uo pipefail
check=${1:?path of check_colours.sh}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

# expect <0|1> <what>: runs the check on the tree as it is now.
expect() {
    bash "$check" "$tree" >"$tree/out.txt" 2>&1
    local got=$?
    if [ "$got" -ne "$1" ]; then
        echo "FAIL: $2: exit $got, expected $1"
        sed 's/^/    /' "$tree/out.txt"
        failures=$((failures + 1))
    fi
}
put() { mkdir -p "$(dirname "$tree/src/$1")" && printf '%s\n' "${@:2}" >"$tree/src/$1"; }

# The palette holds the values; names, selectors, preprocessor lines and plain numbers pass.
put view/theme/palette.h '#define THEME_ACCENT "#FF3A3A"  // #ff3a3a' 'QColor(0xFF, 0x3A, 0x3A)'
put view/a.cpp '#include "view/theme/palette.h"' '#define ADD 1' \
    'const char* s = "#body{color:" THEME_ACCENT ";}" "QWidget#face_bt{}";' \
    'QColor c = theme::Colour(THEME_ACCENT); QColor d(Qt::white); QColor e(name); int f = 0xFFFFFFFF;' \
    'QRgb g = c.rgba(); QRgb h = theme::Colour(THEME_ACCENT).rgb(); QRgb k = QColor::rgba(); QRgb m = p->rgb( );'
expect 0 "colours only through the palette"

# Each way of writing a colour outside the palette is refused, one at a time.
while IFS= read -r line; do
    put view/b.cpp "$line"
    expect 1 "$line"
done <<'CASES'
const char* s = "QLabel{color:#9c9ea0;}";
const char* s = "color:#FFF;";
const char* s = "color:#DBFFFFFF;";
// drawn in #101216
painter.setBrush(QColor(0x10, 0x12, 0x16));
const QColor kInk(16, 18, 22);
inline const QColor kRed{0xFF, 0x3A, 0x3A};
painter.setBrush(QColor::fromRgb(0, 0, 0, 100));
QRgb ink = qRgb(1, 2, 3);
const char* s = "QScrollBar::sub-page{background:rgba(0,0,0,10%);}";
const char* s = "border:1px solid rgba(255, 255, 255, 0.12);";
const char* s = "color: rgb(255, 255, 255);";
const char* s = "color:rgba( .5, 0, 0, 1);";
const char* s = "color:hsva(0, 0, 100%, 40);";
CASES

[ "$failures" -eq 0 ] && echo "check_colours: all cases pass"
exit "$failures"
