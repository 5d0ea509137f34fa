#!/bin/bash
# The user's desktop in the test root: a virtual display with a tray, then the
# scenario of as_user.py. Runs as the normal user, inside the private namespaces.
set -euo pipefail
cd /tmp/mlw-test
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[$i]}" 2>/dev/null || true
    done
}
trap cleanup EXIT

Xvfb :7 -screen 0 1024x768x24 -nolisten tcp -noreset >shots/xvfb.log 2>&1 &
pids+=($!)
export DISPLAY=:7 QT_QPA_PLATFORM=xcb
for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done
trayer --edge bottom --align right --widthtype request --height 32 \
    --transparent false --tint 0xc0c0c0 >shots/trayer.log 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xwininfo -root -tree 2>/dev/null | grep -qi '"panel"\|trayer' && break
    sleep 0.1
done
python3 /tmp/mlw-test/as_user.py --shots /tmp/mlw-test/shots
