#!/usr/bin/env bash
# Second half of package_test.sh, in its private mount namespace: a fresh Debian 12
# root, the package installed there with apt, the user's run, the purge.
set -euo pipefail
root=$MLW_PKG_ROOT
began=$MLW_PKG_BEGAN
skip() { echo "package test: $*; skipped"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
phase() { echo "== $* ($(($(date +%s) - began)) s)"; }
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"; }

phase "a fresh Debian 12 root"
rm -rf "$root"
mmdebstrap --quiet --variant=minbase --skip=cleanup/apt/lists bookworm "$root" "$MLW_PKG_SOURCES" ||
    skip "mmdebstrap cannot make a root here (no package mirror?)"

# The root's own hosts file, whose lines the program must keep, and no services.
printf '127.0.0.1\tlocalhost\n127.0.1.1\tpackage-test\n::1\tlocalhost ip6-localhost ip6-loopback\n' \
    >"$root/etc/hosts"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
mount -t proc proc "$root/proc"
cp "$MLW_PKG_DEB" "$root/tmp/"
deb=/tmp/$(basename "$MLW_PKG_DEB")

phase "apt-get install"
# The package with its dependencies from the mirror, and the virtual desktop.
if ! in_root apt-get install -y -q --no-install-recommends "$deb" \
    xvfb trayer xdotool x11-utils python3 iproute2 >"$root/tmp/apt.log" 2>&1; then
    tail -30 "$root/tmp/apt.log" >&2
    fail "apt-get cannot install the package"
fi
grep -i "marlowen:" "$root/tmp/apt.log" || true # the maintainer scripts' warnings
in_root getcap /usr/bin/marlowen | grep -q cap_net_bind_service ||
    fail "the binary lacks cap_net_bind_service"
in_root getfacl -p /etc/hosts | grep -q '^group:marlowen:rw-' ||
    fail "the group marlowen cannot write /etc/hosts"
# The browser agent: each host manifest names the installed host.
agent_manifests=(/etc/chromium/native-messaging-hosts/org.marlowen.browser_host.json
    /usr/lib/mozilla/native-messaging-hosts/org.marlowen.browser_host.json)
for m in "${agent_manifests[@]}"; do
    host=$(sed -n 's/.*"path": *"\([^"]*\)".*/\1/p' "$root$m" 2>/dev/null || true)
    [ -n "$host" ] && [ -x "$root$host" ] || fail "$m does not name an installed host"
done
[ -f "$root/usr/share/marlowen/browser-agent/manifest.json" ] &&
    [ -f "$root/usr/share/marlowen/marlowen-browser-agent.xpi" ] ||
    fail "the browser extension is not installed"
in_root useradd --create-home --groups marlowen --shell /bin/bash alice
umount "$root/proc"

phase "the user's run (no network from here on)"
mkdir -p "$root/tmp/mlw-test/shots" "$root/tmp/.X11-unix"
chmod 1777 "$root/tmp/.X11-unix"
in_root chown alice: /tmp/mlw-test/shots
cp "$MLW_PKG_SRC/tests/e2e/scenarios.py" "$MLW_PKG_HERE/as_user.py" "$MLW_PKG_HERE/as_user.sh" \
    "$root/tmp/mlw-test/"
shots=$root/tmp/mlw-test/shots
rc=0
unshare -p -n --fork --mount-proc="$root/proc" chroot "$root" /bin/sh -c '
    ip link set lo up &&
    exec runuser -u alice -- env -i PATH=/usr/bin:/bin HOME=/home/alice USER=alice \
        LANG=C.UTF-8 /bin/bash /tmp/mlw-test/as_user.sh' || rc=$?
rm -rf "${MLW_PKG_SHOTS:?}"
cp -r "$shots" "$MLW_PKG_SHOTS" 2>/dev/null || true
[ $rc -eq 0 ] || fail "the user's run failed ($rc)"

phase "apt-get purge"
in_root apt-get purge -y -q marlowen >/dev/null || fail "apt-get purge failed"
if in_root getfacl -p /etc/hosts | grep -q marlowen; then
    fail "the ACL entry of the group marlowen is still on /etc/hosts"
fi
[ ! -e "$root/usr/bin/marlowen" ] || fail "the binary is still there"
for m in "${agent_manifests[@]}"; do
    [ ! -e "$root$m" ] || fail "$m is still there"
done
phase "passed"
rm -rf "$root"
