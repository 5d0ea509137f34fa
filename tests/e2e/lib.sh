# shellcheck shell=bash
# Sourced by the end-to-end shell scripts that drive the real program inside
# tools/sandbox.sh. Sets work (the sandbox's folder), out (what the run keeps) and
# prog (the program's folder); the program's output goes to $out/marlowen.log.
work=$SANDBOX_DIR
out=$SANDBOX_OUT
prog=$work/prog
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Processes started by the script, ended by stop_started.
pids=()
stop_started() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }

shot() { import -window root "$out/$1.png" 2>/dev/null || true; }
fail() {
    echo "FAIL: $*" >&2
    shot failure
    od -c /etc/hosts | tail -20 >&2 || true
    cat "$out/marlowen.log" >&2 2>/dev/null || true
    exit 1
}
# wait_for <tenths of a second> <command...>
wait_for() {
    local n=$1
    shift
    for _ in $(seq "$n"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# install_program <marlowen binary>: the program and its picture in $prog.
install_program() {
    mkdir -p "$prog"
    cp "$1" "$prog/marlowen"
    cp "$src/data/mlw_img.dat" "$prog/"
}

# local_port <host:port>: the port when the host is this machine's loopback, else nothing.
local_port() {
    local port=${1#127.0.0.1:}
    [[ "$port" =~ ^[0-9]+$ ]] && echo "$port"
    return 0
}

# serve_updates <port> <folder>: the local update server, serving the folder.
serve_updates() {
    python3 -m http.server --bind 127.0.0.1 "$1" --directory "$2" >"$out/http.log" 2>&1 &
    pids+=("$!")
    wait_for 100 bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" || fail "no update server"
}

# The tray icon is the program's visible window named after the executable.
tray_icon() {
    local w
    for w in $(xdotool search --onlyvisible --classname marlowen 2>/dev/null); do
        [ "$(xdotool getwindowname "$w")" = marlowen ] && echo "$w" && return
    done
}
has_tray_icon() { [ -n "$(tray_icon)" ]; }
# window <title pattern>: the first visible window whose title matches.
window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
no_window() { [ -z "$(window "$1")" ]; }

start_program() {
    "$prog/marlowen" >>"$out/marlowen.log" 2>&1 &
    mpid=$!
    pids+=("$mpid")
    wait_for 100 has_tray_icon || fail "no tray icon"
    sleep 1
}
exited() { ! kill -0 "$mpid" 2>/dev/null; }

# choose <downs> [keys...]: once switching protection has ended, opens the tray menu,
# goes so many rows down, presses the keys given and then Return.
choose() {
    local icon downs=$1
    shift
    wait_for 200 no_window '^Marlowen -- Status$' || fail "still switching protection"
    icon=$(tray_icon)
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
    sleep 0.7
    for _ in $(seq "$downs"); do xdotool key Down; done
    shot "menu-$downs"
    for k in "$@"; do
        xdotool key "$k"
        sleep 0.3
    done
    xdotool key Return
}
