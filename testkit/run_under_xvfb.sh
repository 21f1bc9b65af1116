#!/bin/bash
# Runs a command on a private X server (xvfb.sh), the Qt programs on it
# through xcb; LUMI_SCREENSHOT_RUN names the run folder for screenshots.
#   run_under_xvfb.sh <run folder> <command> [arguments...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
run=${1:?run folder}
shift
display=$("$here/xvfb.sh" start "$run") || exit 1
trap '"$here/xvfb.sh" stop "$run"' EXIT
DISPLAY=$display XAUTHORITY="$run/xauthority" QT_QPA_PLATFORM=xcb LUMI_SCREENSHOT_RUN="$run" "$@"
