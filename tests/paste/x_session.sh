#!/bin/sh
# Runs a command on a private X server (Xvfb) with an EWMH window manager (openbox) and a
# D-Bus session bus of its own, and ends them all afterwards. With --no-window-manager first,
# the server runs bare, as on a desktop without an EWMH window manager.
set -eu
window_manager=yes
if [ "${1:-}" = "--no-window-manager" ]; then
  window_manager=no
  shift
fi
tmp=$(mktemp -d)
xvfb_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
until [ -s "$tmp/display" ]; do
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$tmp/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
DISPLAY=":$(cat "$tmp/display")"
export DISPLAY
# Each ask is bounded: a server still starting may leave a client waiting for its answer.
until timeout 5 xprop -root >/dev/null 2>&1; do
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$tmp/xvfb.log" >&2; exit 1; }
  sleep 0.05
done

if [ "$window_manager" = yes ]; then
  openbox --sm-disable >"$tmp/wm.log" 2>&1 &
  wm_pid=$!
  until timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    kill -0 "$wm_pid" 2>/dev/null || { cat "$tmp/wm.log" >&2; exit 1; }
    sleep 0.05
  done
fi

status=0
dbus-run-session -- "$@" || status=$?
exit "$status"
