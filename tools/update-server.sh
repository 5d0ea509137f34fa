#!/usr/bin/env bash
# Serves data/ on loopback as the block list update server ("Update hosts..." fetches
# /mlw_data/hosts.dat from it).
# Usage: tools/update-server.sh [port]   (default: the port of the build's UpdateServerHost)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-}
if [ -z "$port" ]; then
    host=$(sed -n 's/^UpdateServerHost:[A-Z]*=//p' build/default/CMakeCache.txt 2>/dev/null || true)
    port=${host##*:}
    [[ "$host" == *:* && "$port" =~ ^[0-9]+$ ]] || port=8053
fi
exec python3 -m http.server --bind 127.0.0.1 "$port" --directory data/
