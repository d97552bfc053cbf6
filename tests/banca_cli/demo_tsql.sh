#!/usr/bin/env bash
# zentavo-banca --demo creates the demo databases and a self-signed TLS pair, serves them, and on
# a second start reuses them; tsql logs in as the admin and reads them (in clear and with
# encryption required), the terminals' login may not run ad-hoc SQL. Then the [tls] settings.
set -euo pipefail
server=$1
command -v tsql >/dev/null || { echo "tsql is not installed"; exit 1; }
data=$(mktemp -d)
log=$data/server.log
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$data"' EXIT

start() { # extra options, or --demo when none
    "$server" "${@:---demo}" --port 0 --data "$data" >"$log" 2>&1 &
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

[ "$(stat -c %a "$data/tls-key.pem")" = 600 ] || { echo "the demo's TLS key is readable by others"; exit 1; }
certificate=$(cat "$data/tls-certificate.pem")

start # the second start reuses the demo databases and the TLS pair
grep -q "created" "$log" && { echo "the second start created the databases again"; exit 1; }
[ "$(cat "$data/tls-certificate.pem")" = "$certificate" ] || { echo "the second start made a new certificate"; exit 1; }

printf '[global]\n\ttds version = 7.4\n\tencryption = require\n' >"$data/freetds.conf"
out=$(FREETDSCONF=$data/freetds.conf query banca Banca.2508 "SELECT COUNT(*) AS n FROM usuarios_taquilla") || true
grep -Eq '^[0-9]+' <<<"$out" || { echo "admin query with encryption required failed: $out"; exit 1; }

out=$(query banca Banca.2508 "SELECT COUNT(*) AS n FROM usuarios_taquilla") || true
grep -Eq '^[0-9]+' <<<"$out" || { echo "admin query failed: $out"; exit 1; }

out=$(query taquilla Taquilla.2508 "SELECT COUNT(*) FROM JUGADAS") || true
grep -q "no statement may run yet" <<<"$out" || { echo "the terminals' login ran ad-hoc SQL: $out"; exit 1; }

out=$(query taquilla wrong-password "SELECT 1") || true
grep -qi "login failed" <<<"$out" || { echo "a wrong password was not refused: $out"; exit 1; }
kill "$pid"; wait "$pid" 2>/dev/null || true

# The [tls] settings: paths beside the settings file, every client made to encrypt.
mkdir -p "$data/etc"
cp "$data/tls-certificate.pem" "$data/etc/server.crt"
cp "$data/tls-key.pem" "$data/etc/server.key"
settings=$data/etc/banca.ini
printf '[logins]\nterminal_user = taquilla\nterminal_password = Taquilla.2508\nadmin_user = banca\nadmin_password = Banca.2508\n' >"$settings"
chmod 600 "$settings"
printf '[tls]\ncertificate = server.crt\nkey = server.key\nrequired = yes\n' >>"$settings"
start --config "$settings" -v
out=$(query banca Banca.2508 "SELECT COUNT(*) AS n FROM usuarios_taquilla") || true # FreeTDS's default
grep -Eq '^[0-9]+' <<<"$out" || { echo "admin query to a server requiring TLS failed: $out"; exit 1; }
grep -q "PRELOGIN: encrypted (TLSv1.2" "$log" || { echo "the session was not encrypted:"; cat "$log"; exit 1; }
kill "$pid"; wait "$pid" 2>/dev/null || true

# Beyond loopback without a certificate the server does not start (and never listens).
head -n 5 "$settings" >"$data/etc/clear.ini"
chmod 600 "$data/etc/clear.ini"
if out=$(timeout 10 "$server" --config "$data/etc/clear.ini" --listen 0.0.0.0 --port 0 --data "$data" 2>&1); then
    echo "started beyond loopback without TLS: $out"; exit 1
fi
grep -q "allow_clear_text" <<<"$out" || { echo "no reason given: $out"; exit 1; }
echo "1 passed, 0 failed"
