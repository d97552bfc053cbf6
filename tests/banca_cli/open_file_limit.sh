#!/usr/bin/env bash
# zentavo-banca at its open-file limit: accept() fails (EMFILE) while clients keep connecting.
# The listener must neither spin nor flood its log, and must serve again once descriptors are
# free.
set -euo pipefail
server=$1
command -v tsql >/dev/null || { echo "tsql is not installed"; exit 1; }
data=$(mktemp -d)
log=$data/server.log
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$data"' EXIT

# The demo databases first, with the usual limit (creating them opens files of its own).
"$server" --demo --port 0 --data "$data" >"$log" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q "listening" "$log" && break; sleep 0.1; done
kill "$pid"; wait "$pid" 2>/dev/null || true

(ulimit -n 48; exec "$server" --demo --port 0 --data "$data") >"$log" 2>&1 &
pid=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1 port \([0-9]*\).*/\1/p' "$log" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "the server did not start:"; cat "$log"; exit 1; }

# More connections than descriptors: the last ones wait in the listen queue.
fds=()
for _ in $(seq 80); do
    exec {fd}<>"/dev/tcp/127.0.0.1/$port"
    fds+=("$fd")
done
sleep 1
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(ticks)
sleep 3
used=$(( $(ticks) - before )) # clock ticks (1/100 s) of CPU in 3 s
lines=$(grep -c "accept failed" "$log" || true)
for fd in "${fds[@]}"; do exec {fd}>&-; done

[ "$lines" -ge 1 ] || { echo "accept never failed: the limit was not reached"; cat "$log"; exit 1; }
[ "$lines" -le 2 ] || { echo "$lines lines of accept failures in 4 s"; head -5 "$log"; exit 1; }
[ "$used" -lt 150 ] || { echo "the listener used $used ticks of CPU in 3 s while accept failed"; exit 1; }

sleep 1.5 # the listener tries again within a second
out=$(printf 'SELECT 40 + 2 AS n\ngo\nexit\n' | tsql -H 127.0.0.1 -p "$port" -U banca -P Banca.2508 -D RULET 2>&1) || true
grep -q "42" <<<"$out" || { echo "no service after the descriptors were freed: $out"; cat "$log"; exit 1; }
echo "accept failures logged $lines times, $used CPU ticks in 3 s"
