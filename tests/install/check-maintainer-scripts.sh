#!/usr/bin/env bash
# The package's maintainer scripts: what each calls, with systemd and udev
# running (root only: a private /run, /etc and stub tools in a mount
# namespace) and in a chroot (DPKG_ROOT); none fails the installation or the
# removal when the tools fail or are missing; a purge keeps what the user wrote.
# Usage: check-maintainer-scripts.sh DEBIAN_DIR
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
scripts="$1"

# Stub tools that log their arguments, succeeding or failing; and a folder with
# only the plain tools the scripts use, for a system without systemd or udev.
for mode in ok failing; do
  mkdir -p "$scratch/$mode"
  for tool in systemctl udevadm systemd-sysusers; do
    printf '#!/bin/sh\necho "%s $*" >>"$CALLS"\n[ %s = ok ]\n' "$tool" "$mode" >"$scratch/$mode/$tool"
    chmod +x "$scratch/$mode/$tool"
  done
done
mkdir -p "$scratch/plain"
for tool in mkdir rmdir rm; do ln -s "$(command -v $tool)" "$scratch/plain/$tool"; done

# run STUBS ROOT SCRIPT ARGS...: the script's calls, one a line, then "exit N".
# ROOT "live" runs it with systemd and udev up; else ROOT is DPKG_ROOT.
run() {
  local stubs="$1" root="$2" script="$3"
  shift 3
  local path="$scratch/plain"
  [[ "$stubs" == none ]] || path="$scratch/$stubs:$path"
  export CALLS="$scratch/calls"
  : >"$CALLS"
  if [[ "$root" == live ]]; then
    unshare -m sh -c 'mount -t tmpfs none /run && mkdir -p /run/systemd/system && mount -t tmpfs none /etc &&
      exec env PATH="$0" /bin/sh "$@"' "$path" "$scripts/$script" "$@" 2>"$scratch/stderr"
  else
    env PATH="$path" DPKG_ROOT="$root" /bin/sh "$scripts/$script" "$@" 2>"$scratch/stderr"
  fi
  echo "exit $?"
  cat "$CALLS"
}

root="$scratch/root"
sr="systemd-sysusers --root=$root quenvo.conf"
while IFS='|' read -r stubs where script args expected; do
  [[ -n "$stubs" ]] || continue
  rm -rf "$root" && mkdir -p "$root"
  [[ "$where" == live ]] || where="$root"
  got="$(run $stubs "$where" $script $args | paste -sd ';')"
  [[ "$got" == "${expected//\$sr/$sr}" ]] || fail "$script $args ($stubs stubs, ${where/#$scratch/scratch }): $got"
  if [[ "$where" != live && "$script $args" == "postinst configure"* && ! -d "$root/etc/quenvo" ]]; then
    fail "postinst $args ($stubs stubs) made no $root/etc/quenvo"
  fi
done <<'CASES'
ok|root|postinst|configure|exit 0;$sr
ok|root|postinst|configure 1.0|exit 0;$sr
failing|root|postinst|configure|exit 0;$sr
none|root|postinst|configure|exit 0
ok|root|prerm|remove|exit 0
ok|root|postrm|remove|exit 0
none|root|postrm|purge|exit 0
CASES
grep -q "the system user quenvo could not be made" <(run failing "$root" postinst configure 2>&1; cat "$scratch/stderr") ||
  fail "postinst says nothing when the system user cannot be made"

# A purge takes the services enabled by hand and an empty /etc/quenvo; the
# options, readings and spool stay.
wants="$root/etc/systemd/system/multi-user.target.wants"
for conf in none written; do
  rm -rf "$root" && mkdir -p "$wants" "$root/etc/quenvo" "$root/var/lib/quenvo/spool"
  ln -s /usr/lib/systemd/system/quenvo-log@.service "$wants/quenvo-log@quenvo-meter.service"
  ln -s /usr/lib/systemd/system/other.service "$wants/other.service"
  touch "$root/var/lib/quenvo/bench.csv"
  [[ "$conf" == written ]] && touch "$root/etc/quenvo/quenvo-meter.conf"
  run ok "$root" postrm purge >/dev/null
  left="$(cd "$root" && find . -mindepth 1 \( -type f -o -type l -o -empty \) -printf '%P\n' | LC_ALL=C sort | paste -sd ' ')"
  want="etc/systemd/system/multi-user.target.wants/other.service var/lib/quenvo/bench.csv var/lib/quenvo/spool"
  [[ "$conf" == written ]] && want="etc/quenvo/quenvo-meter.conf $want"
  [[ "$left" == "$want" ]] || fail "a purge ($conf options) left: $left"
done

if ((EUID == 0)) && unshare -m true 2>/dev/null; then
  while IFS='|' read -r stubs script args expected; do
    got="$(run $stubs live $script $args | paste -sd ';')"
    [[ "$got" == "$expected" ]] || fail "$script $args ($stubs stubs, systemd and udev running): $got"
  done <<'CASES'
ok|postinst|configure|exit 0;systemd-sysusers quenvo.conf;systemctl daemon-reload;udevadm control --ping;udevadm control --reload-rules;udevadm trigger --subsystem-match=tty
ok|postinst|configure 1.0|exit 0;systemd-sysusers quenvo.conf;systemctl daemon-reload;systemctl try-restart quenvo-log@*.service;udevadm control --ping;udevadm control --reload-rules;udevadm trigger --subsystem-match=tty
failing|postinst|configure 1.0|exit 0;systemd-sysusers quenvo.conf;systemctl daemon-reload;systemctl try-restart quenvo-log@*.service;udevadm control --ping
ok|prerm|remove|exit 0;systemctl stop quenvo-log@*.service
ok|prerm|upgrade 1.1|exit 0
failing|prerm|remove|exit 0;systemctl stop quenvo-log@*.service
ok|postrm|remove|exit 0;systemctl daemon-reload;udevadm control --ping;udevadm control --reload-rules
ok|postrm|upgrade 1.1|exit 0
failing|postrm|purge|exit 0;systemctl daemon-reload;udevadm control --ping
none|postrm|purge|exit 0
CASES
else
  echo "skipped: the scripts with systemd and udev running (needs root and unshare)"
fi

finish
