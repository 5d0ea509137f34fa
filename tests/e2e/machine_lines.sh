#!/usr/bin/env bash
# Runs inside tools/sandbox.sh: the machine's own lines of the hosts file (its host
# name, the IPv6 loopback, a name of the local network) keep resolving through every
# write of the real program, driven through its tray menu:
#   first start and Exit; protection on; a line added below the marker by hand;
#   protection off; on again and "Update hosts..." with the published LF list from a
#   local update server; that list opened in the editor and saved; Exit.
# Usage: machine_lines.sh <marlowen binary> <UpdateServerHost>
# Exit 77 (skipped) when the build's update server is not local.
set -euo pipefail
# shellcheck source=lib.sh source-path=SCRIPTDIR
. "$(dirname "$0")/lib.sh"
bin=$1
update_port=$(local_port "$2")
if [ -z "$update_port" ]; then
    echo "e2e machine lines: the build's update server is not local; skipped" >&2
    exit 77
fi
install_program "$bin"
mkdir -p "$work/www/mlw_data"
printf '127.0.0.1 ads.example.test\r\n' >"$prog/mlw_hosts.dat"
# The list as published: LF line ends.
cp "$src/tests/data/ad-hosts-sample.txt" "$work/www/mlw_data/hosts.dat"
trap stop_started EXIT

# The sandbox's own host name, and a hosts file as Debian writes it plus a LAN name.
hostname mlw-box
printf '127.0.0.1\tlocalhost\n127.0.1.1\tmlw-box\n\n::1     localhost ip6-localhost ip6-loopback\n192.168.77.20\tnas.lan\n' >/etc/hosts
marker='# Marlowen: the lines below are this machine'"'"'s own and are kept'
own=$'127.0.0.1\tlocalhost\r\n127.0.1.1\tmlw-box\r\n\r\n::1     localhost ip6-localhost ip6-loopback\r\n192.168.77.20\tnas.lan\r\n'
neutral=$'# Marlowen\r\n127.0.0.1 localhost\r\n'"$marker"$'\r\n'"$own"

serve_updates "$update_port" "$work/www"

# resolves <name> <address>: what a program on this machine gets for the name
resolves() {
    local got
    got=$(getent ahosts "$1" | awk '{print $1}' | sort -u | tr '\n' ' ')
    grep -qw -- "$2" <<<"$got" || fail "$1 resolves to '${got}', not $2 ($3)"
}
machine_resolves() {
    [ "$(hostname)" = mlw-box ] || fail "the sandbox's host name"
    resolves "$(hostname)" 127.0.1.1 "$1"
    resolves nas.lan 192.168.77.20 "$1"
    resolves ip6-localhost ::1 "$1"
    resolves localhost 127.0.0.1 "$1"
}
hosts_is() { [ "$(cat /etc/hosts; echo .)" = "$1." ]; }

exit_program() {
    choose 8 # Protection, Contribute, Update, Edit, Restore, Settings, About, Exit
    wait_for 100 exited || fail "the program did not exit"
}

# 1. First start, Exit: the neutral form keeps the machine's lines.
start_program
wait_for 100 test -s "$prog/mlw_backup.dat" || fail "no backup"
exit_program
hosts_is "$neutral" || fail "after the first Exit: not the neutral form with the machine's lines"
machine_resolves "after the first Exit"

# 2. Protection on.
start_program
choose 1 Right
wait_for 200 grep -q 'ads.example.test' /etc/hosts || fail "protection did not come on"
hosts_is $'127.0.0.1 ads.example.test\r\n\r\n127.0.0.1 localhost\r\n'"$marker"$'\r\n'"$own" ||
    fail "protected form"
resolves ads.example.test 127.0.0.1 "protection on"
machine_resolves "protection on"
shot protected

# 3. The user adds a line below the marker.
printf '10.20.30.40\tdev.lan\n' >>/etc/hosts
own+=$'10.20.30.40\tdev.lan\r\n'
neutral+=$'10.20.30.40\tdev.lan\r\n'

# 4. Protection off.
choose 1 Right Down
wait_for 100 hosts_is "$neutral" || fail "after switching off: not the neutral form with the lines"
machine_resolves "after switching off"
resolves dev.lan 10.20.30.40 "after switching off"

# 5. On again, and the update with the published LF list.
choose 1 Right
wait_for 200 grep -q 'ads.example.test' /etc/hosts || fail "protection did not come on again"
choose 3 # Update hosts...
wait_for 300 grep -q 'log-collector.svctr.zynga.com' /etc/hosts || fail "the update did not reach the hosts file"
wait_for 200 no_window '^Marlowen -- Status$' || fail "switching on after the update did not end"
cmp "$prog/mlw_hosts.dat" "$work/www/mlw_data/hosts.dat" || fail "block list differs from the served one"
resolves analytics.163.com 127.0.0.1 "after the update"
resolves log-collector.svctr.zynga.com 127.0.0.1 "after the update"
machine_resolves "after the update"
resolves dev.lan 10.20.30.40 "after the update"
[ "$(tail -c ${#own} /etc/hosts; echo .)" = "$own." ] || fail "the machine's lines are not last after the update"
shot updated

# 6. The LF list in the editor: every host is a row; Save keeps them all.
choose 4 # Edit hosts...
wait_for 100 window '^Marlowen -- Hosts \(6540\)$' || fail "the editor does not show the 6540 hosts"
editor=$(window '^Marlowen -- Hosts \(6540\)$')
sleep 0.5
shot editor
xdotool mousemove --window "$editor" 63 20 sleep 0.2 click 1 # Save
wait_for 100 grep -q $'^127.0.0.1 log-collector.svctr.zynga.com\r$' "$prog/mlw_hosts.dat" ||
    fail "the saved block list lacks the last host"
[ "$(grep -c $'^127.0.0.1 ' "$prog/mlw_hosts.dat")" = 6540 ] || fail "the saved list lost hosts"
wait_for 300 grep -q $'^127.0.0.1 log-collector.svctr.zynga.com\r$' /etc/hosts ||
    fail "the hosts file was not rebuilt from the saved list"
wait_for 200 no_window '^Marlowen -- Status$' || fail "switching on after Save did not end"
resolves crash.163.com 127.0.0.1 "after Save"
machine_resolves "after Save"
xdotool mousemove --window "$editor" 211 20 sleep 0.2 click 1 # Close
wait_for 100 no_window '^Marlowen -- Hosts' || fail "the editor did not close"

# 7. Exit.
exit_program
hosts_is "$neutral" || fail "after Exit: not the neutral form with the lines"
machine_resolves "after Exit"
resolves dev.lan 10.20.30.40 "after Exit"
echo "e2e machine lines: passed"
