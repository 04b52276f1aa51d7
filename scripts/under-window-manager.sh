#!/usr/bin/env bash
# Runs a command on a fresh virtual X display with the openbox window manager, so focus and window
# activation behave as on a desktop. Used by GUI tests: under-window-manager.sh <program> [args...]
set -euo pipefail
if [ -z "${UNDER_WM_INNER:-}" ]; then
  UNDER_WM_INNER=1 exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "$0" "$@"
fi
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
# openbox owns the WM_S0 selection once it manages the screen
for _ in $(seq 1 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
unset UNDER_WM_INNER
"$@"
