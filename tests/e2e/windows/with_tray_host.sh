#!/bin/sh
# Starts the program with a StatusNotifier tray host on the program's own session bus: the
# harness runs this inside dbus-run-session in place of the program. The host's registrations
# and the bus address go to $ZARN_E2E_TRAY_DIR, so the test can read the tray over D-Bus.
set -eu
echo "$DBUS_SESSION_BUS_ADDRESS" > "$ZARN_E2E_TRAY_DIR/bus"
/usr/bin/python3 "$(dirname "$0")/sni_host.py" watch > "$ZARN_E2E_TRAY_DIR/items" 2> "$ZARN_E2E_TRAY_DIR/host.log" &
# The toolkit looks for a tray host once, at start: the host must own its name first.
tries=0
until grep -q ready "$ZARN_E2E_TRAY_DIR/items" 2>/dev/null; do
  tries=$((tries + 1))
  [ "$tries" -lt 200 ] || { echo "the tray host did not start" >&2; exit 1; }
  sleep 0.05
done
exec "$ZARN_E2E_REAL_PROGRAM" "$@"
