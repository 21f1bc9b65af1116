#!/usr/bin/env bash
# Starts and stops the servers the internet and e-mail tests talk to, on
# loopback ports, in a run folder of the build tree:
#   test_servers.sh start <run folder>   an HTTP recorder (http.port) and an
#        SMTP sink with STARTTLS (smtp.port), with a certificate made for
#        127.0.0.1 (cert.pem, the tests' trusted authority).
#   test_servers.sh stop <run folder>    stops both.
set -euo pipefail

ACTION="${1:?start|stop}"
RUN="$(realpath -m "${2:?run folder}")"
HERE="$(cd "$(dirname "$0")" && pwd)"
# Debian's Python, where python3-aiosmtpd lives.
PY=/usr/bin/python3

stop() {
  for name in http smtp; do
    if [[ -f "$RUN/$name.pid" ]]; then
      kill "$(cat "$RUN/$name.pid")" 2>/dev/null || true
      rm -f "$RUN/$name.pid"
    fi
  done
}

wait_for() {
  for _ in $(seq 100); do
    [[ -s "$RUN/$1" ]] && return 0
    sleep 0.1
  done
  echo "$1 did not appear" >&2
  exit 1
}

start() {
  stop
  rm -rf "$RUN"
  mkdir -p "$RUN"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" \
    -addext "subjectAltName=IP:127.0.0.1" -keyout "$RUN/key.pem" -out "$RUN/cert.pem" 2>/dev/null
  "$PY" "$HERE/http_recorder.py" "$RUN" >"$RUN/http.log" 2>&1 &
  echo $! >"$RUN/http.pid"
  "$PY" "$HERE/smtp_sink.py" "$RUN" >"$RUN/smtp.log" 2>&1 &
  echo $! >"$RUN/smtp.pid"
  wait_for http.port
  wait_for smtp.port
}

case "$ACTION" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop <run folder>" >&2; exit 2 ;;
esac
