#!/usr/bin/env bash
# The demo: installs what is missing, builds, starts the local content server on a free port, runs
# the player in host-server mode against it with a fresh cache, and stops the server.
# Options are passed on to the player (a later option wins: `bash scripts/demo.sh --play-mode offline`).
# BUILD_DIR picks the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${EK_CMAKE_ARGS:-} > /dev/null
cmake --build "$build" --target Player ContentServer EkContent

work="$(mktemp -d)"
server_log="$work/content-server.log"
# Sent at 150 kB/s, so the download's progress can be watched (loopback would be over at once).
"$build/bin/ContentServer" --folder "$build/content/demo/server" --rate "${EK_DEMO_RATE:-150000}" > "$server_log" 2>&1 &
server_pid=$!
stop_server() {
  # SIGTERM: a background job of a script ignores SIGINT.
  kill -TERM "$server_pid" 2> /dev/null || true
  wait "$server_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap stop_server EXIT

port=""
for _ in $(seq 1 200); do
  port="$(sed -n 's/^Listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$server_log")"
  [ -n "$port" ] && break
  if ! kill -0 "$server_pid" 2> /dev/null; then
    cat "$server_log" >&2
    exit 1
  fi
  sleep 0.05
done
if [ -z "$port" ]; then
  echo "demo: the content server did not start" >&2
  cat "$server_log" >&2
  exit 1
fi
echo "demo: content server at 127.0.0.1:$port, serving $build/content/demo/server"

status=0
"$build/bin/Player" --play-mode host-server --content-host "127.0.0.1:$port" \
  --ca-file "$build/certs/content-server-cert.pem" --cache-dir "$work/cache" "$@" || status=$?

echo "demo: the content server answered:"
grep -E '^(GET|HEAD|POST)' "$server_log" | sed 's/^/  /' || echo "  (no requests)"
echo "demo: the player ended with status $status"
exit "$status"
