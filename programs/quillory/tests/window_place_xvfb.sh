#!/bin/bash
# The designer on a desktop as a person meets it (run under xvfb.sh with a
# window manager, LUMI_XVFB_SIZE=1600x1000 LUMI_XVFB_WM=1): a dock keeps the
# right edge of the screen, the main window is maximised, File > New opens
# the report wizard; the wizard opens inside the work area, over the main
# window, at a size that holds its pages, and stays inside at that size from
# page to page. Screenshots in OUT_FOLDER.
#
# Then the demo's invoices opened on the Conception tab: the tool box floats
# over the sheet, clear of the tree and of the document's tabs.
#
#   window_place_xvfb.sh TESTKIT SUITE_BIN DEMO_FOLDER OUT_FOLDER
set -uo pipefail
testkit=$1 bin=$2 demo=$3 out=$4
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

# A new user, and the suite's settings with the demo's database.
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share
mkdir -p "$XDG_CONFIG_HOME"
awk 'BEGIN {skip = 0} /^\[/ {skip = (tolower($0) == "[dataconnectors\\textfile\\databases]")}
     !skip {print}' "$bin/Lumidesk.ini" >"$tmp/Lumidesk.ini"
printf '\n[DataConnectors\\TextFile\\Databases]\nDemo=%s\n' "$demo/data" >>"$tmp/Lumidesk.ini"

pids+=("$(xw_panel right 48)")

# Starts the designer (its arguments), answers the boxes a start may show
# ("Quillory" alone) with Return and maximises its main window ($main).
start_designer() {
  "$bin/quillory" "$@" "CONFIG=$tmp/Lumidesk.ini" >"$tmp/quillory.log" 2>&1 &
  designer=$!
  pids+=($designer)
  main=""
  for _ in $(seq 1 600); do
    main=$(xw_find '^Quillory 4' | head -1)
    box=$(xw_find '^Quillory *$' | head -1)
    if [ -n "$box" ]; then
      xdotool windowactivate --sync "$box" key Return 2>/dev/null
    elif [ -n "$main" ]; then
      break
    fi
    sleep 0.1
  done
  [ -n "$main" ] || xw_fail "the main window did not open: $(cat "$tmp/quillory.log")"
  sleep 1
  xw_maximise "$main"
}
start_designer
xw_expect_inside "$main" "the maximised main window"
shot designer_maximised

# File > New ("Nouveau...", the menu's first item); the menu may open late
# on a busy machine: asked again then.
wizard=""
for _ in 1 2 3; do
  xdotool windowactivate --sync "$main"
  xdotool key alt+f
  sleep 1
  xdotool key Return
  wizard=$(xw_wait '^Assistant de conception' 10) && break
  xdotool key Escape
done
[ -n "$wizard" ] || xw_fail "File > New opened no wizard"
sleep 1
shot wizard_1_folder
xw_expect_inside "$wizard" "the wizard as it opens"
opening=$(xw_client "$wizard" | awk '{print $3, $4}')
read -r mx my mw mh < <(xw_frame "$main")
read -r wx wy ww wh < <(xw_frame "$wizard")
# Centred over the main window, as far as the work area lets it.
dx=$(((wx + ww / 2) - (mx + mw / 2)))
dy=$(((wy + wh / 2) - (my + mh / 2)))
[ "${dx#-}" -le 60 ] && [ "${dy#-}" -le 60 ] ||
  xw_fail "the wizard ($wx $wy $ww $wh) is not over the main window's centre ($mx $my $mw $mh)"

# Next: the data source page.
xdotool key Return
sleep 1.5
shot wizard_2_source
xw_expect_inside "$wizard" "the wizard on its data source page"
same_size() {
  local now
  now=$(xw_client "$wizard" | awk '{print $3, $4}')
  [ "$now" = "$opening" ] || xw_fail "the wizard went from $opening to $now on $1"
}
same_size "the data source page"

# A table of the list (its third row, well inside the list's first rows),
# then the join dialog: over the wizard, inside the work area.
xw_click "$wizard" 300 130
sleep 0.5
xdotool key Tab Tab space
join=$(xw_wait '^Définition de jointure' 10) || xw_fail "no join dialog"
sleep 0.5
shot wizard_3_join
xw_expect_inside "$join" "the join dialog"
read -r jx jy jw jh < <(xw_frame "$join")
read -r wx wy ww wh < <(xw_frame "$wizard")
dx=$(((jx + jw / 2) - (wx + ww / 2)))
dy=$(((jy + jh / 2) - (wy + wh / 2)))
[ "${dx#-}" -le 60 ] && [ "${dy#-}" -le 60 ] ||
  xw_fail "the join dialog ($jx $jy $jw $jh) is not over the wizard ($wx $wy $ww $wh)"
xdotool windowactivate --sync "$join" key Escape
xw_wait_gone "$join" || xw_fail "the join dialog did not close"

# The following pages, at the size the wizard opened with: "Suivant >",
# third of the four buttons from the right.
for page in select process document; do
  before=$(xw_digest "$wizard")
  xw_click_from_corner "$wizard" 222 24
  sleep 1.5
  [ "$(xw_digest "$wizard")" != "$before" ] || xw_fail "Next showed no $page page"
  shot "wizard_4_$page"
  xw_expect_inside "$wizard" "the wizard on its $page page"
  same_size "the $page page"
done
kill "$designer"
xw_wait_gone "$main" 10

# A copy of the demo's invoices on the Conception tab, the third of the
# tabs under the document.
mkdir -p "$tmp/reports"
cp "$demo/Invoices.qnd" "$demo/logo.png" "$tmp/reports/"
start_designer "$tmp/reports/Invoices.qnd"
read -r cx cy cw ch < <(xw_client "$main")
box=""
for _ in 1 2 3; do
  xdotool mousemove $((cx + 325)) $((cy + ch - 39)) click 1
  box=$(xw_wait '^Boîte à outils' 10) && break
done
[ -n "$box" ] || xw_fail "the Conception tab showed no tool box"
sleep 1
shot designer_toolbox
xw_expect_inside "$box" "the tool box"
read -r bx by bw bh < <(xw_frame "$box")
# Clear of the tree (the left fifth of the window) and of the tabs and the
# status bar along the bottom.
[ "$bx" -gt $((cx + cw / 4)) ] || xw_fail "the tool box ($bx $by $bw $bh) is over the tree"
[ $((by + bh)) -le $((cy + ch - 45)) ] ||
  xw_fail "the tool box ($bx $by $bw $bh) is over the document's tabs (window $cx $cy $cw $ch)"
echo "PASSED"
