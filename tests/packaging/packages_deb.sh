#!/usr/bin/env bash
# packages_deb.sh BUILD_DIR VERSION
# Makes the Debian packages of BUILD_DIR with cpack into a temporary folder, unpacks them with
# dpkg-deb, runs both programs from the unpacked tree, starts the server the way its systemd
# unit does with the settings file its postinst writes, and has lintian check both packages.
set -euo pipefail
build=$1
version=$2
deb_version=$version-1

work=$(mktemp -d)
server_pid=
cleanup() {
    [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# listening LOG: waits up to 10 s for the server started last to say it listens.
listening() {
    for _ in $(seq 100); do
        grep -qs 'listening on 127.0.0.1 port' "$1" && return 0
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
    done
    grep -qs 'listening on 127.0.0.1 port' "$1"
}

# --- Build ----------------------------------------------------------------------------------
started=$SECONDS
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack" >&2
    exit 1
fi
echo "cpack: $((SECONDS - started)) s"

arch=$(dpkg --print-architecture)
desk_deb=$work/out/zentavo_${deb_version}_$arch.deb
server_deb=$work/out/zentavo-banca_${deb_version}_$arch.deb
for deb in "$desk_deb" "$server_deb"; do
    [ -f "$deb" ] || { ls -l "$work/out" >&2; echo "FAIL: no $(basename "$deb")" >&2; exit 1; }
done

# --- Control fields -------------------------------------------------------------------------
# package  field  text the field must hold
fields=(
    "$desk_deb    Package zentavo"
    "$desk_deb    Version $deb_version"
    "$desk_deb    Depends libqt6widgets6"
    "$desk_deb    Depends libodbc2"
    "$desk_deb    Depends tdsodbc"
    "$server_deb  Package zentavo-banca"
    "$server_deb  Depends libsqlite3-0"
    "$server_deb  Depends libssl3"
    "$server_deb  Depends adduser"
)
for row in "${fields[@]}"; do
    read -r deb field text <<<"$row"
    value=$(dpkg-deb -f "$deb" "$field")
    [[ "$value" == *"$text"* ]] || fail "$(basename "$deb"): $field is '$value', without '$text'"
done
# The terminal's package carries nothing of the server's and the other way round.
if dpkg-deb -f "$server_deb" Depends | grep -q libqt6; then fail "zentavo-banca depends on Qt"; fi

# --- Files ----------------------------------------------------------------------------------
# package  path  mode  (every file root:root)
files=(
    "zentavo        ./usr/bin/zentavo                                            -rwxr-xr-x"
    "zentavo        ./usr/share/applications/zentavo.desktop                      -rw-r--r--"
    "zentavo        ./usr/share/icons/hicolor/scalable/apps/zentavo.svg           -rw-r--r--"
    "zentavo        ./usr/share/man/man1/zentavo.1.gz                             -rw-r--r--"
    "zentavo        ./usr/share/doc/zentavo/examples/zentavo.example.ini          -rw-r--r--"
    "zentavo        ./usr/share/doc/zentavo/copyright                             -rw-r--r--"
    "zentavo        ./usr/share/doc/zentavo/changelog.Debian.gz                   -rw-r--r--"
    "zentavo-banca  ./usr/sbin/zentavo-banca                                      -rwxr-xr-x"
    "zentavo-banca  ./usr/lib/systemd/system/zentavo-banca.service                -rw-r--r--"
    "zentavo-banca  ./etc/default/zentavo-banca                                   -rw-r--r--"
    "zentavo-banca  ./usr/share/man/man8/zentavo-banca.8.gz                       -rw-r--r--"
    "zentavo-banca  ./usr/share/doc/zentavo-banca/examples/zentavo-banca.example.ini -rw-r--r--"
    "zentavo-banca  ./usr/share/doc/zentavo-banca/copyright                       -rw-r--r--"
    "zentavo-banca  ./usr/share/doc/zentavo-banca/changelog.Debian.gz             -rw-r--r--"
)
dpkg-deb -c "$desk_deb" >"$work/zentavo.list"
dpkg-deb -c "$server_deb" >"$work/zentavo-banca.list"
for row in "${files[@]}"; do
    read -r package path mode <<<"$row"
    line=$(awk -v p="$path" '$6 == p' "$work/$package.list")
    if [ -z "$line" ]; then
        fail "$package has no $path"
        continue
    fi
    read -r got_mode owner _ <<<"$line"
    [ "$got_mode" = "$mode" ] || fail "$package: $path has mode $got_mode, not $mode"
    [ "$owner" = "root/root" ] || fail "$package: $path belongs to $owner"
done
# The settings file is the postinst's, made with fresh passwords: never a file of the package.
if grep -q 'zentavo-banca.ini$' "$work/zentavo-banca.list"; then fail "zentavo-banca ships /etc/zentavo-banca.ini"; fi

root=$work/root
dpkg-deb -x "$desk_deb" "$root"
dpkg-deb -x "$server_deb" "$root"
dpkg-deb -e "$server_deb" "$work/control"
for binary in usr/bin/zentavo usr/sbin/zentavo-banca; do
    file "$root/$binary" | grep -q ', stripped' || fail "$binary is not stripped"
done
[ "$(cat "$work/control/conffiles")" = /etc/default/zentavo-banca ] || fail "conffiles: $(cat "$work/control/conffiles")"
for script in postinst prerm postrm; do
    [ -x "$work/control/$script" ] || fail "no executable $script"
    sh -n "$work/control/$script" || fail "$script is not a valid shell script"
done

# --- The programs, from the unpacked tree -----------------------------------------------------
for row in "usr/bin/zentavo zentavo" "usr/sbin/zentavo-banca zentavo-banca"; do
    read -r binary name <<<"$row"
    if ! output=$("$root/$binary" --version 2>&1); then
        fail "$binary --version failed: $output"
    elif [ "$output" != "$name $version" ]; then
        fail "$binary --version printed '$output', not '$name $version'"
    fi
done

# The unit's keys as systemd reads them: a misspelt hardening key would be ignored in silence.
mkdir "$work/unit"
sed "s|^ExecStart=/usr/sbin/|ExecStart=$root/usr/sbin/|" "$root/usr/lib/systemd/system/zentavo-banca.service" \
    >"$work/unit/zentavo-banca.service"
verify=$(systemd-analyze verify --man=no "$work/unit/zentavo-banca.service" 2>&1) || fail "systemd-analyze: $verify"
[ -z "$verify" ] || fail "systemd-analyze: $verify"

# --- The maintainer scripts, in a temporary root ------------------------------------------------
# dpkg hands them DPKG_ROOT when it installs into another root. The user database, chown and
# systemd are stand-ins here that write down how they were called.
target=$work/target
settings=$target/etc/zentavo-banca.ini
data=$target/var/lib/zentavo-banca
mkdir -p "$target/etc" "$target/var/lib" "$work/bin"
for tool in getent adduser chown systemctl deb-systemd-helper deb-systemd-invoke; do
    status=0
    [ "$tool" != getent ] || status=2 # no such user yet
    printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit %s\n' "$tool" "$work/calls" "$status" >"$work/bin/$tool"
    chmod +x "$work/bin/$tool"
done
: >"$work/calls"
maintainer_script() {
    DPKG_ROOT=$target PATH=$work/bin:$PATH "$work/control/$1" "${@:2}" >/dev/null ||
        fail "$* ended with an error"
}
maintainer_script postinst configure
grep -q '^adduser --system --group .* zentavo-banca$' "$work/calls" || fail "postinst made no system user"
grep -qx "chown zentavo-banca:zentavo-banca $settings.dpkg-new" "$work/calls" ||
    fail "postinst did not give the settings file to zentavo-banca: $(cat "$work/calls")"
grep -qx "chown zentavo-banca:zentavo-banca $data" "$work/calls" || fail "postinst did not give $data to zentavo-banca"
grep -q systemd "$work/calls" && fail "postinst touched the running system's systemd under DPKG_ROOT"
[ "$(stat -c %a "$settings" 2>/dev/null)" = 600 ] || fail "settings file missing or not mode 600"
[ "$(stat -c %a "$data" 2>/dev/null)" = 750 ] || fail "data folder missing or not mode 750"
grep -q '^terminal_password = [0-9a-f]\{48\}$' "$settings" || fail "settings: no random terminal password"
passwords=$(sed -n 's/^[a-z]*_password = //p' "$settings" | sort -u | wc -l)
[ "$passwords" = 2 ] || fail "settings: the two passwords are not two different ones"
# An upgrade keeps the house's settings as they are.
echo "; the house's own line" >>"$settings"
before=$(md5sum <"$settings")
maintainer_script postinst configure "$version-0"
[ "$(md5sum <"$settings")" = "$before" ] || fail "an upgrade changed /etc/zentavo-banca.ini"

# The server as its unit starts it, with those settings and data folder: the unit's command
# line and the options of /etc/default, moved into the temporary root; any free port.
options=$(ZENTAVO_BANCA_OPTIONS= && . "$root/etc/default/zentavo-banca" && echo "$ZENTAVO_BANCA_OPTIONS")
command_line=$(sed -n 's/^ExecStart=//p' "$root/usr/lib/systemd/system/zentavo-banca.service")
command_line=${command_line//\/usr\/sbin\//$root/usr/sbin/}
command_line=${command_line//\/etc\/zentavo-banca.ini/$settings}
command_line=${command_line//\/var\/lib\/zentavo-banca/$data}
command_line=${command_line//\$ZENTAVO_BANCA_OPTIONS/$options}
command_line=$(sed 's/--port [0-9]*/--port 0/' <<<"$command_line")
read -ra server <<<"$command_line"
"${server[@]}" >"$work/server.log" 2>&1 &
server_pid=$!
if listening "$work/server.log"; then
    # A house command beside the running server, on the databases it made.
    check=$("$root/usr/sbin/zentavo-banca" --config "$settings" --data "$data" check 2>&1) ||
        fail "check beside the running server: $check"
    [ "$(grep -c ': ok$' <<<"$check")" = 2 ] || fail "check: $check"
    kill -TERM "$server_pid"
    wait "$server_pid" || fail "the server did not end cleanly on SIGTERM"
else
    fail "the server as its unit starts it did not listen: $(cat "$work/server.log")"
fi
server_pid=

# Removing keeps the settings and the databases; purging deletes the settings only.
maintainer_script prerm remove
maintainer_script postrm remove
[ -f "$settings" ] || fail "removing the package deleted the settings"
maintainer_script postrm purge
[ ! -e "$settings" ] || fail "purging the package kept the settings"
[ -f "$data/RULET.sqlite" ] || fail "purging the package deleted the databases"

# The example settings shipped with the server are a file it accepts.
cp "$root/usr/share/doc/zentavo-banca/examples/zentavo-banca.example.ini" "$work/example.ini"
chmod 600 "$work/example.ini"
"$root/usr/sbin/zentavo-banca" --config "$work/example.ini" --data "$work/example-data" --port 0 \
    >"$work/example.log" 2>&1 &
server_pid=$!
listening "$work/example.log" || fail "the example settings: $(cat "$work/example.log")"
kill -TERM "$server_pid" 2>/dev/null || true
wait "$server_pid" || true
server_pid=

# --- lintian --------------------------------------------------------------------------------
# Left out, with the reason:
#   initial-upload-closes-no-bugs  the packages are the house's own, never uploaded to Debian:
#                                  their changelog has no Debian bug to close.
started=$SECONDS
if ! lintian --fail-on error --tag-display-limit 0 --suppress-tags initial-upload-closes-no-bugs \
        "$desk_deb" "$server_deb" >"$work/lintian.log" 2>&1; then
    fail "lintian reports errors"
fi
cat "$work/lintian.log"
echo "lintian: $((SECONDS - started)) s"

if ((failures > 0)); then
    echo "$failures failures" >&2
    exit 1
fi
echo "packages ok: $(basename "$desk_deb") $(basename "$server_deb")"
