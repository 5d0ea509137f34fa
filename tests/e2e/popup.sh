#!/usr/bin/env bash
# End to end: pop-up blocking by the real program, with the test agent as the
# browser. Runs inside tools/sandbox.sh (see CMakeLists.txt).
# Usage: popup.sh <marlowen> <mlw_browser_agent>
set -euo pipefail
marlowen=$1
agent=$2

bin=$SANDBOX_DIR/bin
mkdir -p "$bin" "$XDG_CONFIG_HOME/marlowen"
cp "$marlowen" "$bin/marlowen"
printf '127.0.0.1 localhost\r\n127.0.0.1 ads.example\r\n' >"$bin/mlw_hosts.dat"
reg=$XDG_CONFIG_HOME/marlowen/registry.reg

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The stored settings of a program that ran before: protection on or off.
seed() {
    printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Marlowen]\r\n' >"$reg"
    printf '"%s"="%s"\r\n' First_Run False Enabled "$1" Use_Server 1 Server_Mode 1 \
        Background 16777215 Ad_Count 0 Pop_Count 0 Clear_IE False Version 1.5 \
        Block_Popups True >>"$reg"
}

stored_pop_count() { sed -n 's/^"Pop_Count"="\([0-9]*\)".*/\1/p' "$reg"; }

wait_for() { # <seconds> <command...>
    local tries=$(($1 * 10))
    shift
    for _ in $(seq "$tries"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

name_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner string:org.marlowen.ShellWindows 2>/dev/null |
        grep -q 'boolean true'
}

protected() { grep -q ads.example /etc/hosts; }

# Switching on ends by closing the status window; only then does the program
# take its ending signals.
switched_on() { protected && ! xwininfo -root -tree 2>/dev/null | grep -q 'Marlowen -- Status'; }

start_program() {
    "$bin/marlowen" &
    program=$!
}

stop_program() {
    kill -TERM "$program"
    local rc=0
    wait "$program" || rc=$?
    [ "$rc" -eq 0 ] || fail "the program ended with status $rc"
}

start_agent() {
    coproc AGENT { "$agent"; }
    local line
    IFS= read -r -t 15 line <&"${AGENT[0]}" || fail "the agent did not start"
    [[ $line == ready* ]] || fail "agent: $line"
}

# Sends one command to the agent and prints its answer.
ask() {
    echo "$1" >&"${AGENT[1]}"
    local line
    while IFS= read -r -t 15 line <&"${AGENT[0]}"; do
        [[ $line == queried* ]] && continue
        echo "$line"
        return 0
    done
    fail "no answer to '$1'"
}

expect() { # <command> <answer>
    local got
    got=$(ask "$1")
    [ "$got" = "$2" ] || fail "'$1' answered '$got', expected '$2'"
}

quit_agent() {
    echo quit >&"${AGENT[1]}"
    wait "$AGENT_PID" 2>/dev/null || true
}

echo "== protection on, pop-ups wanted"
seed True
start_program
wait_for 20 name_owned || fail "the program did not take its bus name"
start_agent
expect "open 100 1" "opened 1 1"
# Until switching on has finished, new windows still open (and are not counted).
wait_for 20 protected || fail "protection did not come on"
blocked=0
for _ in $(seq 50); do
    if [ "$(ask "newwindow 1")" = "newwindow 1 cancel=1 ppDisp=popup" ]; then
        blocked=1
        break
    fi
    sleep 0.2
done
[ $blocked -eq 1 ] || fail "a pop-up with status 1 was not cancelled"
expect "status 1 3" "status 1"
expect "newwindow 1" "newwindow 1 cancel=0 ppDisp=popup"
expect "open 200 3" "opened 2 2"
expect "newwindow 2" "newwindow 2 cancel=0 ppDisp=popup"
quit_agent
# A new agent after the first one left: its windows are watched as before.
start_agent
expect "open 300 1" "opened 1 3"
expect "newwindow 1" "newwindow 1 cancel=1 ppDisp=popup"
quit_agent
wait_for 20 switched_on || fail "switching on did not end"
stop_program
[ "$(stored_pop_count)" = 2 ] || fail "Pop_Count stored as '$(stored_pop_count)', expected 2"

echo "== protection off"
seed False
start_program
wait_for 20 name_owned || fail "the program did not take its bus name"
start_agent
expect "open 100 1" "opened 1 1"
sleep 1
expect "newwindow 1" "newwindow 1 cancel=0 ppDisp=popup"
quit_agent
stop_program
[ "$(stored_pop_count)" = 0 ] || fail "Pop_Count stored as '$(stored_pop_count)', expected 0"

echo "== no session bus"
seed True
(
    unset DBUS_SESSION_BUS_ADDRESS
    start_program
    wait_for 20 switched_on || fail "protection did not come on without a bus"
    kill -0 "$program" 2>/dev/null || fail "the program ended without a bus"
    stop_program
)
protected && fail "the neutral hosts file was not written at the end"
echo "PASS"
