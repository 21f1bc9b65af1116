# Helpers for the tests that drive real windows on the private X server
# (xvfb.sh with LUMI_XVFB_WM=1, DISPLAY and XAUTHORITY set): find windows,
# read their frames as the window manager draws them, compare them with the
# screen's work area, read the stacking order. Sourced by bash scripts.

xw_testkit=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Fails the test with a message; the screen at that moment goes to
# $XW_FAIL_SHOT when it names a file.
xw_fail() {
  echo "FAILED: $*" >&2
  if [ -n "${XW_FAIL_SHOT:-}" ] && [ -n "${LUMI_SCREENSHOT_RUN:-}" ]; then
    "$xw_testkit/xvfb.sh" shot "$LUMI_SCREENSHOT_RUN" "$XW_FAIL_SHOT" 2>/dev/null
  fi
  exit 1
}

# The windows the window manager manages (_NET_CLIENT_LIST), as numbers.
xw_clients() {
  local w
  for w in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | sed -n 's/.*# //p' | tr -d ','); do
    echo $((w))
  done
}

# The window's title (_NET_WM_NAME, else WM_NAME).
xw_name() {
  local name
  name=$(xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^[^=]*= "\(.*\)"$/\1/p')
  [ -n "$name" ] || name=$(xprop -id "$1" WM_NAME 2>/dev/null | sed -n 's/^[^=]*= "\(.*\)"$/\1/p')
  echo "$name"
}

# Succeeds when the window is on screen.
xw_viewable() {
  xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable"
}

# The ids of the managed windows on screen whose title matches the extended
# regular expression.
xw_find() {
  local w
  for w in $(xw_clients); do
    xw_viewable "$w" && xw_name "$w" | grep -Eq -- "$1" && echo "$w"
  done
}

# The id of the first managed window on screen whose title matches the
# extended regular expression, waiting up to $2 seconds (default 20); fails
# when none came.
xw_wait() {
  local pattern=$1 seconds=${2:-20} id
  for _ in $(seq 1 $((seconds * 10))); do
    id=$(xw_find "$pattern" | head -1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# "x y width height" of the window's frame: its client area as xwininfo reads
# it and the frame's extents (_NET_FRAME_EXTENTS) around it.
xw_frame() {
  local id=$1 x y w h l r t b
  x=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$id" | awk '/Absolute upper-left Y/ {print $4}')
  w=$(xwininfo -id "$id" | awk '/^ *Width:/ {print $2}')
  h=$(xwininfo -id "$id" | awk '/^ *Height:/ {print $2}')
  read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo "$((x - ${l:-0})) $((y - ${t:-0})) $((w + ${l:-0} + ${r:-0})) $((h + ${t:-0} + ${b:-0}))"
}

# "x y width height" of the client area alone.
xw_client() {
  local id=$1
  xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}'
}

# "x y width height" of the work area: the screen less the panels.
xw_workarea() {
  xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | awk '{print $1, $2, $3, $4}'
}

# Succeeds when the first rectangle ("x y w h") lies inside the second.
xw_rect_inside() {
  local x y w h ax ay aw ah
  read -r x y w h <<<"$1"
  read -r ax ay aw ah <<<"$2"
  [ "$x" -ge "$ax" ] && [ "$y" -ge "$ay" ] && [ $((x + w)) -le $((ax + aw)) ] &&
    [ $((y + h)) -le $((ay + ah)) ]
}

# Fails the test unless all of the window's frame is inside the work area.
xw_expect_inside() {
  local id=$1 what=$2 frame area
  frame=$(xw_frame "$id")
  area=$(xw_workarea)
  xw_rect_inside "$frame" "$area" || xw_fail "$what: frame $frame is not inside the work area $area"
  echo "ok: $what inside the work area ($frame in $area)"
}

# Succeeds when window $1 is stacked above window $2 (_NET_CLIENT_LIST_STACKING
# lists the windows bottom first).
xw_above() {
  local list upper lower i=0 at_upper=-1 at_lower=-1
  upper=$(printf '0x%x' "$1")
  lower=$(printf '0x%x' "$2")
  list=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
  for w in $list; do
    [ "$((w))" = "$((upper))" ] && at_upper=$i
    [ "$((w))" = "$((lower))" ] && at_lower=$i
    i=$((i + 1))
  done
  [ "$at_upper" -ge 0 ] && [ "$at_lower" -ge 0 ] && [ "$at_upper" -gt "$at_lower" ]
}

# Waits up to $2 seconds (default 10) until the window is no longer on screen.
xw_wait_gone() {
  local id=$1 seconds=${2:-10}
  for _ in $(seq 1 $((seconds * 10))); do
    xw_clients | grep -qx "$id" && xw_viewable "$id" || return 0
    sleep 0.1
  done
  return 1
}

# A digest of what the window shows, to tell that its content changed.
xw_digest() {
  xwd -id "$1" -silent 2>/dev/null | md5sum | cut -d' ' -f1
}

# Maximises a window as a person does: a double click on its title bar; waits
# until the window manager says it is maximised.
xw_maximise() {
  local id=$1 x y w h top
  read -r x y w h < <(xw_client "$id")
  top=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g' | awk '{print $3}')
  xdotool mousemove $((x + w / 2)) $((y - ${top:-20} / 2)) click --repeat 2 --delay 80 1
  for _ in $(seq 1 50); do
    xprop -id "$id" _NET_WM_STATE | grep -q MAXIMIZED_HORZ && return 0
    sleep 0.1
  done
  xw_fail "the window $id was not maximised"
}

# Clicks at a point of the window's client area.
xw_click() {
  local id=$1 dx=$2 dy=$3 x y w h
  read -r x y w h < <(xw_client "$id")
  xdotool mousemove $((x + dx)) $((y + dy)) click 1
}

# Clicks at a point of the window's client area counted from its bottom
# right corner (for the buttons of a dialog).
xw_click_from_corner() {
  local id=$1 dx=$2 dy=$3 x y w h
  read -r x y w h < <(xw_client "$id")
  xdotool mousemove $((x + w - dx)) $((y + h - dy)) click 1
}

# Gives one side of the screen ("left", "right", "top" or "bottom") to a
# panel $2 pixels wide, as a dock or a task bar takes it: a small X program's
# window that asks the window manager to keep that strip for itself
# (_NET_WM_STRUT_PARTIAL), so that the work area ends where the strip starts.
# Prints the panel's process id once the work area has shrunk.
xw_panel() {
  local side=$1 size=$2 sw sh pid id strut at full
  sw=$(xwininfo -root | awk '/^ *Width:/ {print $2}')
  sh=$(xwininfo -root | awk '/^ *Height:/ {print $2}')
  full="0 0 $sw $sh"
  # The strut, and the little window inside the strip.
  case "$side" in
    left) strut="$size,0,0,0,0,$((sh - 1)),0,0,0,0,0,0" at="+0+$((sh / 2))" ;;
    right) strut="0,$size,0,0,0,0,0,$((sh - 1)),0,0,0,0" at="+$((sw - size))+$((sh / 2))" ;;
    top) strut="0,0,$size,0,0,0,0,0,0,$((sw - 1)),0,0" at="+$((sw / 2))+0" ;;
    bottom) strut="0,0,0,$size,0,0,0,0,0,0,0,$((sw - 1))" at="+$((sw / 2))+$((sh - size))" ;;
    *) xw_fail "no side $side" ;;
  esac
  xlogo -geometry "${size}x${size}$at" -title "lumi test panel" >/dev/null 2>&1 &
  pid=$!
  id=$(xw_wait "^lumi test panel$" 10) || xw_fail "the panel did not open"
  xprop -id "$id" -f _NET_WM_STRUT_PARTIAL 32c -set _NET_WM_STRUT_PARTIAL "$strut"
  for _ in $(seq 1 50); do
    if [ "$(xw_workarea)" != "$full" ]; then
      echo "$pid"
      return 0
    fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  xw_fail "the panel took no room from the screen"
}
