#!/usr/bin/env bash
# Starts and stops the CUPS server the printer tests use, in a run folder of
# the build tree:
#   cups_server.sh start <run folder>   cupsd as the current user, on a free
#        port of 127.0.0.1 and a private folder of /tmp, with the capture
#        printers "LumiPdf" (the default), "LumiColor" and "LumiDraft";
#        writes the server's address to <run folder>/cups.server.
# A capture printer (cups/lumicapture.ppd: page sizes, two trays, duplex and
# colour modes, PDF passed as it comes) prints nothing: its backend
# (cups/lumicapture) keeps each job as <run folder>/jobs/NNNN-<printer>.pdf
# with the job's option string (.options), title (.title) and copies
# (.copies), NNNN being the job's number.
#   cups_server.sh stop <run folder>    stops that cupsd and removes its folder.
# Where CUPS cannot run here, start writes the reason to
# <run folder>/unavailable and succeeds, and the tests that need the server
# skip with that reason.
set -euo pipefail

ACTION="${1:?start|stop}"
RUN="$(realpath -m "${2:?run folder}")"
HERE="$(dirname "$(realpath "$0")")"
export PATH="$PATH:/usr/sbin:/sbin"

unavailable() {
  echo "$*" >"$RUN/unavailable"
  echo "CUPS test server unavailable: $*" >&2
  stop_server
  exit 0
}

stop_server() {
  [[ -f "$RUN/cups.folder" ]] || return 0
  local folder pid
  folder="$(cat "$RUN/cups.folder")"
  if [[ -f "$folder/cupsd.pid" ]]; then
    pid="$(cat "$folder/cupsd.pid")"
    if kill "$pid" 2>/dev/null; then
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
  fi
  rm -rf "$folder" "$RUN/cups.folder" "$RUN/cups.server"
}

# The server's programs: the system's, and the capture backend. A backend
# cupsd starts as root must be its owner's alone (it then runs as root and
# may write to the run folder); for another user it runs as that user.
install_programs() {
  local bin="$1" dir
  for dir in daemon notifier filter cgi-bin monitor driver; do
    [[ -d "/usr/lib/cups/$dir" ]] && ln -s "/usr/lib/cups/$dir" "$bin/$dir"
  done
  install -m 700 "$HERE/cups/lumicapture" "$bin/backend/lumicapture"
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

write_config() {
  local folder="$1" port="$2"
  cat >"$folder/cupsd.conf" <<CONF
Listen 127.0.0.1:$port
Listen $folder/cups.sock
LogLevel warn
Browsing No
DefaultPaperSize A4
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
# Any local client may add the test printer and set it as the default.
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  cat >"$folder/cups-files.conf" <<CONF
ServerRoot $folder
RequestRoot $folder/spool
TempDir $folder/tmp
CacheDir $folder/cache
StateDir $folder/state
ServerBin $folder/bin
DataDir /usr/share/cups
AccessLog $folder/log/access_log
ErrorLog $folder/log/error_log
PageLog $folder/log/page_log
FileDevice Yes
Sandboxing Relaxed
CONF
}

start() {
  stop_server
  rm -rf "$RUN"
  mkdir -p "$RUN"
  for tool in cupsd lpadmin lpstat python3; do
    command -v "$tool" >/dev/null || unavailable "$tool not installed (packages cups-daemon, cups-client)"
  done
  local folder port server
  folder="$(mktemp -d /tmp/lumi-cups.XXXXXX)"
  echo "$folder" >"$RUN/cups.folder"
  mkdir -p "$folder"/{spool,tmp,cache,state,log,bin/backend} "$RUN/jobs"
  chmod 755 "$folder"
  install_programs "$folder/bin"
  port="$(free_port)"
  server="127.0.0.1:$port"
  write_config "$folder" "$port"
  cupsd -t -c "$folder/cupsd.conf" -s "$folder/cups-files.conf" >"$folder/log/check" 2>&1 ||
    unavailable "cupsd refuses its configuration: $(tr '\n' ' ' <"$folder/log/check")"
  cupsd -f -c "$folder/cupsd.conf" -s "$folder/cups-files.conf" </dev/null >"$folder/log/cupsd.out" 2>&1 &
  echo $! >"$folder/cupsd.pid"
  local running=""
  for _ in $(seq 100); do
    if lpstat -h "$server" -r 2>/dev/null | grep -q "is running"; then running=1; break; fi
    kill -0 "$(cat "$folder/cupsd.pid")" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n "$running" ]] ||
    unavailable "cupsd did not start: $(tail -n 3 "$folder/log/error_log" "$folder/log/cupsd.out" 2>/dev/null | tr '\n' ' ')"
  local printer
  for printer in LumiPdf LumiColor LumiDraft; do
    lpadmin -h "$server" -p "$printer" -E -v "lumicapture:$RUN/jobs" -P "$HERE/cups/lumicapture.ppd" \
      >>"$folder/log/lpadmin" 2>&1 ||
      unavailable "the test printer $printer could not be added: $(tr '\n' ' ' <"$folder/log/lpadmin")"
  done
  lpadmin -h "$server" -d LumiPdf >>"$folder/log/lpadmin" 2>&1 ||
    unavailable "the default printer could not be set: $(tr '\n' ' ' <"$folder/log/lpadmin")"
  echo "$server" >"$RUN/cups.server"
}

case "$ACTION" in
  start) start ;;
  stop) stop_server ;;
  *) echo "usage: $0 start|stop <run folder>" >&2; exit 2 ;;
esac
