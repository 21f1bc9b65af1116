#!/bin/bash
# The installer's licence window on a desktop (run under xvfb.sh with a
# window manager, LUMI_XVFB_SIZE=1600x1000 LUMI_XVFB_WM=1) whose right edge a
# dock keeps: from the contract page, "Contrat de licence..." opens the
# licence beside the installer, all of it inside the work area.
# Screenshots in OUT_FOLDER.
#
#   contract_xvfb.sh TESTKIT INSTALLER MAKE_PAK LANGUAGE_LIBRARY OUT_FOLDER
set -uo pipefail
testkit=$1 installer=$2 make_pak=$3 library=$4 out=$5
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

# The installer beside a small package of its own: the designer's component,
# the French texts and the licence in both languages.
mkdir -p "$tmp/cd" "$tmp/content"
cp "$installer" "$tmp/cd/install"
printf '#!/bin/sh\n' >"$tmp/content/quillory"
echo model >"$tmp/content/model"
for lang in fr en; do
  {
    echo "<html><body><h1>Contrat de licence ($lang)</h1>"
    for n in $(seq 1 40); do echo "<p>Article $n : conditions d'utilisation du logiciel.</p>"; done
    echo "</body></html>"
  } >"$tmp/content/licence_$lang.htm"
done
/usr/bin/python3 "$make_pak" "$tmp/cd/install.pak" good \
  Base/bin/quillory "$tmp/content/quillory" QY/Models/Invoice.qmd "$tmp/content/model" \
  Base/lang/fr/qylang.so "$library" \
  LANG_fr/Base/Licence.htm "$tmp/content/licence_fr.htm" \
  LANG_en/Base/Licence.htm "$tmp/content/licence_en.htm" || xw_fail "no package"
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

pids+=("$(xw_panel right 48)")
"$tmp/cd/install" >"$tmp/install.log" 2>&1 &
pids+=($!)
wizard=$(xw_wait '^Bienvenue' 30) || xw_fail "the installer did not open: $(cat "$tmp/install.log")"
sleep 1
xw_expect_inside "$wizard" "the installer"
# Next twice: the programs, then the contract page.
for _ in 1 2; do
  xdotool windowactivate --sync "$wizard" key Return
  sleep 1
done
shot install_contract_page
# "Contrat de licence...", the wide button above the two choices.
xw_click "$wizard" 327 216
contract=$(xw_wait '^Contrat de licence' 10) || xw_fail "no licence window"
sleep 1
shot install_contract
xw_expect_inside "$contract" "the licence window"
# A window for reading: most of the work area's height.
read -r _ _ _ ch < <(xw_frame "$contract")
read -r _ _ _ ah < <(xw_workarea)
[ "$ch" -ge $((ah * 3 / 4)) ] || xw_fail "the licence window is $ch high in a work area $ah high"
echo "PASSED"
