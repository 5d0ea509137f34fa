#!/usr/bin/env bash
# Runs inside tools/sandbox.sh: the real program driven through its tray menu.
#  1. First start, "Update hosts...": the block list arrives from the local update
#     server, the restart message is shown and the program ends.
#  2. Next start: protection is on by itself; the hosts file holds the new list.
#  3. "Contribute host..." with Send: the mail reaches a private Postfix on port 25.
# Usage: e2e_online.sh <marlowen binary> <UpdateServerHost> <MailServerHost> <ContributionRecipient>
# (the build's settings; screenshots go to $MLW_E2E_ARTIFACTS). Exit 77 (skipped) when the
# build points at servers elsewhere.
set -euo pipefail
bin=$1
update_host=$2
mail_host=$3
recipient=$4
update_port=${update_host#127.0.0.1:}
mail_domain=${recipient#*@}
if ! [[ "$update_port" =~ ^[0-9]+$ ]] || [ "$mail_host" != 127.0.0.1 ] || [ "$mail_domain" = "$recipient" ]; then
    echo "e2e online: the build's servers are not local; skipped" >&2
    exit 77
fi
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$SANDBOX_DIR
art=${MLW_E2E_ARTIFACTS:-$work/artifacts}
mkdir -p "$art"
prog=$work/prog
mkdir -p "$prog"
cp "$bin" "$prog/marlowen"
cp "$src/data/mlw_img.dat" "$prog/" 2>/dev/null || true

pids=()
postfix_dir=$work/postfix
chmod 755 "$work" # the Postfix daemons run as their own user
stop_all() {
    "$src/tests/online/postfix-instance.sh" stop "$postfix_dir" || true
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap stop_all EXIT

shot() { import -window root "$art/$1.png" 2>/dev/null || true; }
fail() {
    echo "FAIL: $*" >&2
    shot failure
    cat "$work/marlowen.log" >&2 2>/dev/null || true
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

# The local update server (the build's UpdateServerHost) and mail on port 25, which
# the sandbox's network namespace keeps private.
python3 -m http.server --bind 127.0.0.1 "$update_port" --directory "$src/data" >"$work/http.log" 2>&1 &
pids+=($!)
"$src/tests/online/postfix-instance.sh" start "$postfix_dir" 25 \
    "virtual_mailbox_domains = $mail_domain" \
    "virtual_mailbox_maps = inline:{ $recipient=hosts/ }" >"$work/postfix.log" 2>&1 ||
    fail "postfix did not start: $(cat "$work/postfix.log")"
wait_for 100 bash -c "exec 3<>/dev/tcp/127.0.0.1/$update_port" || fail "no update server"

program_running() { kill -0 "$mpid" 2>/dev/null; }
# The tray icon is the program's visible window named after the executable.
tray_icon() {
    local w
    for w in $(xdotool search --onlyvisible --classname marlowen 2>/dev/null); do
        [ "$(xdotool getwindowname "$w")" = marlowen ] && echo "$w" && return
    done
}
has_tray_icon() { [ -n "$(tray_icon)" ]; }
window_named() {
    local w
    for w in $(xdotool search --onlyvisible --classname marlowen 2>/dev/null); do
        [ "$(xdotool getwindowname "$w")" = "$1" ] && echo "$w" && return
    done
}
has_window() { [ -n "$(window_named "$1")" ]; }
no_window() { [ -z "$(window_named "$1")" ]; }

start_program() {
    "$prog/marlowen" >>"$work/marlowen.log" 2>&1 &
    mpid=$!
    pids+=($mpid)
    wait_for 100 has_tray_icon || fail "no tray icon"
    sleep 0.5
}

# Opens the tray menu and picks the item `$1` steps down from the top.
choose_from_menu() {
    local icon
    icon=$(tray_icon)
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
    sleep 0.7
    for _ in $(seq "$1"); do xdotool key Down; done
    shot "menu-$1"
    xdotool key Return
}

# 1. First start and the first update.
start_program
choose_from_menu 3 # Protection, Contribute host..., Update hosts...
wait_for 100 has_window Marlowen || fail "no restart message"
shot restart-message
box=$(window_named Marlowen)
xdotool windowfocus --sync "$box" key Return
wait_for 100 bash -c "! kill -0 $mpid" || fail "the program did not end after the update"
cmp "$prog/mlw_hosts.dat" "$src/data/mlw_data/hosts.dat" || fail "block list differs"
grep -q '"Enabled"="True"' "$XDG_CONFIG_HOME/marlowen/registry.reg" || fail "Enabled not stored"

# 2. The next start switches protection on.
start_program
wait_for 100 grep -q '^127.0.0.1 localhost' /etc/hosts || fail "hosts file not protected"
grep -q 'analytics.163.com' /etc/hosts || fail "block list not in the hosts file"
shot protected

# 3. A contribution through the window.
choose_from_menu 2
wait_for 50 has_window 'Marlowen -- Contribute' || fail "no contribution window"
win=$(window_named 'Marlowen -- Contribute')
xdotool windowfocus --sync "$win"
xdotool type --delay 5 "www.site.example"
xdotool key Tab
xdotool type --delay 5 "ads.one.example"
xdotool key Return
xdotool type --delay 5 ".hidden.example"
shot contribute
xdotool key Tab space
wait_for 150 bash -c "ls '$postfix_dir/mail/hosts/new/'* " || fail "no mail delivered"
mail=$(cat "$postfix_dir"/mail/hosts/new/*)
grep -q '^Subject: Marlowen (1.31) host' <<<"$mail" || fail "no subject"
grep -q '^www.site.example$' <<<"$mail" || fail "no site"
grep -q '^\.hidden\.example$' <<<"$mail" || fail "dot line lost"
shot contributed
# The tray stays locked until the wait window has closed.
wait_for 100 no_window 'Marlowen -- Status' || fail "the wait window stays open"

choose_from_menu 8 # ... About..., Exit
wait_for 100 bash -c "! kill -0 $mpid" || fail "the program did not exit"
echo "e2e online: passed"
