#!/usr/bin/env bash
# The client's lower rooms never include the rooms built on them: models/, center/, common/,
# audio/ and edit/ (the undo commands) reach no app/ or view/ header, edit/ nothing above the
# document (its commands are handed the document they edit), models/ no centre, command,
# interchange or analytics one, and common/ reaches no models/, center/ or audio/ one either.
# document/ (the open work, its history and notices) sits under models/: it reaches only the works
# library, common/ and Qt.
# app/ is the composition root (app_lifecycle.cpp builds the screens): it may include view/.
# The rooms built as targets of their own cannot find an upper header by its room path (see
# src/CMakeLists.txt), but a path that climbs with "../" would still find it: no room up to app/
# climbs.
# Reaches still to be turned round are listed in the baseline ("file: header" per line);
# the check fails on any reach not listed there, and on a listed one that is gone, so the list
# only shrinks.
#   tools/check_layers.sh [source root] [baseline]
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
baseline=${2:-$root/tools/layer_baseline.txt}

found=$(mktemp)
listed=$(mktemp)
trap 'rm -f "$found" "$listed"' EXIT

# Prints "file: header" for each include under src/<room> of one of the given rooms above it.
reaches() {
    local room=$1 upper=$2
    [ -d "$root/src/$room" ] || return 0
    (cd "$root/src" && grep -rEo --include='*.h' --include='*.cpp' \
        "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($upper)/[^\">]*" "$room" || true) |
        sed -E 's|^([^:]*):[[:space:]]*#[[:space:]]*include[[:space:]]*["<]|\1: |'
}

# Prints "file: header" for each include under src/<room> whose path climbs with "..": it would find
# an upper room's header from the including file's folder, past the room's own include root.
climbs() {
    local room=$1
    [ -d "$root/src/$room" ] || return 0
    (cd "$root/src" && grep -rEo --include='*.h' --include='*.cpp' \
        "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<][^\">]*\.\./[^\">]*" "$room" || true) |
        sed -E 's|^([^:]*):[[:space:]]*#[[:space:]]*include[[:space:]]*["<]|\1: |'
}

{
    # models/ sits under the centres too: it reaches them only through its faces.
    reaches models 'app|view|center|edit|interchange|support'
    reaches center 'app|view'
    reaches audio 'app|view'
    reaches edit 'app|view|center|audio|models|interchange|support'
    reaches common 'app|view|models|center|audio|document'
    reaches document 'app|view|models|center|audio|edit|interchange|support|ovinet'
    for room in common ovinet support document models center audio edit app; do
        climbs "$room"
    done
} | sort -u >"$found"

if [ -f "$baseline" ]; then
    { grep -vE '^[[:space:]]*(#|$)' "$baseline" || true; } | sort -u >"$listed"
else
    : >"$listed"
fi

status=0
new=$(comm -23 "$found" "$listed")
if [ -n "$new" ]; then
    echo "Includes that reach up from a lower room (turn them round with an interface the upper room hands in):"
    echo "$new" | sed 's/^/  src\//'
    status=1
fi
gone=$(comm -13 "$found" "$listed")
if [ -n "$gone" ]; then
    echo "Listed in $(basename "$baseline") but no longer there (remove the lines):"
    echo "$gone" | sed 's/^/  /'
    status=1
fi
if [ "$status" -eq 0 ]; then
    echo "Layers: $(wc -l <"$listed") listed upward include(s) left, no new one."
fi
exit "$status"
