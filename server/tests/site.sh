#!/usr/bin/env bash
# Starts and stops a web report site in a run folder:
#   site.sh start <run folder>   pressvane on a loopback port over a copy of
#        the demo reports (Reports/, and Reports/sales/ for the limited user),
#        nginx in front of it with TLS on another loopback port (generated
#        configuration, self-signed certificate cert.pem). Writes url.txt
#        (the address a browser opens) and logins.txt (user TAB password, two
#        users: ADMIN with every right, SALES with "Report sales/*" only).
#        Mail goes to the SMTP sink of lib/net/tests/test_servers.sh (mail/);
#        Private/Addresses.txt lists two addresses. SITE_SETTINGS holds
#        name=value lines that come before (and so win over) the site's own.
#   site.sh stop <run folder>    stops them.
# SITE_NODES=N (N > 1) serves the site by N pressvane processes sharing a
# private PostgreSQL cluster (the native connectors' server script: a socket
# folder, an unprivileged server user), nginx spreading the requests over
# them (least_conn), each node with its own scheduler program (node<i>/
# scheduler/) and copy-data folder (node<i>/runtime/); nodes.txt lists
# "name TAB backend TAB pid" and pg.txt the psql connection string.
# PRESSVANE names the program (default: the build tree's suite/bin).
set -euo pipefail

ACTION="${1:?start|stop}"
RUN="$(realpath -m "${2:?run folder}")"
NODES="${SITE_NODES:-1}"
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
PRESSVANE="${PRESSVANE:-$ROOT/build/suite/bin/pressvane}"
PY=/usr/bin/python3

# The scheduler programs the nodes started from their own folders (a node
# killed outright leaves its own behind), by their pids.
stop_schedulers() {
  local pid
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    case "$(readlink "/proc/$pid/exe" 2>/dev/null)" in
      "$RUN"/node*/scheduler/taskclock*) kill "$pid" 2>/dev/null || true ;;
    esac
  done
}

stop() {
  "$ROOT/lib/net/tests/test_servers.sh" stop "$RUN/mail" 2>/dev/null || true
  local pidfile
  for pidfile in "$RUN"/node*/pressvane.pid; do
    [[ -f "$pidfile" ]] || continue
    kill "$(cat "$pidfile")" 2>/dev/null || true
    rm -f "$pidfile"
  done
  stop_schedulers
  if [[ -f "$RUN/pg/pg.folder" ]]; then
    "$ROOT/connectors/native/tests/test_servers.sh" stop "$RUN/pg" 2>/dev/null || true
  fi
  if [[ -f "$RUN/nginx.pid" ]]; then
    kill "$(cat "$RUN/nginx.pid")" 2>/dev/null || true
    rm -f "$RUN/nginx.pid"
  fi
  if [[ -f "$RUN/pressvane.pid" ]]; then
    kill "$(cat "$RUN/pressvane.pid")" 2>/dev/null || true
    rm -f "$RUN/pressvane.pid"
  fi
}

free_port() {
  "$PY" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

wait_for() {
  for _ in $(seq 200); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "$1 did not say $2" >&2
  cat "$1" >&2 || true
  exit 1
}

make_site() {
  local site="$RUN/site"
  mkdir -p "$site"/{Private,Reports/sales,Download,Temp,Pages}
  cp "$ROOT"/demo/*.qnd "$site/Reports/"
  cp "$ROOT/demo/SalesByRegion.qnd" "$ROOT/demo/logo.png" "$site/Reports/sales/"
  cp "$ROOT/demo/logo.png" "$site/Reports/"
  # More reports for the menu: one in a subfolder, and a file it does not list.
  mkdir -p "$site/Reports/sales/sub"
  cp "$ROOT/demo/Invoices.qnd" "$site/Reports/sales/Alpha.qnd"
  cp "$ROOT/demo/SalesChart.qnd" "$site/Reports/sales/Gamma.qnd"
  cp "$ROOT/demo/Invoices.qnd" "$site/Reports/sales/sub/Beta.qnd"
  printf 'not a report\n' >"$site/Reports/sales/notes.txt"
  "$PY" -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).convert("RGB").save(sys.argv[2], "JPEG")' \
    "$ROOT/demo/logo.png" "$site/Pages/CorvalenLogo.jpg"
  printf '<html><head><title><#PageTitle></title></head>\n<body><p>frame-marker</p>\n<#Report>\n</body></html>\n' \
    >"$site/Pages/Frame.htm"
  # SALES is in group SALES with its rights; ADMIN is the built-in
  # administrator. Both get their passwords from `pressvane --set-password`.
  printf 'UserId\tLastName\tFirstName\tPassword\tGroup1\tGroup2\tGroup3\tGroup4\tGroup5\n' \
    >"$site/Private/Users.txt"
  printf 'SALES\tSales\t\t\tSALES\n' >>"$site/Private/Users.txt"
  printf 'GroupId\tDescription\nSALES\tSales people\n' >"$site/Private/Groups.txt"
  printf 'GroupId\tResourceType\tResourceName\nSALES\tCommand\tRun\nSALES\tCommand\tQuery\nSALES\tReport\tsales/*\nSALES\tDest\tFile\n' \
    >"$site/Private/Rights.txt"
  printf '%s\n' "${SITE_SETTINGS:-}" >"$RUN/settings.txt"
  if ((NODES > 1)); then
    # The site's state in the database; the users tables are filled from
    # the files at the first password set below.
    cat >>"$RUN/settings.txt" <<SETTINGS
Storage=PostgreSQL
StorageDatabase=$(cat "$RUN/pg.txt")
SETTINGS
  fi
  : >"$RUN/logins.txt"
  chmod 600 "$RUN/logins.txt"
  local user password
  for user in ADMIN SALES; do
    password="$(openssl rand -hex 12)"
    printf '%s\t%s\n' "$user" "$password" >>"$RUN/logins.txt"
    printf '%s\n' "$password" | "$PRESSVANE" --root "$site" --settings "$RUN/settings.txt" --set-password "$user" \
      2>>"$RUN/set-password.log" || { cat "$RUN/set-password.log" >&2; exit 1; }
  done
  printf 'one@example.test\ntwo@example.test\n' >"$site/Private/Addresses.txt"
  make_view_report "$site"
  cat >>"$RUN/settings.txt" <<SETTINGS
UserManagement=1
CookieDuration=0
OperatingLog=1
MailSmtpHost=127.0.0.1
MailSmtpPort=$(cat "$RUN/mail/smtp.port")
MailCaFile=$RUN/mail/cert.pem
MailSenderName=Pressvane
MailSenderAddress=reports@example.test
MailMessage=Le rapport demandé est joint.
SiteApiKey=$(openssl rand -hex 12)
SETTINGS
}

# QueryOrders.qnd: SalesByRegion with a query of its own over a copy of the
# demo data registered as SiteViews, whose dictionary holds the view
# "FirstCustomer" (written whole, then renamed: several sites may start at once).
make_view_report() {
  mkdir -p "$RUN/viewdata"
  cp "$ROOT"/demo/data/*.csv "$RUN/viewdata/"
  cp "$ROOT/demo/data/Demo.cvn" "$RUN/viewdata/SiteViews.cvn"
  local select="SELECT customers.Region, customers.Nom, orders.Id AS Commande, orders.Montant, \
orders.Jour FROM customers, orders WHERE customers.Id = orders.Client"
  "$PY" - "$ROOT/demo/SalesByRegion.qnd" "$1/Reports/QueryOrders.qnd" "$select" <<'PY'
import sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
data, report = lines.index("DATA"), lines.index("REPORT")
fields = [("Region", "String"), ("Nom", "String"), ("Commande", "Integer"),
          ("Montant", "Float"), ("Jour", "DateTime")]
section = ["DATA", "\tSourceType=Sql", "\tConnector=TextFile", "\tDatabase=SiteViews",
           '\tSql="%s ORDER BY customers.Region, customers.Nom, orders.Id"' % sys.argv[3]]
for name, kind in fields:
    section += ["\tField=%s, %s, Data, %s" % (name, kind, name), "\t\tStatus=Selected, Visible"]
open(sys.argv[2], "w", encoding="utf-8").write("\n".join(lines[:data] + section + lines[report:]))
PY
  local dic
  dic="$(dirname "$(dirname "$PRESSVANE")")/Dic"
  mkdir -p "$dic"
  # The view "Orders" (every order; a quoted constant in its query) is the
  # ad-hoc query pages' test view.
  printf 'Corvalen Dictionary\r\nVersion=4.1\r\nDatabase\r\n\tView=FirstCustomer\r\n\t\tSql="%s AND customers.Id = 1 ORDER BY orders.Id"\r\n\tView=Orders\r\n\t\tSql="%s AND customers.Nom <> \"nobody\""\r\n' \
    "$select" "$select" >"$dic/SiteViews.dic.$$"
  mv -f "$dic/SiteViews.dic.$$" "$dic/SiteViews.dic"
}

start_pg() {
  "$ROOT/connectors/native/tests/test_servers.sh" start "$RUN/pg"
  local host
  host="$(cat "$RUN/pg/pg.host")"
  "$(ls -d /usr/lib/postgresql/15/bin 2>/dev/null || pg_config --bindir)/psql" -h "$host" -p 5432 \
    -U lumi -d postgres -q -v ON_ERROR_STOP=1 -c "CREATE DATABASE pressvane" >/dev/null
  echo "host=$host port=5432 dbname=pressvane user=lumi" >"$RUN/pg.txt"
}

# Node i: its own settings first (name, scheduler program), then the site's.
start_node() {
  local i="$1" node="$RUN/node$1"
  mkdir -p "$node/scheduler" "$node/runtime"
  chmod 700 "$node/runtime"
  cp "$(dirname "$PRESSVANE")/taskclock" "$node/scheduler/"
  printf '[Pressvane]\nTaskclock=1\n' >"$node/scheduler/Lumidesk.ini"
  {
    echo "NodeName=node$i"
    echo "Taskclock=1"
    echo "TaskclockProgram=$node/scheduler/taskclock"
    cat "$RUN/settings.txt"
  } >"$node/settings.txt"
  XDG_RUNTIME_DIR="$node/runtime" "$PRESSVANE" --root "$RUN/site" --settings "$node/settings.txt" \
    --register TextFile Demo "$ROOT/demo/data" --register TextFile SiteViews "$RUN/viewdata" >"$node/pressvane.log" 2>&1 &
  echo $! >"$node/pressvane.pid"
  wait_for "$node/pressvane.log" "Listening on"
  local backend
  backend="$(sed -n 's/^Listening on //p' "$node/pressvane.log")"
  # The first request starts the node: its job workers and its scheduler.
  curl -s -o /dev/null "http://$backend/" || true
  printf 'node%s\t%s\t%s\n' "$i" "$backend" "$(cat "$node/pressvane.pid")" >>"$RUN/nodes.txt"
}

start() {
  stop
  rm -rf "$RUN"
  mkdir -p "$RUN"/nginx/{logs,tmp}
  "$ROOT/lib/net/tests/test_servers.sh" start "$RUN/mail"
  ((NODES > 1)) && start_pg
  make_site
  local backend port upstream=""
  if ((NODES > 1)); then
    : >"$RUN/nodes.txt"
    for i in $(seq "$NODES"); do start_node "$i"; done
    upstream="$(cut -f2 "$RUN/nodes.txt" | sed 's/^/    server /; s/$/;/')"
    backend="pressvane_nodes"
  else
    "$PRESSVANE" --root "$RUN/site" --settings "$RUN/settings.txt" \
      --register TextFile Demo "$ROOT/demo/data" --register TextFile SiteViews "$RUN/viewdata" >"$RUN/pressvane.log" 2>&1 &
    echo $! >"$RUN/pressvane.pid"
    wait_for "$RUN/pressvane.log" "Listening on"
    backend="$(sed -n 's/^Listening on //p' "$RUN/pressvane.log")"
  fi
  port="$(free_port)"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" \
    -addext "subjectAltName=IP:127.0.0.1" -keyout "$RUN/key.pem" -out "$RUN/cert.pem" 2>/dev/null
  cat >"$RUN/nginx/nginx.conf" <<CONF
daemon on;
worker_processes 2;
pid $RUN/nginx.pid;
error_log $RUN/nginx/logs/error.log;
$([[ $(id -u) -eq 0 ]] && echo "user root;")
events { worker_connections 512; }
http {
$( ((NODES > 1)) && echo "  log_format nodes '\$remote_addr \"\$request\" \$status \$upstream_addr';")
  access_log $RUN/nginx/logs/access.log$( ((NODES > 1)) && echo " nodes");
  client_body_temp_path $RUN/nginx/tmp/body;
  proxy_temp_path $RUN/nginx/tmp/proxy;
  fastcgi_temp_path $RUN/nginx/tmp/fastcgi;
  uwsgi_temp_path $RUN/nginx/tmp/uwsgi;
  scgi_temp_path $RUN/nginx/tmp/scgi;
  client_max_body_size 1m;
$( ((NODES > 1)) && printf '  upstream pressvane_nodes {\n    least_conn;\n%s\n  }\n' "$upstream")
  large_client_header_buffers 4 16k;
  server_tokens off;
  server {
    listen 127.0.0.1:$port ssl;
    ssl_certificate $RUN/cert.pem;
    ssl_certificate_key $RUN/key.pem;
    location / {
      proxy_pass http://$backend;
      proxy_set_header Host \$http_host;
      proxy_set_header X-Forwarded-For \$remote_addr;
      proxy_set_header X-Forwarded-Proto https;
      proxy_read_timeout 600s;
    }
  }
}
CONF
  nginx -c "$RUN/nginx/nginx.conf" -p "$RUN/nginx" -e "$RUN/nginx/logs/error.log"
  wait_for "$RUN/nginx.pid" "[0-9]"
  echo "https://127.0.0.1:$port/" >"$RUN/url.txt"
  echo "backend=$backend" >"$RUN/backend.txt"
}

case "$ACTION" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop <run folder>" >&2; exit 2 ;;
esac
