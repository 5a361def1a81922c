#!/usr/bin/env bash
# Builds the library and its command-line host, writes the sample image into
# the build tree and programs and checks it on the simulated target. It
# builds build/ as test.sh does, so the two never rebuild for each other.
# Options go to strflash-host; when they name an image of their own (--image
# or --make-sample, alone or with "=VALUE") the sample is neither written nor
# given.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" build
host="$here/build/tools/cli/strflash-host"
sample="$here/build/sample.bin"
# strflash-host never takes a word that begins with "--" for the value of an
# option, so each such word before "--" (which ends the options) is one.
for arg in "$@"; do
  case $arg in
    --) break ;;
    --image | --image=* | --make-sample | --make-sample=*) exec "$host" "$@" ;;
  esac
done
"$host" --make-sample "$sample"
"$host" --image "$sample" "$@"
