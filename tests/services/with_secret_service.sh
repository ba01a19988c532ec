#!/usr/bin/env bash
# Runs a command on a private session bus of its own, in a scratch home folder:
#   with_secret_service.sh keyring COMMAND...  with an unlocked Secret Service (gnome-keyring)
#   with_secret_service.sh none COMMAND...     with a bus that offers no Secret Service at all
# The keyring daemon ends with its bus; nothing of the user's own keyrings is touched.
set -euo pipefail
mode="$1"
shift
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p -m 700 "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS

case "$mode" in
  keyring)
    # --unlock reads the new login keyring's password from standard input: no prompt.
    dbus-run-session -- bash -c \
      'echo -n test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "$@"' \
      keyring "$@"
    ;;
  none)
    # The standard session bus would start gnome-keyring on demand; this one starts nothing.
    dbus-run-session --config-file="$here/bus_without_services.conf" -- "$@"
    ;;
  *)
    echo "usage: $0 keyring|none COMMAND..." >&2
    exit 2
    ;;
esac
