#!/usr/bin/env bash
# zentavo-banca result: a draw that has not closed at the server clock is refused unless --force
# is given, and what was posted is printed.
set -euo pipefail
server=$1
data=$(mktemp -d)
log=$data/server.log
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$data"' EXIT

# The demo databases, created by a first start of the server.
"$server" --demo --port 0 --data "$data" >"$log" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q "listening on" "$log" && break; sleep 0.1; done
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=
[ -f "$data/RULET.sqlite" ] || { echo "no demo database:"; cat "$log"; exit 1; }

failed=0
# check EXIT_STATUS TEXT_EXPECTED ARGS...: the command's status and a line of its output.
check() {
    local want=$1 text=$2 out rc
    shift 2
    set +e
    out=$("$server" --data "$data" "$@" 2>&1)
    rc=$?
    set -e
    if [ "$rc" != "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
        echo "FAILED: $* -> status $rc (wanted $want), output: $out"
        failed=1
    fi
}

"$server" --data "$data" clock fixed "2030-01-15 05:40:00"
check 1 "zentavo-banca: Draw LA10 of 20300115 closes at 09:55 and the server clock reads 2030-01-15 05:40:00: its result cannot be posted before it closes. Give --force to post it anyway." \
    result 20300115 LA10 05
check 1 "Draw LA10 of 20300116 closes at 09:55" result 20300116 LA10 05 # a day still to come
check 0 "result posted: 20300115 LA12 LOTTO ACTIVO 12 PM: 05 LEON" result 20300115 LA12 05 --force
check 0 "result posted: 20300114 LA10 LOTTO ACTIVO 10 AM: 05 LEON" result 20300114 LA10 05 # a day gone
check 0 "result posted: 20300115 TZ20 TRIPLE ZULIA 8 PM: 123" result --force 20300115 TZ20 123

"$server" --data "$data" clock fixed "2030-01-15 09:55:00"
# Closed at its closing minute; the refused result above was not posted.
check 0 "result posted: 20300115 LA10 LOTTO ACTIVO 10 AM: 05 LEON" result 20300115 LA10 05
check 1 "Draw RA12 of 20300115 closes at 11:55 and the server clock reads 2030-01-15 09:55:00" \
    result 20300115 RA12 05
check 1 "missing arguments" result 20300115 LA16 --force

[ "$failed" = 0 ] || exit 1
echo "8 passed, 0 failed"
