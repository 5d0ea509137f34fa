#!/usr/bin/env bash
# Builds and runs every test: the default preset, then the sanitizer preset.
# Usage: tools/test.sh [preset...]   (default: default asan)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(default asan)
for p in "${presets[@]}"; do
    echo "== preset $p"
    cmake --preset "$p" >/dev/null
    cmake --build --preset "$p"
    ctest --preset "$p" -j2
done
