#!/bin/bash
# The training program on a desktop (run under xvfb.sh with a window
# manager, LUMI_XVFB_SIZE=1600x1000 LUMI_XVFB_WM=1): its windows stay on top
# of the others; an exercise whose lessons cannot be read shows an error box,
# which must come above the training's window, over it and inside the screen
# (under it the program looks frozen). Screenshots in OUT_FOLDER.
#
#   error_box_xvfb.sh TESTKIT SUITE_BIN OUT_FOLDER
set -uo pipefail
testkit=$1 bin=$2 out=$3
source "$testkit/xwindows.sh"
mkdir -p "$out"
export XW_FAIL_SHOT=$out/failed.png
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
shot() { "$testkit/xvfb.sh" shot "$LUMI_SCREENSHOT_RUN" "$out/$1.png"; }

# A suite whose lessons file is no archive: the language's files, and
# Training.dat made of text.
suite=$(cd "$bin/.." && pwd)
mkdir -p "$tmp/suite/lang/fr"
for f in "$suite/lang/fr"/*; do
  [ "$(basename "$f")" = Training.dat ] || ln -s "$f" "$tmp/suite/lang/fr/"
done
echo "no lessons here" >"$tmp/suite/lang/fr/Training.dat"
sed "s|^Path=.*|Path=$tmp/suite/|" "$bin/Lumidesk.ini" >"$tmp/Lumidesk.ini"
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config
mkdir -p "$XDG_CONFIG_HOME"

"$bin/training" "CONFIG=$tmp/Lumidesk.ini" >"$tmp/training.log" 2>&1 &
pids+=($!)
main=$(xw_wait '^training' 30) || xw_fail "the training window did not open: $(cat "$tmp/training.log")"
sleep 1
shot training_main
# The first exercise of the list (its row under the list's top edge).
xw_click "$main" 320 165
box=""
for _ in $(seq 1 100); do
  box=$(xw_find . | grep -vx "$main" | head -1)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || xw_fail "no error box came"
sleep 0.5
shot training_error_box
echo "the box: $(xw_name "$box")"
xw_above "$box" "$main" ||
  xw_fail "the error box is under the training's window: $(xprop -root _NET_CLIENT_LIST_STACKING)"
xw_expect_inside "$box" "the error box"
read -r mx my mw mh < <(xw_frame "$main")
read -r bx by bw bh < <(xw_frame "$box")
dx=$(((bx + bw / 2) - (mx + mw / 2)))
dy=$(((by + bh / 2) - (my + mh / 2)))
[ "${dx#-}" -le 60 ] && [ "${dy#-}" -le 60 ] ||
  xw_fail "the error box ($bx $by $bw $bh) is not over the training's window ($mx $my $mw $mh)"
xdotool windowactivate --sync "$box" key Return
xw_wait_gone "$box" || xw_fail "the error box did not close"
echo "PASSED"
