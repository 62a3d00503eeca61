#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo pass their validators, and the
# newest release in the metainfo is the project's version.
# The changelog's newest entry is that version too.
# Usage: check-metadata.sh DESKTOP_FILE METAINFO_FILE CHANGELOG PROJECT_VERSION
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
desktop="$1"
metainfo="$2"
changelog="$3"
version="$4"

out="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate rejects $desktop: $out"
[[ -z "$out" ]] || fail "desktop-file-validate warns about $desktop: $out"
grep -qx 'Exec=quenvo' "$desktop" || fail "$desktop does not start plain quenvo"
grep -qx 'Icon=quenvo' "$desktop" || fail "$desktop does not name the quenvo icon"

appstreamcli validate --no-net --explain "$metainfo" >"$scratch/as.log" 2>&1 || {
  cat "$scratch/as.log" >&2
  fail "appstreamcli rejects $metainfo"
}
grep -q '<launchable type="desktop-id">quenvo.desktop</launchable>' "$metainfo" ||
  fail "$metainfo does not launch quenvo.desktop"
grep -q '<screenshot type="default">' "$metainfo" || fail "$metainfo has no default screenshot"
# Every screenshot is in the tree (dist/screenshots/, published under the
# same name) at the size the metainfo gives.
while read -r width height name; do
  shot="$(dirname "$metainfo")/screenshots/$name"
  if [[ ! -f "$shot" ]]; then
    fail "$metainfo shows $name, which is not in $(dirname "$shot")"
    continue
  fi
  # A PNG's width and height: big-endian at bytes 16 and 20.
  size="$(od -An -tu1 -j16 -N8 "$shot" | awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')"
  [[ "$size" == "$width $height" ]] || fail "$shot is $size, $metainfo says $width $height"
done < <(sed -nE 's|.*<image type="source" width="([0-9]+)" height="([0-9]+)">[^<]*/([^/<]+)</image>.*|\1 \2 \3|p' "$metainfo")
newest="$(grep -m1 -oE '<release version="[^"]+"' "$metainfo" | sed -E 's/.*"([^"]+)"/\1/')"
[[ "$newest" == "$version" ]] ||
  fail "$metainfo names release '$newest' first, the project is $version: add the release"
top="$(head -n1 "$changelog")"
[[ "$top" == "quenvo ($version) "* ]] || fail "$changelog starts with '$top', the project is $version"
finish
