#!/usr/bin/env bash
# The Debian package as a user meets it: built, checked by lintian, installed with apt
# into a fresh Debian 12 root, used there by a normal user in the group marlowen
# (protection on through the tray menu, a blocked request answered on port 80, Exit),
# then purged.
# Usage: package_test.sh <source folder> <work folder>
# Exit status: 0 passed, 1 failed, 77 skipped (not root, no mmdebstrap, no namespaces,
# no package mirror).
set -euo pipefail
src=$(cd "$1" && pwd)
work=$2
here=$(cd "$(dirname "$0")" && pwd)
began=$(date +%s)

skip() { echo "package test: $*; skipped"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
phase() { echo "== $* ($(($(date +%s) - began)) s)"; }

[ "$(id -u)" -eq 0 ] || skip "needs root"
for tool in mmdebstrap unshare chroot lintian appstreamcli dpkg-buildflags dpkg-shlibdeps cpack; do
    command -v "$tool" >/dev/null || skip "$tool is missing"
done
unshare -m -p -n --fork true 2>/dev/null || skip "private namespaces are not allowed here"
sources=
for f in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list; do
    [ -s "$f" ] && { sources=$f; break; }
done
[ -n "$sources" ] || skip "no apt sources file on this machine"

mkdir -p "$work"
phase "building the package"
deb=$("$src/tools/package.sh" "$work/build" | tail -1)
[ -f "$deb" ] || fail "no package was built"
case "$(basename "$deb")" in marlowen_*_amd64.deb) ;; *) fail "package name $deb" ;; esac

phase "lintian"
lintian --fail-on error,warning "$deb" || fail "lintian reports errors or warnings"
appstreamcli validate --no-net "$src/packaging/"*.metainfo.xml >/dev/null ||
    fail "appstreamcli rejects the metainfo"

# The rest runs in a mount namespace of its own, so nothing mounted for the root
# outlives the test.
root=$work/root
export MLW_PKG_ROOT=$root MLW_PKG_DEB=$deb MLW_PKG_SOURCES=$sources MLW_PKG_HERE=$here
export MLW_PKG_SRC=$src MLW_PKG_BEGAN=$began MLW_PKG_SHOTS=$work/shots
exec unshare -m --propagation private "$here/in_root.sh"
