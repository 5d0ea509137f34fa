#!/usr/bin/env bash
# Runs inside tools/sandbox.sh: the real program driven through its tray menu.
#  1. First start, "Update hosts...": the block list arrives from the local update
#     server, the restart message is shown and the program ends.
#  2. Next start: protection is on by itself; the hosts file holds the new list.
#  3. "Contribute host..." with Send: the mail reaches a private Postfix on port 25.
# Usage: e2e_online.sh <marlowen binary> <UpdateServerHost> <MailServerHost> <ContributionRecipient>
# (the build's settings). Exit 77 (skipped) when the build points at servers elsewhere.
set -euo pipefail
# shellcheck source=lib.sh source-path=SCRIPTDIR
. "$(dirname "$0")/lib.sh"
bin=$1
update_port=$(local_port "$2")
mail_host=$3
recipient=$4
mail_domain=${recipient#*@}
if [ -z "$update_port" ] || [ "$mail_host" != 127.0.0.1 ] || [ "$mail_domain" = "$recipient" ]; then
    echo "e2e online: the build's servers are not local; skipped" >&2
    exit 77
fi
install_program "$bin"

postfix_dir=$work/postfix
chmod 755 "$work" # the Postfix daemons run as their own user
stop_all() {
    "$src/tests/online/postfix-instance.sh" stop "$postfix_dir" || true
    stop_started
}
trap stop_all EXIT

# The local update server (the build's UpdateServerHost) and mail on port 25, which
# the sandbox's network namespace keeps private.
serve_updates "$update_port" "$src/data"
"$src/tests/online/postfix-instance.sh" start "$postfix_dir" 25 \
    "virtual_mailbox_domains = $mail_domain" \
    "virtual_mailbox_maps = inline:{ $recipient=hosts/ }" >"$out/postfix.log" 2>&1 ||
    fail "postfix did not start: $(cat "$out/postfix.log")"

# window_named <title>: the program's visible window with exactly this title.
window_named() {
    local w
    for w in $(xdotool search --onlyvisible --classname marlowen 2>/dev/null); do
        [ "$(xdotool getwindowname "$w")" = "$1" ] && echo "$w" && return
    done
}
has_window() { [ -n "$(window_named "$1")" ]; }

# 1. First start and the first update.
start_program
choose 3 # Protection, Contribute host..., Update hosts...
wait_for 100 has_window Marlowen || fail "no restart message"
shot restart-message
box=$(window_named Marlowen)
xdotool windowfocus --sync "$box" key Return
wait_for 100 exited || fail "the program did not end after the update"
cmp "$prog/mlw_hosts.dat" "$src/data/mlw_data/hosts.dat" || fail "block list differs"
grep -q '"Enabled"="True"' "$XDG_CONFIG_HOME/marlowen/registry.reg" || fail "Enabled not stored"

# 2. The next start switches protection on.
start_program
wait_for 100 grep -q '^127.0.0.1 localhost' /etc/hosts || fail "hosts file not protected"
grep -q 'analytics.163.com' /etc/hosts || fail "block list not in the hosts file"
# The menu opens only once switching protection on has ended with its status window.
wait_for 100 no_window '^Marlowen -- Status$' || fail "protection did not finish switching on"
sleep 0.5
shot protected

# 3. A contribution through the window.
choose 2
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
wait_for 100 no_window '^Marlowen -- Status$' || fail "the wait window stays open"

choose 8 # ... About..., Exit
wait_for 100 exited || fail "the program did not exit"
echo "e2e online: passed"
