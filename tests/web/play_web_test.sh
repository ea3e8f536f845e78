#!/usr/bin/env bash
# `./play --web --port N` builds the page and serves build/web/ on 127.0.0.1:N: the page, the
# game's code as WebAssembly and its data come back, and the server goes when it is stopped.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
log=$(mktemp)
"$root/play" --web --port "$port" >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 1 600); do
  grep -q "http://127.0.0.1:$port/" "$log" && python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || { cat "$log"; echo "./play --web ended early" >&2; exit 1; }
  sleep 0.5
done
python3 - "$port" <<'PY'
import sys, urllib.request
base = f"http://127.0.0.1:{sys.argv[1]}/"
def get(path):
    with urllib.request.urlopen(base + path, timeout=10) as response:
        return response.headers.get("Content-Type", ""), response.read()
kind, page = get("")
assert "text/html" in kind and b"<title>Velmora</title>" in page, (kind, page[:200])
kind, wasm = get("velmora.wasm")
assert kind == "application/wasm" and wasm[:4] == b"\0asm", kind
kind, data = get("velmora.data")
assert len(data) > 60000, len(data)
print("served", len(page), len(wasm), len(data), "bytes")
PY
