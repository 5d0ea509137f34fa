#!/usr/bin/env bash
# Runs a command in a private sandbox in which the real binary may run:
#   - its own mount, network and host name namespaces (unshare -m -n -u), so port 80,
#     the system hosts file and the host name are the real ones yet private to the run;
#   - a private /etc (an overlay whose changes go to the temporary folder, or else a
#     private copy), so nothing done inside as root reaches the machine's /etc;
#   - a temporary file bind-mounted over /etc/hosts, the loopback interface up;
#   - a virtual display (Xvfb -noreset) with an XEmbed tray (trayer);
#   - temporary XDG folders.
# The command sees DISPLAY, XDG_*_HOME, XDG_RUNTIME_DIR, SANDBOX_DIR (the
# temporary folder; SANDBOX_DIR/hosts is what /etc/hosts shows) and SANDBOX_OUT, the
# folder for what outlives the run (logs, screenshots): the one given with --out,
# emptied first so that nothing of an earlier run is left in it, or else SANDBOX_DIR/out.
# Usage: tools/sandbox.sh [--keep] [--out DIR] [--screen WxHxD] [--no-tray] -- command [args...]
# Exit status: the command's; 77 when the sandbox cannot be made (not root, no
# unshare or Xvfb), so test runners can count it as skipped.
set -euo pipefail

keep=0
out=
screen=1024x768x24
tray=1
while [ $# -gt 0 ]; do
    case "$1" in
    --keep) keep=1; shift ;;
    --out) out=$2; shift 2 ;;
    --screen) screen=$2; shift 2 ;;
    --no-tray) tray=0; shift ;;
    --) shift; break ;;
    *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--keep] [--out DIR] [--screen WxHxD] [--no-tray] -- command..." >&2; exit 2; }
if [ -n "$out" ]; then
    out=$(realpath -m "$out")
    rm -rf "${out:?}"
    mkdir -p "$out"
    export SANDBOX_OUT=$out
fi

skip() { echo "sandbox: $*; skipped" >&2; exit 77; }

if [ "${MLW_IN_SANDBOX:-}" != 1 ]; then
    [ "$(id -u)" -eq 0 ] || skip "needs root for unshare"
    for tool in unshare ip mount Xvfb; do
        command -v "$tool" >/dev/null || skip "$tool is missing"
    done
    [ $tray -eq 0 ] || command -v trayer >/dev/null || skip "trayer is missing"
    unshare -m -n -u true 2>/dev/null || skip "unshare -m -n -u is not allowed here"
    args=()
    [ $keep -eq 1 ] && args+=(--keep)
    [ $tray -eq 0 ] && args+=(--no-tray)
    exec env MLW_IN_SANDBOX=1 unshare -m -n -u --propagation private \
        "$0" "${args[@]}" --screen "$screen" -- "$@"
fi

# Inside the namespaces from here on.
work=$(mktemp -d "${TMPDIR:-/tmp}/mlw-sandbox.XXXXXX")
pids=()
cleanup() {
    local rc=$?
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[$i]}" 2>/dev/null || true
        wait "${pids[$i]}" 2>/dev/null || true
    done
    # Whatever the command left running: every other process of this private
    # network namespace was started in here.
    local me pid
    me=$(readlink /proc/$$/ns/net)
    for d in /proc/[0-9]*; do
        pid=${d#/proc/}
        [ "$pid" != $$ ] && [ "$(readlink "$d/ns/net" 2>/dev/null)" = "$me" ] &&
            kill -9 "$pid" 2>/dev/null || true
    done
    umount /etc/hosts 2>/dev/null || true
    umount /etc 2>/dev/null || true
    if [ $keep -eq 1 ]; then
        echo "sandbox: kept $work" >&2
    else
        rm -rf "$work"
    fi
    exit $rc
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# A private /etc: files the program makes there (a temporary file beside the hosts
# file) land in the sandbox's folder.
mkdir -p "$work/etc-changes" "$work/etc-work"
if ! mount -t overlay overlay \
    -o "lowerdir=/etc,upperdir=$work/etc-changes,workdir=$work/etc-work" /etc 2>/dev/null; then
    { cp -a /etc "$work/etc-copy" && mount --bind "$work/etc-copy" /etc; } ||
        skip "no private /etc can be made"
fi
printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts
ip link set lo up

mkdir -p "$work/xdg/config" "$work/xdg/data" "$work/xdg/cache" "$work/xdg/runtime"
chmod 700 "$work/xdg/runtime"
export XDG_CONFIG_HOME=$work/xdg/config XDG_DATA_HOME=$work/xdg/data
export XDG_CACHE_HOME=$work/xdg/cache XDG_RUNTIME_DIR=$work/xdg/runtime
export SANDBOX_DIR=$work
export SANDBOX_OUT=${SANDBOX_OUT:-$work/out}
mkdir -p "$SANDBOX_OUT"
# Nothing from the session outside: no bus, no desktop theme, the X11 platform.
unset DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME
export QT_QPA_PLATFORM=xcb

# A free display number: Xvfb picks it and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "sandbox: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(tr -d '\n' <"$work/display")"

if [ $tray -eq 1 ]; then
    trayer --edge bottom --align right --widthtype request --height 32 \
        --transparent false --tint 0xc0c0c0 >"$work/trayer.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        xwininfo -root -tree 2>/dev/null | grep -qi '"panel"\|trayer' && break
        sleep 0.1
    done
    sleep 0.3
fi

set +e
"$@"
rc=$?
set -e
exit $rc
