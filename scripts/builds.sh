# shellcheck shell=bash
# Sourced by the scripts: the two build folders, how each is configured and built, and how a
# long step announces itself and keeps its output in a log.
#   build/       the program as a user gets it, built against the account service and relay of
#                ui/.env.production (scripts/run, scripts/package)
#   build-test/  the program and every test, built against the local doubles of those services
#                that the tests start (scripts/test, scripts/run --local)
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${ZARN_BUILD_JOBS:-$(nproc)}"
user_build="$root/build"
test_build="$root/build-test"
# Where the account-service and relay doubles (tests/doubles/) listen for the test build.
test_account_url="http://127.0.0.1:13388"
test_relay_url="ws://127.0.0.1:13399"

say() {
  printf '%s\n' "$*"
}

# A folder as the messages name it: relative to the repository.
shown() {
  printf '%s' "${1#"$root/"}"
}

# Runs a command with its output in a log file. When it fails, shows the log without the build's
# progress lines, so that the error is on screen, and answers the command's status.
quietly() {
  local log="$1" status=0
  shift
  mkdir -p "$(dirname "$log")"
  "$@" >"$log" 2>&1 || status=$?
  if ((status)); then
    say "failed (exit status $status): $*"
    say "--- $(shown "$log"):"
    grep -v '^\[[0-9]*/[0-9]*\] ' "$log" | tail -n 200
  fi
  return "$status"
}

# build/ as a user gets it. A cache that still holds a local address of the tests (an older
# layout built the tests in build/) is set aside first: its program could not sign in.
configure_user_build() {
  local local_address='^ZARN_UI_\(API_BASE\|VOICE_RELAY\)_URL:STRING=[a-z]*://\(127\.\|localhost\|\[::1\]\)'
  if grep -qs "$local_address" "$user_build/CMakeCache.txt"; then
    say "build/ was configured against the test doubles; configuring it as a user gets it…"
    rm -f "$user_build/CMakeCache.txt"
  fi
  say "configuring build/ (log: build/configure.log)…"
  quietly "$user_build/configure.log" cmake -S "$root" -B "$user_build" -G Ninja -DZARN_DEV_SERVER=OFF
}

configure_test_build() {
  say "configuring build-test/ against the account-service and relay doubles (log: build-test/configure.log)…"
  quietly "$test_build/configure.log" cmake -S "$root" -B "$test_build" -G Ninja \
    -DZARN_UI_API_BASE_URL="$test_account_url" -DZARN_UI_VOICE_RELAY_URL="$test_relay_url" -DZARN_DEV_SERVER=OFF
}

# Builds a folder (all of it, or the targets named after it), the output in its build.log.
build_folder() {
  local folder="$1"
  shift
  local targets=()
  (($#)) && targets=(--target "$@")
  say "building ${*:-everything} in $(shown "$folder")/ (minutes the first time, seconds after; log: $(shown "$folder")/build.log)…"
  quietly "$folder/build.log" cmake --build "$folder" -j "$jobs" "${targets[@]}"
}
