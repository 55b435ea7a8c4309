#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job on the embedded default: a demo
# installation of the security product with the syslog alert plug-in, a local syslog receiver
# (rsyslogd on a loopback port writing to a file, or the project's own sl_syslog_listen when
# rsyslogd is missing or will not start), an alert created through the plug-in's wizard with
# scripted answers, sample virus and event-log events sent through the security centre program,
# a short load run, and what the receiver got. Then the log query: the application server on
# SQLite with demo data, the business client logged in as the demo administrator driving the log
# screens of sysLog.so by script (scripts/demo_logquery.sh), and the server stopped again.
#
# The installation stays in build/demo afterwards, so that the centre can be used by hand (the
# last lines printed say how). Every process started here is stopped on exit; any failure exits
# non-zero. Runs without a terminal and asks nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build" -DSL_BUILD_BENCH=ON

bin="$root/build/bin"
demo="$root/build/demo"
receiver_pid=""
cleanup() {
  if [ -n "$receiver_pid" ] && kill -0 "$receiver_pid" 2>/dev/null; then
    kill "$receiver_pid" 2>/dev/null || true
    wait "$receiver_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
fail() { echo "demo.sh: $*" >&2; exit 1; }
step() { printf '\n== %s ==\n' "$*"; }

# A fresh installation: plug-in, language libraries, catalogue, registry, language of the system.
rm -rf "$demo"
mkdir -p "$demo"
eval "$("$root/scripts/install_layout.sh" "$demo" --build "$root/build")"
export SL_COMMON_APPDATA="$demo/appdata"
# The plug-in binds a fixed local port for every datagram; a free one above 1024 per run keeps
# this demo clear of privileges and of other senders.
SL_SYSLOG_LOCAL_PORT=$("$bin/sl_syslog_listen" --free-port)
export SL_SYSLOG_LOCAL_PORT
centre="$bin/centre"

step "The plug-in"
"$centre" info

# The receiver.
port=$("$bin/sl_syslog_listen" --free-port)
received="$demo/received.log"
receiver=""
if [ -x /usr/sbin/rsyslogd ]; then
  mkdir -p "$demo/rsyslog"
  cat > "$demo/rsyslog/rsyslog.conf" <<EOF
global(workDirectory="$demo/rsyslog")
module(load="imudp")
input(type="imudp" address="127.0.0.1" port="$port")
template(name="raw" type="string" string="%rawmsg%\n")
action(type="omfile" file="$received" template="raw")
EOF
  /usr/sbin/rsyslogd -n -f "$demo/rsyslog/rsyslog.conf" -i "$demo/rsyslog/rsyslogd.pid" \
    > "$demo/rsyslog/console.txt" 2>&1 &
  receiver_pid=$!
  receiver="rsyslogd"
fi

step "Creating an alert through the wizard (scripted answers)"
cat > "$demo/answers.txt" <<EOF
# Alert type page: a description; the type stays "virus events".
set 1048 Demo: events to the local syslog server
next
# Alert mode and limits pages: the defaults (every event at once).
next
next
# Syslog server page.
set 1073 127.0.0.1
set 1074 $port
next
finish
EOF
"$centre" insert --answers "$demo/answers.txt" --echo
"$centre" list

# rsyslogd opens its port a moment after it starts: probe until a probe comes out, else fall
# back to the project's own receiver.
if [ "$receiver" = "rsyslogd" ]; then
  ready=""
  for _ in $(seq 1 50); do
    "$centre" send-log --computer probe > /dev/null || true
    if grep -q ' probe \[' "$received" 2>/dev/null; then ready=yes; break; fi
    kill -0 "$receiver_pid" 2>/dev/null || break
    sleep 0.2
  done
  if [ -z "$ready" ]; then
    echo "rsyslogd did not come up ($(tail -n 3 "$demo/rsyslog/console.txt" 2>/dev/null)); using sl_syslog_listen"
    cleanup
    receiver=""
  fi
fi
if [ -z "$receiver" ]; then
  rm -f "$received"
  "$bin/sl_syslog_listen" --port "$port" --out "$received" 2> "$demo/listen.txt" &
  receiver_pid=$!
  receiver="sl_syslog_listen"
  for _ in $(seq 1 50); do
    grep -q listening "$demo/listen.txt" 2>/dev/null && break
    sleep 0.1
  done
  grep -q listening "$demo/listen.txt" || fail "the receiver did not start: $(cat "$demo/listen.txt")"
fi
probes=$(grep -c ' probe \[' "$received" 2>/dev/null || true)

step "Sending events through the centre ($receiver on 127.0.0.1:$port)"
"$centre" send-virus --virus-id 1 --detection-code 65 --action-code 2 --virus-type-code 1 \
  --first-text /home/ann/Downloads/eicar.com --second-text "found by a manual scan" \
  --computer WS-ANN --ip 192.168.10.21
"$centre" send-virus --virus-id 101 --detection-code 17 --action-code 3 --virus-type-code 4 \
  --first-text /srv/share/invoice.pdf.exe --computer FILESERVER --ip 192.168.10.5
"$centre" send-log --type 3 --level 2 --event-id 202 \
  --insertions "bob|192.168.10.77|wrong password" --further-text Security \
  --computer DC01 --ip 192.168.10.2
"$centre" send-log --type 1 --level 1 --event-id 102 --insertions "Print Spooler|3" \
  --further-text System --computer WS-ANN --ip 192.168.10.21

step "A short load run: 4 events x 100 on 4 threads"
cat > "$demo/events.txt" <<'EOF'
# One event a line, with the options of send-virus and send-log.
virus --virus-id 1 --computer LOAD-1 --ip 10.0.0.1
virus --virus-id 250 --action-code 4 --computer LOAD-2 --ip 10.0.0.2
log --type 3 --level 3 --event-id 200 --insertions "alice|10.0.0.3" --computer LOAD-3
log --type 2 --level 2 --event-id 601 --insertions "C:\\|2|1500" --computer LOAD-4
EOF
"$centre" replay "$demo/events.txt" --repeat 100 --threads 4

expected=$((probes + 4 + 400))
for _ in $(seq 1 50); do
  [ "$(wc -l < "$received")" -ge "$expected" ] && break
  sleep 0.1
done
cleanup
receiver_pid=""
got=$(wc -l < "$received")

step "What $receiver received (line feeds inside a message show as #012)"
grep -v ' probe \[' "$received" | grep -v ' LOAD-[0-9] \[' || true
echo "... and $(grep -c ' LOAD-[0-9] \[' "$received" || true) datagrams of the load run."
[ "$got" -eq "$expected" ] || fail "the receiver got $got datagrams, expected $expected"

step "The first one, line by line"
grep -v ' probe \[' "$received" | sed -n '1s/#012/\n    /gp'

step "Using the centre by hand"
cat <<EOF
The demo installation stays in $demo. In a shell:
  export SL_REGISTRY=$demo/registry.ini SL_COMMON_APPDATA=$demo/appdata
  export SL_SYSLOG_LOCAL_PORT=$SL_SYSLOG_LOCAL_PORT
  $bin/sl_syslog_listen --port $port &     # a receiver for alert 1
  $centre list
  $centre insert                           # the wizard, in the terminal
  $centre send-virus --alert 1 --virus-id 120
  $centre --help
EOF

# The log query: the application server on SQLite with demo data on a free loopback port, the
# business client logged in as the demo administrator driving the log screens of sysLog.so by
# script (scripts/demo_logquery.sh checks each step), a stop, and how to go on by hand.
step "The application server (SQLite, demo data, a free loopback port)"
appserver_pid=""
stop_appserver() {
  if [ -n "$appserver_pid" ] && kill -0 "$appserver_pid" 2>/dev/null; then
    kill -TERM "$appserver_pid" 2>/dev/null || true
    wait "$appserver_pid" 2>/dev/null || true
  fi
}
trap 'cleanup; stop_appserver' EXIT
rm -f "$demo/appserver.db" "$demo/appserver.db-wal" "$demo/appserver.db-shm"
: > "$demo/appserver.out"
# 10,000 log rows over 90 days: about 37 of the system log a day, and entries older than the 30
# days that a clearing keeps.
SL_APPSERVER_SQLITE_FILE="$demo/appserver.db" SL_APPSERVER_PORT=0 \
  SL_APPSERVER_DEMO_LOG_ROWS=10000 \
  "$bin/sl_appserver" --init-demo > "$demo/appserver.out" 2> "$demo/appserver.log" &
appserver_pid=$!
app_port=""
for _ in $(seq 1 600); do
  app_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$demo/appserver.out")
  [ -n "$app_port" ] && break
  kill -0 "$appserver_pid" 2>/dev/null || fail "sl_appserver did not start: $(cat "$demo/appserver.log")"
  sleep 0.1
done
[ -n "$app_port" ] || fail "sl_appserver did not report its port"
echo "sl_appserver listens on 127.0.0.1:$app_port (database $demo/appserver.db)"

"$root/scripts/demo_logquery.sh" --bin "$bin" --port "$app_port" --db "$demo/appserver.db" \
  --dir "$demo" || fail "the log query part failed"

stop_appserver
appserver_pid=""
echo
echo "sl_appserver stopped; its log:"
sed 's/^/  /' "$demo/appserver.log"

step "Using the log screens by hand"
cat <<EOF2
The server's database stays in $demo/appserver.db. In one shell:
  SL_APPSERVER_SQLITE_FILE=$demo/appserver.db SL_APPSERVER_PORT=20416 $bin/sl_appserver
In another (password admin123; other users and passwords: README):
  $demo/client/sl_client --port 20416 --module $bin/sysLog.so --open log
  log> help                       # the commands; show, set, choose, click, dblclick, answer
  log> click actRefresh           # search; open netlog shows $demo/client/KvNetErr.Log
EOF2
