#!/usr/bin/env bash
# Puts the native host manifests of a build tree into the current user's
# folders, so Chromium and Firefox of this user start the host from the build
# tree (the installed package puts its own in the system folders).
# Usage: tools/browser-agent-user.sh [--remove] [build-dir]   (default: build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
remove=0
if [ "${1:-}" = --remove ]; then
    remove=1
    shift
fi
build=${1:-build/default}
name=org.marlowen.browser_host.json
src=$build/browser-agent/build
chromium=${XDG_CONFIG_HOME:-$HOME/.config}/chromium/NativeMessagingHosts
firefox=$HOME/.mozilla/native-messaging-hosts

if [ $remove -eq 1 ]; then
    rm -f "$chromium/$name" "$firefox/$name"
    echo "removed $chromium/$name and $firefox/$name"
    exit 0
fi
[ -f "$src/chromium/$name" ] || { echo "no host manifests in $src: build first" >&2; exit 1; }
mkdir -p "$chromium" "$firefox"
install -m 644 "$src/chromium/$name" "$chromium/$name"
install -m 644 "$src/firefox/$name" "$firefox/$name"
echo "host manifests installed for $(id -un):"
echo "  $chromium/$name"
echo "  $firefox/$name"
echo "Chromium: chrome://extensions, Developer mode, Load unpacked: $PWD/browser-agent/extension"
echo "Firefox:  about:debugging, This Firefox, Load Temporary Add-on: $build/browser-agent/marlowen-browser-agent.xpi"
