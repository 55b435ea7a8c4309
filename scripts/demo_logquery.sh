#!/usr/bin/env bash
# The log query part of the main job, against an application server that is already running on
# SQLite with demo data: the business client logged in as the demo administrator drives the log
# screens of sysLog.so by script and every step is checked in its transcript.
#
#   scripts/demo_logquery.sh --bin DIR --port N --db FILE --dir DIR
#
# --bin is the folder of the built programs, --db the server's SQLite file and --dir a work folder
# of this run. The client runs from a copy in DIR/client, so that KvNetErr.Log, which the module
# keeps beside the program, is the run's own. The administrator's password is read from
# DIR/client/password (made here, mode 600) or taken from SL_CLIENT_PASSWORD when that is set;
# it never appears on a command line.
#
# Steps: today's system log searched and shown, one entry viewed in detail, a clearing that the
# 30-day rule refuses and one accepted for an old range, the operation log searched for the entry
# of that clearing; then the server is made to refuse operation-log entries (a trigger on its log
# table), a clearing of old operation log falls back to KvNetErr.Log, and the network error log
# screen shows that entry. Exits 1 at the first step that does not show what it should.
set -euo pipefail

usage() { echo "usage: $0 --bin DIR --port N --db FILE --dir DIR" >&2; exit 2; }
bin="" port="" db="" dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin=${2:-}; shift 2 || usage ;;
    --port) port=${2:-}; shift 2 || usage ;;
    --db) db=${2:-}; shift 2 || usage ;;
    --dir) dir=${2:-}; shift 2 || usage ;;
    *) usage ;;
  esac
done
[ -n "$bin" ] && [ -n "$port" ] && [ -n "$db" ] && [ -n "$dir" ] || usage
fail() { echo "demo_logquery.sh: $*" >&2; exit 1; }
step() { printf '\n== %s ==\n' "$*"; }
command -v sqlite3 > /dev/null || fail "sqlite3 is missing (scripts/deps.sh installs it)"

# The client beside the libraries the module looks for in the program's folder (grid, reports).
client_dir="$dir/client"
rm -rf "$client_dir"
mkdir -p "$client_dir"
cp "$bin/sl_client" "$client_dir/sl_client"
for library in Gridkit.so Rptkit.so; do
  [ -e "$bin/$library" ] && ln -s "$bin/$library" "$client_dir/$library"
done
password_args=()
if [ -z "${SL_CLIENT_PASSWORD:-}" ]; then
  (umask 077 && echo admin123 > "$client_dir/password")
  password_args=(--password-file "$client_dir/password")
fi
client() {
  "$client_dir/sl_client" --port "$port" --user admin "${password_args[@]}" \
    --module "$bin/sysLog.so" --echo "$@"
}

# Runs the script $1 (named $2 in messages) and keeps its transcript in $dir/$2.out.
run_script() {
  local status=0
  client --script "$1" > "$dir/$2.out" 2> "$dir/$2.err" || status=$?
  sed 's/^/  /' "$dir/$2.out"
  [ "$status" -eq 0 ] || fail "the client ended with status $status in $2: $(cat "$dir/$2.err")"
}
# Fails unless a line of the transcript $1 ends in $2 (a fixed text; message boxes start with
# the system's caption).
expect() {
  awk -v t="$2" 'length($0) >= length(t) && substr($0, length($0) - length(t) + 1) == t {f = 1}
                 END {exit !f}' "$dir/$1.out" ||
    fail "$1: no line ending in \"$2\" in the transcript ($dir/$1.out)"
}

# The log screen opens on today's range; in the first hours of a day the demo log (spread evenly
# over 90 days) may have no system log entry yet, so the search then starts a day earlier.
day() { date -d "$1" +%Y-%m-%d; }
from=$(day today)
if [ "$(date +%-H)" -lt 3 ]; then from=$(day yesterday); fi
old_begin=$(date -d '89 days ago' +%Y/%m/%d)
refused_end=$(date -d '29 days ago' +%Y/%m/%d)
accepted_end=$(date -d '31 days ago' +%Y/%m/%d)

step "The log query: today's system log, one entry in detail, two clearings, the operation log"
cat > "$dir/logquery.txt" <<EOF
open log
# The administrator sees every user; the search starts on $from.
choose dcmbUserCode 全部
set dtpBgnDate "$from 00:00:00"
click actRefresh
show dgrdsearch
# The first entry in the detail dialog, which then takes the commands until it is closed.
dblclick dgrdsearch 1
show
close
# Clearing up to 29 days ago: the 30-day rule refuses it.
click actClear
set dtpBgnDate $old_begin
set dtpEndDate $refused_end
click bbtnOk
# Clearing up to 31 days ago: confirmed and done.
click actClear
set dtpBgnDate $old_begin
set dtpEndDate $accepted_end
answer yes
click bbtnOk
# The clearing is today's operation log entry of this screen.
click rdoOperate
set dtpBgnDate "$(day today) 00:00:00"
click actRefresh
show dgrdsearch
quit
EOF
run_script "$dir/logquery.txt" logquery
expect logquery "[main window] opened log: tag 1, function code 9801"
expect logquery " ended: cancel"
expect logquery ": 出于安全考虑，最近30天内的日志不允许删除。"
expect logquery ": 清除系统日志成功！"
# The grid of today's system log has rows of kind E only, then the operation log's has the
# clearing (the demo rows' contents end in " #ID"; the screen's own entry does not).
grid_rows() { awk -v n="$2" '/^> show dgrdsearch$/ {k++} k == n && /^(> |  )[0-9]+: / {print}' \
  "$dir/$1.out"; }
system_rows=$(grid_rows logquery 1)
[ -n "$system_rows" ] || fail "logquery: today's system log is empty"
if grep -qv ' | E | ' <<< "$system_rows"; then fail "logquery: rows of another kind in the system log"; fi
grep -q ' | P | .* | 系统日志查询 | 清除系统日志成功。$' <<< "$(grid_rows logquery 2)" ||
  fail "logquery: the clearing is not in today's operation log"
[ "$(sqlite3 "$db" "SELECT COUNT(*) FROM SysLogs WHERE LogType = 'E' AND
     date(LogTime) BETWEEN '$(date -d '89 days ago' +%Y-%m-%d)' AND '$(day '31 days ago')'")" = 0 ] ||
  fail "logquery: system log entries are left in the cleared range"

step "The network error log: an operation-log entry the server refuses lands in KvNetErr.Log"
# The server's log table refuses operation-log rows while the trigger exists, as a full disk or a
# broken table would; the clearing itself still succeeds, its log entry goes to the local file.
sqlite3 "$db" "CREATE TRIGGER demo_refuse_operation_log BEFORE INSERT ON SysLogs
               WHEN NEW.LogType = 'P' BEGIN SELECT RAISE(ABORT, 'operation log refused'); END;"
drop_trigger() { sqlite3 "$db" "DROP TRIGGER IF EXISTS demo_refuse_operation_log;"; }
trap drop_trigger EXIT
cat > "$dir/netlog.txt" <<EOF
open log
click actClear
click rdoOperate
set dtpBgnDate $old_begin
set dtpEndDate $accepted_end
answer yes
click bbtnOk
close
open netlog
show memError
quit
EOF
run_script "$dir/netlog.txt" netlog
drop_trigger
trap - EXIT
expect netlog ": 清除操作日志成功！"
expect netlog "[main window] opened netlog: tag 2, function code 9802"
expect netlog "  | 位置：记录操作日志"
expect netlog "  | 清除操作日志成功。"
[ -s "$client_dir/KvNetErr.Log" ] || fail "netlog: $client_dir/KvNetErr.Log is empty"
echo "KvNetErr.Log beside the client: $client_dir/KvNetErr.Log"
