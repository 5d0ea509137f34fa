#!/usr/bin/env bash
# Builds Marlowen and starts it. Without a display it starts a virtual one with a
# tray (Xvfb :77 and trayer) and says how to look at it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh run
cmake --preset default >/dev/null
cmake --build --preset default --target marlowen
bin=build/default/src/app/marlowen

if [ -z "${DISPLAY:-}" ]; then
    export DISPLAY=:77
    if ! xdpyinfo >/dev/null 2>&1; then
        Xvfb "$DISPLAY" -screen 0 1024x768x24 -noreset >/dev/null 2>&1 &
        for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
        trayer --edge bottom --align right --widthtype request --height 32 >/dev/null 2>&1 &
        sleep 0.5
    fi
    echo "Marlowen runs on the virtual display $DISPLAY (Xvfb + trayer)."
    echo "Look at it with: DISPLAY=$DISPLAY import -window root shot.png"
    echo "Click its tray icon with: DISPLAY=$DISPLAY xdotool mousemove X Y click 3"
fi
# The local block list update server runs beside the program and ends with it.
tools/update-server.sh >/dev/null 2>&1 &
update_server=$!
trap 'kill "$update_server" 2>/dev/null || true' EXIT
"$bin"
