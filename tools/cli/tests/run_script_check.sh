#!/usr/bin/env bash
# scripts/run.sh passes its options to strflash-host and adds the sample
# image only when they name no image of their own. Run on a copy of the
# script beside stand-ins for the install and build steps and for the
# program, which records each command line it is given.
#   run_script_check.sh RUN_SH SCRATCH_DIR
set -euo pipefail
run_sh=$1
tree=$2
rm -rf "$tree"
mkdir -p "$tree/scripts" "$tree/build/tools/cli"
cp "$run_sh" "$tree/scripts/run.sh"
printf '#!/usr/bin/env bash\nexit 0\n' >"$tree/scripts/install-deps.sh"
cp "$tree/scripts/install-deps.sh" "$tree/scripts/build.sh"
log="$tree/calls.log"
cat >"$tree/build/tools/cli/strflash-host" <<STUB
#!/usr/bin/env bash
printf '[%s]' "\$@" >>"$log"
printf '|' >>"$log"
STUB
chmod +x "$tree/build/tools/cli/strflash-host"
tree=$(cd "$tree" && pwd)
S="$tree/build/sample.bin"

failed=0
# check EXPECTED ARGS...: EXPECTED is each call's words in brackets, each
# call ended by "|".
check() {
  local expected=$1
  shift
  : >"$log"
  bash "$tree/scripts/run.sh" "$@" >/dev/null
  local got
  got=$(cat "$log")
  if [ "$got" != "$expected" ]; then
    echo "run.sh $*:"
    echo "  expected $expected"
    echo "  got      $got"
    failed=1
  fi
}

make="[--make-sample][$S]|"
check "$make[--image][$S]|"
check "$make[--image][$S][--log]|" --log
check "[--image][my.bin]|" --image my.bin
check "[--log][--image=my.bin]|" --log --image=my.bin
check "[--make-sample][f.bin][1]|" --make-sample f.bin 1
check "[--make-sample=f.bin]|" --make-sample=f.bin
check "[--library][x.so][--image][my file.bin]|" --library x.so --image "my file.bin"
# Words that only look like those options leave the sample in.
check "$make[--image][$S][--images]|" --images
check "$make[--image][$S][--base=--image]|" --base=--image
check "$make[--image][$S][--][--image][my.bin]|" -- --image my.bin
[ $failed -eq 0 ] && echo "run.sh passes every option through"
exit $failed
