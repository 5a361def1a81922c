#!/usr/bin/env bash
# Configures and builds one tree: scripts/build.sh BUILD_DIR [cmake options...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build}
shift || true
cmake -S "$here" -B "$here/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
# Progress lines only where someone watches; warnings and errors always show.
if [ -t 1 ]; then
  cmake --build "$here/$dir"
else
  cmake --build "$here/$dir" -- --quiet
fi
