#!/usr/bin/env bash
# Configures, builds and tests one preset (default: "default").
#   scripts/test.sh [PRESET] [extra ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
shift || true
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)"
ctest --preset "$preset" -j2 --timeout 600 "$@"
