#!/usr/bin/env bash
# zentavo-banca --demo creates the demo databases, serves them, and on a second start reuses
# them; tsql logs in as the admin and reads them, the terminals' login may not run ad-hoc SQL.
set -euo pipefail
server=$1
command -v tsql >/dev/null || { echo "tsql is not installed"; exit 1; }
data=$(mktemp -d)
log=$data/server.log
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$data"' EXIT

start() {
    "$server" --demo --port 0 --data "$data" >"$log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
        port=$(sed -n 's/.*listening on 127\.0\.0\.1 port \([0-9]*\).*/\1/p' "$log" | head -n 1)
        [ -n "$port" ] && return 0
        sleep 0.1
    done
    echo "the server did not start:"; cat "$log"; exit 1
}

query() { # user password sql
    printf '%s\ngo\nexit\n' "$3" | tsql -H 127.0.0.1 -p "$port" -U "$1" -P "$2" -D RULET 2>&1
}

start
kill "$pid"; wait "$pid" 2>/dev/null || true
[ -f "$data/RULET.sqlite" ] || { echo "no demo database"; exit 1; }

start # the second start reuses the demo databases
grep -q "created" "$log" && { echo "the second start created the databases again"; exit 1; }

out=$(query banca Banca.2508 "SELECT COUNT(*) AS n FROM usuarios_taquilla") || true
grep -Eq '^[0-9]+' <<<"$out" || { echo "admin query failed: $out"; exit 1; }

out=$(query taquilla Taquilla.2508 "SELECT COUNT(*) FROM JUGADAS") || true
grep -q "no statement may run yet" <<<"$out" || { echo "the terminals' login ran ad-hoc SQL: $out"; exit 1; }

out=$(query taquilla wrong-password "SELECT 1") || true
grep -qi "login failed" <<<"$out" || { echo "a wrong password was not refused: $out"; exit 1; }
echo "1 passed, 0 failed"
