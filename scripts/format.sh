#!/usr/bin/env bash
# Formats the lines a change touches with the project's .clang-format, and
# nothing else, so that new code looks like its neighbours without whole
# files being rewritten:
#   scripts/format.sh            lines changed since the branch left main
#                                (commits, index and working tree); the
#                                working tree is rewritten
#   scripts/format.sh --staged   lines in the index that differ from HEAD;
#                                the result lands in the working tree, to be
#                                added again
#   scripts/format.sh --check    with either of the above: only shows the
#                                change it would make, and fails when it
#                                would make one
#   scripts/format.sh ... BASE   compares with BASE instead of main
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

staged=0
check=0
base=""
for arg in "$@"; do
  case "$arg" in
    --staged) staged=1 ;;
    --check) check=1 ;;
    -h | --help)
      sed -n '2,15p' "$0"
      exit 0
      ;;
    -*)
      echo "format.sh: unknown option $arg" >&2
      exit 2
      ;;
    *) base=$arg ;;
  esac
done

binary=""
for candidate in clang-format clang-format-14; do
  if command -v "$candidate" > /dev/null 2>&1; then
    binary=$(command -v "$candidate")
    break
  fi
done
if [ -z "$binary" ] || ! git clang-format -h > /dev/null 2>&1; then
  echo "format.sh: clang-format and git clang-format are needed (scripts/install-deps.sh installs them)" >&2
  exit 2
fi

args=(--binary "$binary" --extensions c,cc,cpp,h,hpp)
if [ "$staged" = 1 ]; then
  args+=(--staged "${base:-HEAD}")
else
  # The point where the branch left main, so that lines main changed since
  # are not taken for this change's own.
  args+=(--force "$(git merge-base HEAD "${base:-main}")")
fi

if [ "$check" = 1 ]; then
  out=$(git clang-format --diff "${args[@]}")
  case "$out" in
    "" | "no modified files to format" | "clang-format did not modify any files") exit 0 ;;
  esac
  printf '%s\n' "$out"
  exit 1
fi
git clang-format "${args[@]}"
