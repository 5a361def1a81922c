#!/usr/bin/env bash
# Configures and builds one tree: scripts/build.sh BUILD_DIR [cmake options...]
# Every tree starts from the one configuration below, so run.sh and test.sh
# share build/ and neither rebuilds what the other built; options given here
# come on top of it (CI's sanitizer tree, for one).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build}
shift || true
cmake -S "$here" -B "$here/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOL_WERROR=ON "$@" >/dev/null
# Progress lines only where someone watches; warnings and errors always show.
if [ -t 1 ]; then
  cmake --build "$here/$dir"
else
  echo "building in $dir/ (a first build takes a few minutes)"
  cmake --build "$here/$dir" -- --quiet
fi
