#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when missing.
# Usage: tools/deps.sh [build|run|test]
set -euo pipefail
what=${1:-test}

pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libcurl4-openssl-dev libssl-dev
      fonts-liberation python3)
if [ "$what" = run ] || [ "$what" = test ]; then
    pkgs+=(xvfb trayer xdotool x11-utils dbus)
fi
if [ "$what" = test ]; then
    pkgs+=(clang libclang-rt-14-dev imagemagick iproute2 util-linux curl postfix chromium firefox-esr)
    # The tray's StatusNotifierItem tests: a watcher and host in Python.
    pkgs+=(python3-gi)
    # The number conversions: a decimal-comma locale.
    pkgs+=(locales)
    # The real-browser pop-up test talks to the browsers over WebSocket.
    pkgs+=(python3-websocket)
    # The package: built by CPack, checked, installed into a fresh Debian 12 root.
    pkgs+=(dpkg-dev lintian appstream mmdebstrap)
    # The server's tests watch its system calls.
    pkgs+=(strace)
fi

# The number conversions are tested under a decimal-comma locale.
need_locale() {
    [ "$what" = test ] && [ "$(id -u)" -eq 0 ] && command -v locale-gen >/dev/null &&
        ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'
}
make_locale() {
    if need_locale; then
        sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
        grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >>/etc/locale.gen
        locale-gen >/dev/null
    fi
}
trap make_locale EXIT

missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    # The mail tests run their own private Postfix; the system one stays unconfigured.
    echo "postfix postfix/main_mailer_type select No configuration" | debconf-set-selections
    apt-get -o DPkg::Lock::Timeout=900 update -qq
    apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get install -y ${missing[*]}" >&2
    exit 1
fi
