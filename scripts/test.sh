#!/usr/bin/env bash
# Builds everything (warnings are errors) and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" build
cd "$here/build"
ctest --output-on-failure -j "$(nproc)"
