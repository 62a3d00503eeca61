#!/usr/bin/env bash
# The installed desktop entry's Exec line starts the desktop program: the
# command is taken from the installed quenvo.desktop, run under a virtual X
# server with the installed bin/ on PATH, and its window must appear.
# Usage: check-desktop-launch.sh BUILD_DIR
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$1"
prefix="$scratch/prefix"
install_into "$build" "$prefix"

exec_line="$(sed -n 's/^Exec=//p' "$prefix/share/applications/quenvo.desktop")"
[[ -n "$exec_line" ]] || { fail "no Exec line"; finish; }
# Field codes (%f, %U, ...) stand for files and URLs; none are passed here.
exec_line="$(sed -E 's/ ?%[fFuUdDnNickvm]//g' <<<"$exec_line")"

cat >"$scratch/launch.sh" <<'INNER'
set -u
cd "$HOME"
$EXEC_LINE >"$HOME/launch.log" 2>&1 &
pid=$!
# The window is titled after the program; wait up to 20 s for it to map.
if timeout 20 xdotool search --sync --onlyvisible --name 'Quenvo' >/dev/null; then
  status=0
else
  echo "no Quenvo window appeared" >&2
  status=1
fi
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the program exited early" >&2
  status=1
fi
# SIGTERM closes the window as the user would; with readings logged that
# asks whether to save them, and nobody answers here: a second SIGTERM ends
# the program at once, and SIGKILL whatever is left after that.
stopped=0
for signal in TERM TERM KILL; do
  kill -s "$signal" "$pid" 2>/dev/null || { stopped=1; break; }
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || { stopped=1; break 2; }
    sleep 0.1
  done
done
wait "$pid" 2>/dev/null
((stopped == 1)) || { echo "the program did not stop" >&2; status=1; }
((status == 0)) || cat "$HOME/launch.log" >&2
exit "$status"
INNER

mkdir -m 700 "$scratch/home"
# The program looks for the receiver as installed: on a bench PC it may find
# one and log readings, so the stop above never relies on the window closing
# quietly. A hard limit ends the whole run (timeout signals its process
# group: the virtual X server, the script, the program and xdotool), and a
# program of the scratch prefix still running is ended by its process id.
set +e
env -u LD_LIBRARY_PATH -u QT_QPA_PLATFORM HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/home" \
  PATH="$prefix/bin:$PATH" EXEC_LINE="$exec_line" \
  timeout -k 5 90 xvfb-run -a -s '-screen 0 1280x1024x24' bash "$scratch/launch.sh"
launched=$?
set -e
for exe in /proc/[0-9]*/exe; do
  [[ "$(readlink "$exe" 2>/dev/null)" == "$prefix/bin/"* ]] || continue
  pid="${exe#/proc/}"
  kill -KILL "${pid%/exe}" 2>/dev/null || true
done
case "$launched" in
0) ;;
124 | 137) fail "Exec=$exec_line: the launch did not end within 90 s and was stopped" ;;
*) fail "Exec=$exec_line did not bring up the Quenvo window" ;;
esac
finish
