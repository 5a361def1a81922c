#!/usr/bin/env bash
# Builds the library and runs its main program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" build
"$here/build/tools/demo/runtime_demo"
