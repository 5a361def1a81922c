#!/usr/bin/env bash
# Builds the library and its command-line host, writes the sample image into
# the build tree and programs and checks it on the simulated target. It
# builds build/ as test.sh does, so the two never rebuild for each other.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" build
host="$here/build/tools/cli/strflash-host"
sample="$here/build/sample.bin"
"$host" --make-sample "$sample"
"$host" --image "$sample" "$@"
