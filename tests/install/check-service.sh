#!/usr/bin/env bash
# The logger's systemd service as `cmake --install` puts it: the unit passes
# systemd-analyze verify without a word (a misspelt key or a bad value is only
# a warning there, with status 0, so any output fails), and copies with the
# slips an edit makes do not pass; it runs the installed logger on
# /dev/<instance>. The example options change nothing until edited and,
# uncommented, log as the service would; the README and the manual page show
# the same service. (The system user: check-deb.sh installs the package.)
# Usage: check-service.sh BUILD_DIR README
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$1"
readme="$2"

prefix="$scratch/prefix"
install_into "$build" "$prefix"
unit="$prefix/lib/systemd/system/quenvo-log@.service"
example="$prefix/share/quenvo/quenvo-meter.conf.example"
page="$prefix/share/man/man1/quenvo-log.1.gz"
[[ -f "$unit" && -f "$example" ]] || {
  fail "the unit or the example options are not installed"
  finish
}

grep -qxF "ExecStart=$prefix/bin/quenvo-log --port /dev/%i --config /etc/quenvo/%i.conf" "$unit" ||
  fail "the unit does not run the installed logger on /dev/%i: $(grep '^ExecStart' "$unit")"
grep -qF "$prefix/share/quenvo" "$unit" || fail "the unit does not say where the example options are"

# verify UNIT_DIR: the unit's instance quenvo-meter; its output, and a line
# "status N" when it fails.
verify() {
  MANPATH="$prefix/share/man" systemd-analyze verify "$1/quenvo-log@quenvo-meter.service" 2>&1 || echo "status $?"
}
if command -v systemd-analyze >/dev/null; then
  out="$(verify "$(dirname "$unit")")"
  [[ -z "$out" ]] || fail "systemd-analyze verify: $out"
  while IFS= read -r slip; do
    mkdir -p "$scratch/broken"
    sed -e "$slip" "$unit" >"$scratch/broken/quenvo-log@.service"
    cmp -s "$unit" "$scratch/broken/quenvo-log@.service" && fail "the slip $slip changes nothing in the unit"
    [[ -n "$(verify "$scratch/broken")" ]] || fail "systemd-analyze verify lets a unit with $slip through"
  done <<'SLIPS'
s/^Restart=on-failure/Restart=on-fail/
s/^ProtectSystem=/ProtectSytem=/
s/^RestartSec=.*/RestartSec=five/
s|^ExecStart=[^ ]*|ExecStart=/nonexistent/quenvo-log|
s|^ExecStart=[^ ]*|ExecStart=quenvo-log|
s/^Documentation=man:quenvo-log(1)/Documentation=man:quenvo-lg(1)/
s/^\[Service\]/[Servce]/
SLIPS
else
  echo "skipped: systemd-analyze verify (systemd-analyze is not installed)"
fi

# The example as installed: nothing in force until edited, how to copy it,
# never the port, which the unit gives.
grep -vE '^\s*(#|$)' "$example" && fail "the example options set something before they are edited"
grep -qF "install -m 644 $prefix/share/quenvo/quenvo-meter.conf.example /etc/quenvo/quenvo-meter.conf" "$example" ||
  fail "the example does not show how to copy it from where it is installed"
grep -q '^#port\b' "$example" && fail "the example sets the port, which the unit gives"

# The example at work as the service runs it (--demo for the port): the first
# of each option it shows uncommented, its paths and XDG_STATE_HOME (as the
# unit sets it) under a scratch root, its server one that does not answer.
# The readings reach the files and wait in /var/lib/quenvo/spool.
sroot="$scratch/sroot"
mkdir -p "$sroot/etc/quenvo" "$sroot/var/lib/quenvo"
echo token >"$sroot/etc/quenvo/influx-token"
awk '/^#[a-z][a-z-]*( = .*)?$/ { name = substr($1, 2); if (!seen[name]++) print substr($0, 2) }' "$example" |
  sed -e "s|/etc/quenvo/|$sroot/etc/quenvo/|; s|/var/lib/quenvo/|$sroot/var/lib/quenvo/|" \
    -e 's|http://127.0.0.1:[0-9]*/|http://127.0.0.1:9/|' >"$scratch/example.conf"
grep -q '^influx = ' "$scratch/example.conf" || fail "the example shows no server"
state="$(sed -n 's/^Environment=XDG_STATE_HOME=//p' "$unit")"
(cd "$sroot/var/lib/quenvo" && env -u LD_LIBRARY_PATH XDG_STATE_HOME="$sroot$state" timeout 120 \
  "$prefix/bin/quenvo-log" --demo --count 3 --config "$scratch/example.conf" >/dev/null 2>"$scratch/example.err") ||
  fail "the logger with the example's options: $(cat "$scratch/example.err")"
readings() { if [[ -f "$2" ]]; then grep -c "$1" "$2" || true; else echo none; fi; }
csv="$(readings '^[0-9]' "$sroot/var/lib/quenvo/quenvo-meter.csv")"
spooled="$(readings '^quenvo,' "$(ls "$sroot/var/lib/quenvo/spool"/*.lp 2>/dev/null | head -1)")"
[[ "$csv" == 3 && "$spooled" == 3 ]] ||
  fail "the example's run, 3 readings: in its file $csv, in /var/lib/quenvo/spool $spooled"

# README and manual page: the same service, the same example servers.
LC_ALL=C.UTF-8 MANWIDTH=200 man -l -Tutf8 "$page" 2>/dev/null | col -b >"$scratch/quenvo-log.1.txt"
for doc in "$readme" "$scratch/quenvo-log.1.txt"; do
  for want in 'systemctl enable --now quenvo-log@quenvo-meter.service' 'journalctl -u quenvo-log@quenvo-meter.service' \
    'influx = http://127.0.0.1:8428/write?db=lab' 'influx = http://127.0.0.1:8086/write?db=lab' \
    /etc/quenvo/quenvo-meter.conf /var/lib/quenvo/spool; do
    grep -qF -- "$want" "$doc" || fail "$(basename "$doc") does not show: $want"
  done
done

finish
