#!/bin/bash
# Starts or stops a private X server for the screenshot tests.
#
#   xvfb.sh start <run folder>   Xvfb on the first free display from :90, with
#                                its own auth file; writes <run folder>/display
#                                (":N") and <run folder>/xauthority, and waits
#                                until the server answers
#   xvfb.sh stop <run folder>    stops the server started there
#   xvfb.sh shot <run folder> <file.png> [window id]   the whole screen (or
#                                that window) as PNG
# LUMI_XVFB_SIZE (default 1280x1024) sets the screen's size; LUMI_XVFB_WM=1
# runs openbox on it, so that windows are placed, framed and maximised as on a
# desktop. The whole screen is read from the server's frame buffer file: what
# is on the screen, where GetImage of the root shows some windows black.
set -euo pipefail

action=${1:?start, stop or shot}
run=${2:?run folder}
mkdir -p "$run"

case "$action" in
  start)
    auth="$run/xauthority"
    : >"$auth"
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    for n in $(seq 90 189); do
      [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
      xauth -f "$auth" add ":$n" . "$cookie"
      Xvfb ":$n" -screen 0 "${LUMI_XVFB_SIZE:-1280x1024}x24" -fbdir "$run" -auth "$auth" -nolisten tcp \
        >"$run/xvfb.log" 2>&1 &
      pid=$!
      for _ in $(seq 1 100); do
        if XAUTHORITY="$auth" xwd -root -display ":$n" -silent >/dev/null 2>&1; then
          echo ":$n" >"$run/display"
          echo "$pid" >"$run/xvfb.pid"
          if [ "${LUMI_XVFB_WM:-0}" = 1 ]; then
            DISPLAY=":$n" XAUTHORITY="$auth" setsid openbox --sm-disable >"$run/openbox.log" 2>&1 &
            echo $! >"$run/openbox.pid"
            # Ready when it has taken the root window's _NET_SUPPORTING_WM_CHECK
            # (on two busy cores that can take seconds). Without it no window
            # is managed, and the test's failures would say nothing of why.
            wm_ready=0
            for _ in $(seq 1 300); do
              if DISPLAY=":$n" XAUTHORITY="$auth" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null |
                grep -q "window id"; then
                wm_ready=1
                break
              fi
              kill -0 "$(cat "$run/openbox.pid")" 2>/dev/null || break
              sleep 0.1
            done
            if [ "$wm_ready" != 1 ]; then
              echo "the window manager did not start on :$n" >&2
              cat "$run/openbox.log" >&2
              kill "$(cat "$run/openbox.pid")" "$pid" 2>/dev/null || true
              rm -f "$run/openbox.pid" "$run/xvfb.pid" "$run/display"
              exit 1
            fi
          fi
          echo ":$n"
          exit 0
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill "$pid" 2>/dev/null || true
    done
    echo "no display could be started" >&2
    exit 1
    ;;
  stop)
    if [ -f "$run/openbox.pid" ]; then
      kill "$(cat "$run/openbox.pid")" 2>/dev/null || true
      rm -f "$run/openbox.pid"
    fi
    if [ -f "$run/xvfb.pid" ]; then
      kill "$(cat "$run/xvfb.pid")" 2>/dev/null || true
      rm -f "$run/xvfb.pid" "$run/display"
    fi
    ;;
  shot)
    out=${3:?png file}
    # A fourth argument: that window alone (its id), else the whole screen.
    if [ -n "${4:-}" ]; then
      XAUTHORITY="$run/xauthority" xwd -id "$4" -display "$(cat "$run/display")" -silent |
        xwdtopnm 2>/dev/null | pnmtopng >"$out"
    else
      xwdtopnm <"$run/Xvfb_screen0" 2>/dev/null | pnmtopng >"$out"
    fi
    ;;
  *)
    echo "usage: xvfb.sh start|stop|shot <run folder> [file.png]" >&2
    exit 2
    ;;
esac
