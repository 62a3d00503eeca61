#!/usr/bin/env bash
# The Debian package: its control fields, exactly the install tree's files
# under /usr, the service's unit and maintainer scripts, and programs that run
# from the unpacked package on the system's libraries alone.
# Usage: check-deb.sh DEB EXPECTED_LIST PROJECT_VERSION
#        check-deb.sh --build BUILD_DIR EXPECTED_LIST PROJECT_VERSION
#          (builds the package from BUILD_DIR with cpack first)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ "$1" == --build ]]; then
  build="$2"
  shift 2
  (cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out") >"$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log" >&2
    echo "FAIL: cpack" >&2
    exit 1
  }
  deb="$(ls "$scratch"/out/*.deb)"
else
  deb="$1"
  shift
fi
expected="$1"
version="$2"
arch="$(dpkg --print-architecture)"

[[ "$(basename "$deb")" == "quenvo_${version}_${arch}.deb" ]] || fail "package file is named $(basename "$deb")"
field() { dpkg-deb --field "$deb" "$1"; }
[[ "$(field Package)" == quenvo ]] || fail "Package: $(field Package)"
[[ "$(field Version)" == "$version" ]] || fail "Version: $(field Version), the project is $version"
[[ "$(field Architecture)" == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ "$(field Section)" == electronics ]] || fail "Section: $(field Section)"
[[ -n "$(field Maintainer)" ]] || fail "no Maintainer"
[[ "$(field Description)" == "companion program for a handheld true-RMS multimeter"* ]] ||
  fail "Description: $(field Description)"
[[ "$(field Description | sed -n 2p)" == " Quenvo reads"* ]] ||
  fail "the extended description does not follow the summary: $(field Description | sed -n 2p)"
depends="$(field Depends)"
# Computed from the shared libraries: the C library and Qt's libraries with
# versions, not a hand-kept list.
for lib in libc6 'libstdc\+\+6' libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6; do
  grep -qE "(^|, )$lib(:[a-z0-9]+)? \(>= " <<<"$depends" || fail "Depends lacks a versioned $lib: $depends"
done

# Contents: the install tree's files under /usr, nothing else; only root owns.
dpkg-deb --contents "$deb" >"$scratch/contents"
awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' "$scratch/contents" | LC_ALL=C sort >"$scratch/files"
if ! diff -u "$expected" "$scratch/files" >"$scratch/diff"; then
  fail "package files differ from $expected (- expected, + packaged):"
  cat "$scratch/diff" >&2
fi
awk '{ print $6 }' "$scratch/contents" | grep -v '^\./usr/' | grep -vx '\./' &&
  fail "files outside /usr in the package"
awk '$2 != "root/root" { print }' "$scratch/contents" | grep . && fail "files not owned by root in the package"

# Installed (twice: the second an upgrade) and purged by dpkg in a scratch
# root, the maintainer scripts run outside it with DPKG_ROOT, as for a chroot
# being built: the system user and /etc/quenvo come, nothing fails, and the
# purge keeps the options written.
if ((EUID == 0)); then
  droot="$scratch/dpkg-root"
  mkdir -p "$droot/var/lib/dpkg/info" "$droot/var/lib/dpkg/updates" "$droot/etc"
  : >"$droot/var/lib/dpkg/status"
  in_root() { dpkg --root="$droot" --force-script-chrootless --force-depends "$@" >>"$scratch/dpkg.log" 2>&1; }
  for step in install upgrade; do
    in_root -i "$deb" || fail "dpkg -i ($step) in a scratch root: $(tail -3 "$scratch/dpkg.log")"
  done
  grep -q "^quenvo:x:[0-9][0-9]\{0,2\}:[0-9]*:[^:]*:/var/lib/quenvo:/usr/sbin/nologin$" "$droot/etc/passwd" ||
    fail "installing made no system user quenvo: $(cat "$droot/etc/passwd")"
  [[ -d "$droot/etc/quenvo" ]] || fail "installing made no /etc/quenvo"
  touch "$droot/etc/quenvo/quenvo-meter.conf"
  in_root -P quenvo || fail "dpkg -P in a scratch root: $(tail -3 "$scratch/dpkg.log")"
  [[ -f "$droot/etc/quenvo/quenvo-meter.conf" ]] || fail "purging took the options written"
  [[ -e "$droot/usr/bin/quenvo-log" ]] && fail "purging left the programs"
else
  echo "skipped: dpkg -i and -P in a scratch root (needs root)"
fi

# Unpacked into a throwaway root, the programs run on the system's libraries.
root="$scratch/root"
dpkg -x "$deb" "$root"

# The service as packaged: the unit runs the packaged logger, the example
# says where it is; the maintainer scripts are there and parse.
grep -qx 'ExecStart=/usr/bin/quenvo-log --port /dev/%i --config /etc/quenvo/%i.conf' \
  "$root/usr/lib/systemd/system/quenvo-log@.service" || fail "the unit does not run /usr/bin/quenvo-log"
grep -qF 'install -m 644 /usr/share/quenvo/quenvo-meter.conf.example /etc/quenvo/' \
  "$root/usr/share/quenvo/quenvo-meter.conf.example" || fail "the example does not say where it is"
dpkg-deb --control "$deb" "$scratch/control"
for script in postinst prerm postrm; do
  [[ -x "$scratch/control/$script" ]] || fail "no executable $script in the package"
  sh -n "$scratch/control/$script" || fail "$script does not parse"
done
run() { env -u LD_LIBRARY_PATH -u QT_PLUGIN_PATH HOME="$scratch" "$@"; }
out="$(run "$root/usr/bin/quenvo-log" --version)" || fail "quenvo-log --version failed"
[[ "$out" == "quenvo-log $version" ]] || fail "quenvo-log --version says '$out'"
out="$(run QT_QPA_PLATFORM=offscreen "$root/usr/bin/quenvo" --version)" || fail "quenvo --version failed"
[[ "$out" == "Quenvo $version" ]] || fail "quenvo --version says '$out'"
out="$(run timeout 60 "$root/usr/bin/quenvo-log" --demo --count 3)" || fail "quenvo-log --demo --count 3 failed"
lines="$(grep -cE '^ +[1-3] +[A-Z]' <<<"$out" || true)"
[[ "$lines" == 3 ]] || fail "quenvo-log --demo --count 3 printed: $out"
ldd "$root/usr/bin/quenvo" | grep 'not found' && fail "quenvo lacks a library"
file -b "$root/usr/bin/quenvo-log" | grep -q 'not stripped' && fail "quenvo-log is not stripped"

finish
