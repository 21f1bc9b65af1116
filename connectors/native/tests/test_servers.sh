#!/usr/bin/env bash
# Starts and stops the database servers the native connector tests use, in a
# run folder of the build tree:
#   test_servers.sh start <run folder>   a PostgreSQL 15 cluster on a private
#        socket folder (no TCP), run by an unprivileged user; the ODBC driver
#        list and data sources (odbcinst.ini, odbc.ini) for ODBCSYSINI/ODBCINI;
#        a SQLite database file.
#   test_servers.sh stop <run folder>    stops the cluster and removes its folder.
#   test_servers.sh halt|resume <run folder>   stops the cluster and starts it
#        again in place (a server restart under its clients).
# PostgreSQL refuses to run as root: as root, the cluster belongs to "nobody"
# and lives in a private folder of /tmp that "nobody" owns.
set -euo pipefail

ACTION="${1:?start|stop}"
RUN="$(realpath -m "${2:?run folder}")"
PGBIN="$(ls -d /usr/lib/postgresql/15/bin 2>/dev/null || pg_config --bindir)"

as_server_user() {
  if [[ $(id -u) -eq 0 ]]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- env HOME=/tmp "$@"
  else
    "$@"
  fi
}

driver_path() {
  # The driver's shared object wherever the multiarch folder puts it.
  local found
  found="$(find /usr/lib /usr/local/lib -name "$1" 2>/dev/null | head -n1)"
  [[ -n "$found" ]] || { echo "ODBC driver $1 not found" >&2; exit 1; }
  echo "$found"
}

stop() {
  [[ -f "$RUN/pg.folder" ]] || return 0
  local folder
  folder="$(cat "$RUN/pg.folder")"
  if [[ -d "$folder/data" ]]; then
    as_server_user "$PGBIN/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$folder" "$RUN/pg.folder"
}

start() {
  stop
  rm -rf "$RUN"
  mkdir -p "$RUN"
  local folder
  folder="$(mktemp -d /tmp/lumi-pg.XXXXXX)"
  echo "$folder" >"$RUN/pg.folder"
  mkdir -p "$folder/socket"
  [[ $(id -u) -eq 0 ]] && chown -R nobody:nogroup "$folder"
  chmod 700 "$folder"
  # Trust for the owner role, passwords for every other role.
  as_server_user "$PGBIN/initdb" -D "$folder/data" -U lumi -E UTF8 --locale=C \
    --auth-local=trust --auth-host=reject >"$RUN/initdb.log" 2>&1
  cat >"$folder/data/pg_hba.conf" <<HBA
local all lumi trust
local all all scram-sha-256
HBA
  pg_start "$folder"
  # Root reaches the socket; a non-root test user owns it already.
  chmod 711 "$folder"
  echo "$folder/socket" >"$RUN/pg.host"
  local psql=("$PGBIN/psql" -h "$folder/socket" -p 5432 -U lumi -v ON_ERROR_STOP=1 -q)
  "${psql[@]}" -d postgres -c "CREATE DATABASE lumitest" >/dev/null
  "${psql[@]}" -d lumitest -c "CREATE ROLE lumireader LOGIN PASSWORD 'lecture-2'" >/dev/null
  "${psql[@]}" -d lumitest -c "GRANT pg_read_all_data TO lumireader" >/dev/null

  cat >"$RUN/odbcinst.ini" <<INI
[PostgreSQL]
Driver=$(driver_path psqlodbca.so)
DontDLClose=1

[SQLite3]
Driver=$(driver_path libsqlite3odbc.so)
DontDLClose=1
INI
  cat >"$RUN/odbc.ini" <<INI
[LumiPg]
Driver=PostgreSQL
Servername=$folder/socket
Port=5432
Database=lumitest
Username=lumi
BoolsAsChar=0
TextAsLongVarchar=1
UseDeclareFetch=0

[LumiLite]
Driver=SQLite3
Database=$RUN/lumitest.sqlite
INI
  : >"$RUN/lumitest.sqlite"
}

pg_start() {
  local folder="$1"
  as_server_user "$PGBIN/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w \
    -o "-c listen_addresses='' -c unix_socket_directories='$folder/socket' -p 5432 -c fsync=off" \
    start >/dev/null
}

halt() {
  as_server_user "$PGBIN/pg_ctl" -D "$(cat "$RUN/pg.folder")/data" -m fast -w stop >/dev/null
}

case "$ACTION" in
  start) start ;;
  stop) stop ;;
  halt) halt ;;
  resume) pg_start "$(cat "$RUN/pg.folder")" ;;
  *) echo "usage: $0 start|stop|halt|resume <run folder>" >&2; exit 2 ;;
esac
