#!/usr/bin/env bash
# Builds the Debian package marlowen_<version>_amd64.deb: a build of its own with
# Debian's hardening flags, installed to /usr, block list updates from the AdAway
# default list, stripped by CPack, library dependencies from dpkg-shlibdeps.
# Usage: tools/package.sh [build folder]   (default: build/package)
# The package is left in the build folder.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$src/build/package}")

# From the source folder, so the flags (their -ffile-prefix-map) are the same from
# wherever this is called.
cd "$src"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

cmake -S "$src" -B "$out" -G Ninja "${launcher[@]}" \
    -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DMLW_BUILD_TESTS=OFF -DMLW_BUILD_BENCH=OFF \
    -DUpdateUrl=https://adaway.org/hosts.txt >/dev/null
cmake --build "$out"
rm -f "$out"/marlowen_*.deb
(cd "$out" && cpack -G DEB >/dev/null)
ls "$out"/marlowen_*.deb
