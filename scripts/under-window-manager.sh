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
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# openbox owns the WM_S0 selection once it manages the screen
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
"$@"
