#!/usr/bin/env bash
# Runs a command on a fresh virtual X display with the openbox window manager, so focus and window
# activation behave as on a desktop. Used by GUI tests: under-window-manager.sh <program> [args...]
# Xvfb picks a free display number itself (-displayfd): test programs started side by side never
# share a display and so never take the focus from each other.
set -euo pipefail
work=$(mktemp -d)
Xvfb -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp 9>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "${wm:-}" "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
# openbox runs the --startup command once it has started completely. Its supporting-window
# property appears earlier, while it still loads its theme and fonts; a window mapped in that gap is
# taken over as an existing one and never gets the focus. A loaded machine can take seconds.
openbox --sm-disable --startup "touch $work/ready" >"$work/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 1 1200); do
  [ -e "$work/ready" ] && break
  kill -0 "$wm" 2>/dev/null || { cat "$work/openbox.log" >&2; exit 1; }
  sleep 0.05
done
[ -e "$work/ready" ] || { echo "openbox did not start within 60 s" >&2; cat "$work/openbox.log" >&2; exit 1; }
"$@"
