#!/usr/bin/env bash
# The layer check on a small tree of its own: what it must pass, what it must refuse.
set -uo pipefail
check=${1:?path of check_layers.sh}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

# expect <0|1> <what> <baseline lines>: runs the check on the tree as it is now.
expect() {
    local want=$1 what=$2
    printf '%s\n' "# listed" "${@:3}" >"$tree/baseline.txt"
    bash "$check" "$tree" "$tree/baseline.txt" >"$tree/out.txt" 2>&1
    local got=$?
    if [ "$got" -ne "$want" ]; then
        echo "FAIL: $what: exit $got, expected $want"
        sed 's/^/    /' "$tree/out.txt"
        failures=$((failures + 1))
    fi
}
put() { mkdir -p "$(dirname "$tree/src/$1")" && printf '%s\n' "${@:2}" >"$tree/src/$1"; }

# Downward and sideways includes, and upward ones from the top rooms, are fine; app/ builds the
# screens, so it includes view/.
put models/a.cpp '#include "models/b.h"' '#include "common/d.h"' '#include "audio/sdk/s.h"'
put audio/e.cpp '#include "center/c.h"' '#include "models/b.h"'
put app/f.cpp '#include "view/g.h"' '#include "models/b.h"'
put common/h.cpp '#include "util/i.h"' '#include <QString>'
expect 0 "downward includes only"

# The model reaches the centres only through its faces.
put models/p.cpp '#include "center/c.h"'
expect 1 "models includes a centre"
expect 0 "listed centre reach" "models/p.cpp: center/c.h"
rm "$tree/src/models/p.cpp"

# The document sits under the models: it reaches the works library, common/ and Qt, and the
# models include it.
put document/w.cpp '#include "works/bean/work.h"' '#include "common/log_line.h"' '#include <QUndoStack>'
put models/x.cpp '#include "document/document.h"'
expect 0 "document includes below it, models include the document"
put document/y.h '#include "models/model_provider.h"'
expect 1 "document includes models"
rm "$tree/src/document/y.h"
put document/z.cpp '#include "edit/zl_undo_command.h"'
expect 1 "document includes a command"
rm "$tree/src/document/z.cpp"

# The commands sit on the document: they reach it, the works library, common/ and Qt, and nothing
# above it.
put edit/a.cpp '#include "document/document.h"' '#include "works/bean/note.h"' '#include "common/log_line.h"'
expect 0 "commands include the document and below"
for upper in center/user_work_center.h audio/audio_bridge.h models/model_provider.h view/widget/zl_toast.h; do
    put edit/b.cpp "#include \"$upper\""
    expect 1 "commands include $upper"
done
rm "$tree/src/edit/a.cpp" "$tree/src/edit/b.cpp"

# Each kind of upward reach, quoted or angled, indented or not, in a header or a source.
put center/j.h '#include "view/widget/k.h"'
expect 1 "center includes view"
expect 0 "listed reach" "center/j.h: view/widget/k.h"
put common/l.cpp '  #  include <models/m.h>'
expect 1 "common includes models, unlisted" "center/j.h: view/widget/k.h"
expect 0 "both listed" "center/j.h: view/widget/k.h" "common/l.cpp: models/m.h"

# A listed reach that is gone must leave the list.
rm "$tree/src/center/j.h"
expect 1 "stale baseline line" "center/j.h: view/widget/k.h" "common/l.cpp: models/m.h"
expect 0 "baseline current" "common/l.cpp: models/m.h"

# A path that climbs out of a lower room's folder is refused, whatever it reaches.
put ovinet/q.cpp '#include "../app/r.h"'
expect 1 "ovinet climbs to app" "common/l.cpp: models/m.h"
expect 0 "listed climb" "common/l.cpp: models/m.h" "ovinet/q.cpp: ../app/r.h"
rm "$tree/src/ovinet/q.cpp"
put models/s.h '#include <models/../view/t.h>'
expect 1 "models climbs inside a room path" "common/l.cpp: models/m.h"
expect 0 "listed climb in a header" "common/l.cpp: models/m.h" "models/s.h: models/../view/t.h"
rm "$tree/src/models/s.h"
put app/u.cpp '#include "../view/v.h"'
expect 1 "app, the composition root, climbs all the same" "common/l.cpp: models/m.h"
rm "$tree/src/app/u.cpp"

# The same reach from a room that may make it is not reported.
put view/n.cpp '#include "app/o.h"'
expect 0 "view includes app" "common/l.cpp: models/m.h"

[ "$failures" -eq 0 ] && echo "check_layers: all cases pass"
exit "$failures"
