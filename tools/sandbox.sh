#!/usr/bin/env bash
# Runs the real program where it can do no harm: in private mount and network
# namespaces (loopback only), with a temporary file bind-mounted over /etc/hosts, a
# private /tmp, temporary XDG folders and HOME, a virtual display, and the binary copied
# into a temporary program directory with its picture. Port 80 and /etc/hosts inside
# are the real names, yet private to the sandbox.
#
# Usage: tools/sandbox.sh [options] [-- command [args...]]
#   --bin PATH      the program (default build/default/src/app/marlowen)
#   --hosts FILE    initial content of the private /etc/hosts (default: localhost lines)
#   --reg FILE      registry file to start with ($XDG_CONFIG_HOME/marlowen/registry.reg)
#   --file FILE     copy FILE into the program directory (repeatable), e.g. mlw_hosts.dat
#   --no-start      do not start the program; the command does
# The command (default: an interactive shell) runs inside once the program started, with
# MLW_PID, MLW_BIN, MLW_PROGRAM_DIR, MLW_HOSTS_FILE (the file behind /etc/hosts),
# MLW_CONFIG_DIR and DISPLAY set. When it ends, the program gets SIGTERM and the sandbox
# goes away with everything in it. The command's exit code is the script's.
set -euo pipefail

if [ -z "${MLW_IN_SANDBOX:-}" ]; then
    root=$(cd "$(dirname "$0")/.." && pwd)
    userns=()
    [ "$(id -u)" -eq 0 ] || userns=(--map-root-user)
    # An empty mount point for the sandbox's private /tmp.
    scratch=$(mktemp -d /tmp/mlw-sandbox.XXXXXX)
    status=0
    unshare --mount --net "${userns[@]}" env MLW_IN_SANDBOX=1 MLW_ROOT="$root" \
        MLW_SCRATCH="$scratch" bash "$root/tools/sandbox.sh" "$@" || status=$?
    rmdir "$scratch"
    exit $status
fi

bin=$MLW_ROOT/build/default/src/app/marlowen
hosts_seed=
reg_seed=
files=()
start=1
while [ $# -gt 0 ]; do
    case $1 in
    --bin) bin=$(realpath "$2"); shift 2 ;;
    --hosts) hosts_seed=$(realpath "$2"); shift 2 ;;
    --reg) reg_seed=$(realpath "$2"); shift 2 ;;
    --file) files+=("$(realpath "$2")"); shift 2 ;;
    --no-start) start=0; shift ;;
    --) shift; break ;;
    *) echo "sandbox.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
[ -x "$bin" ] || { echo "sandbox.sh: no program at $bin (build it first)" >&2; exit 2; }
files=("$(dirname "$bin")/mlw_img.dat" "${files[@]}")

# Nothing done here reaches the machine: mounts stay in this namespace.
# Everything is staged in a private tmpfs that then becomes /tmp.
mount --make-rprivate /
ip link set lo up
mount -t tmpfs -o mode=1777 tmpfs "$MLW_SCRATCH"
stage=$MLW_SCRATCH/sandbox
mkdir -p "$stage/program" "$stage/config/marlowen"
cp "$bin" "$stage/program/marlowen"
for f in "${files[@]}"; do [ ! -e "$f" ] || cp "$f" "$stage/program/"; done
[ -z "$reg_seed" ] || cp "$reg_seed" "$stage/config/marlowen/registry.reg"
if [ -n "$hosts_seed" ]; then cp "$hosts_seed" "$stage/hosts"; else
    printf '127.0.0.1\tlocalhost\n::1\tlocalhost\n' >"$stage/hosts"
fi
mount --bind "$MLW_SCRATCH" /tmp

work=/tmp/sandbox
export MLW_HOSTS_FILE=$work/hosts
mount --bind "$MLW_HOSTS_FILE" /etc/hosts

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME/marlowen" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export MLW_CONFIG_DIR=$XDG_CONFIG_HOME/marlowen
export MLW_PROGRAM_DIR=$work/program
export MLW_BIN=$MLW_PROGRAM_DIR/marlowen

# /tmp is private, so display :90 is free whatever runs outside.
export DISPLAY=:90
Xvfb "$DISPLAY" -screen 0 1024x768x24 -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -S /tmp/.X11-unix/X90 ] && break; sleep 0.05; done
pids=("$xvfb")
if command -v trayer >/dev/null; then
    trayer --edge bottom --align right --widthtype request --height 32 >/dev/null 2>&1 &
    pids+=("$!")
fi

cleanup() {
    if [ -n "${MLW_PID:-}" ] && kill -0 "$MLW_PID" 2>/dev/null; then
        kill -TERM "$MLW_PID" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$MLW_PID" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$MLW_PID" 2>/dev/null || true
    fi
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT

if [ "$start" = 1 ]; then
    "$MLW_BIN" >"$work/marlowen.log" 2>&1 &
    export MLW_PID=$!
fi
status=0
if [ $# -gt 0 ]; then "$@" || status=$?; else bash -i || status=$?; fi
exit $status
