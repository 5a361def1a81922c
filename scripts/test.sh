#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" build -DZOL_WERROR=ON
cd "$here/build"
ctest --output-on-failure -j "$(nproc)"
