#!/usr/bin/env bash
# As a user, through the tray menu: "Edit hosts..." shows the block list, Add + Save
# change the block list file and the protected hosts file; "Settings..." with a
# background colour and Save changes what the replacement server sends.
# Runs inside tools/sandbox.sh. Usage: editor_settings.sh <marlowen binary>
set -euo pipefail
# shellcheck source=lib.sh source-path=SCRIPTDIR
. "$(dirname "$0")/lib.sh"
install_program "$1"
mkdir -p "$XDG_CONFIG_HOME/marlowen"
printf '# e2e list\r\n\r\n127.0.0.1 one.test\r\n127.0.0.1 two.test\r\n127.0.0.1 three.test\r\n' \
    >"$prog/mlw_hosts.dat"
# A later start with protection on, serving the logo, no cache clearing.
cat >"$XDG_CONFIG_HOME/marlowen/registry.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Marlowen]
"First_Run"="False"
"Enabled"="True"
"Use_Server"="1"
"Server_Mode"="1"
"Background"="16777215"
"Ad_Count"="1"
"Pop_Count"="1"
"Clear_IE"="False"
"Version"="1.5"
"Block_Popups"="False"

REG

# click <window> <x> <y> [button]: a click at client coordinates of a window
click() {
    xdotool mousemove --window "$1" "$2" "$3" sleep 0.2 click "${4:-1}"
    sleep 0.3
}
start_program
trap stop_started EXIT
wait_for 200 grep -q 'one.test' /etc/hosts || fail "protection did not come on"

# Edit hosts... (Protection, Contribute, Update, Edit)
choose 4
wait_for 100 window '^Marlowen -- Hosts \(3\)$' || fail "no editor with the count caption"
editor=$(window '^Marlowen -- Hosts \(3\)$')
sleep 0.5
shot editor
click "$editor" 108 20 # Add
wait_for 100 window '^Marlowen$' || fail "no input box"
xdotool type --delay 50 'new.test'
xdotool key Return
sleep 0.5
click "$editor" 63 20 # Save
wait_for 200 grep -q 'new.test' /etc/hosts || fail "the hosts file did not get the new host"
grep -q $'^127.0.0.1 new.test\r$' "$prog/mlw_hosts.dat" || fail "the block list file lacks the new host"
wait_for 100 window '^Marlowen -- Hosts \(4\)$' || fail "no count caption after Save"
click "$editor" 211 20 # Close
wait_for 100 bash -c "! xdotool search --onlyvisible --name '^Marlowen -- Hosts' >/dev/null" ||
    fail "the editor did not close"

echo "e2e: editor passed"

# Settings... (Protection, Contribute, Update, Edit, Restore, Settings)
choose 6
wait_for 100 window '^Marlowen -- Protection Configuration$' || fail "no settings window"
settings=$(window '^Marlowen -- Protection Configuration$')
sleep 0.5
shot settings-general
click "$settings" 125 20  # the "Advertisements" tab
click "$settings" 46 99   # "Background color:"
shot settings-ads
click "$settings" 182 99  # the colour box
wait_for 100 window '^Marlowen -- Select a color$' || fail "no colour dialog"
sleep 0.5
shot colour-dialog
xdotool key alt+h ctrl+a
xdotool type --delay 50 '#3366cc'
xdotool key Return
sleep 0.5
window '^Marlowen -- Select a color$' >/dev/null && fail "the colour dialog stayed open"
shot settings-colour
click "$settings" 272 228 # Save
wait_for 100 bash -c "! xdotool search --onlyvisible --name '^Marlowen -- Protection' >/dev/null" ||
    fail "the settings window did not close"
reply=$(curl -s --http0.9 --max-time 5 http://127.0.0.1/) || fail "no reply from the server"
[ "$reply" = $'<html><body bgcolor=#3366CC></html>\r' ] || fail "server sent: $reply"
grep -q '"Server_Mode"="2"' "$XDG_CONFIG_HOME/marlowen/registry.reg" || fail "Server_Mode not stored"
grep -q '"Background"="13395507"' "$XDG_CONFIG_HOME/marlowen/registry.reg" ||
    fail "Background not stored"
echo "e2e: settings passed"
