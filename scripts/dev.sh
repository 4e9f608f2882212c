#!/usr/bin/env bash
# `make dev`: the page from the Vite dev server (hot reload) in the debug build of the program,
# which shows http://localhost:1420 instead of its embedded page. Stops the server at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

program=build/dev/clipsqueeze
if [[ ! -x $program ]]; then
    echo "dev: $program is missing (make dev builds it)" >&2
    exit 1
fi

server_log=build/dev/vite.log
# setsid: the server and everything npm starts form one group that can be stopped together.
setsid npm --prefix ui run dev >"$server_log" 2>&1 &
server=$!
stop_server() {
    kill -- "-$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
}
trap stop_server EXIT INT TERM

# Up to 60 s for the first answer; a server that died early ends the wait at once.
for _ in $(seq 1 600); do
    if ! kill -0 "$server" 2>/dev/null; then
        cat "$server_log" >&2
        echo "dev: the Vite dev server did not start" >&2
        exit 1
    fi
    if curl --silent --fail --max-time 1 --output /dev/null http://localhost:1420/; then
        break
    fi
    sleep 0.1
done

echo "dev: page served by Vite on http://localhost:1420 (log: $server_log)"
status=0
scripts/with-display.sh "$program" || status=$?
exit "$status"
