#!/usr/bin/env bash
# Runs a test program under scripts/wine-run, the way ctest does. A test run
# passes only with the program's test summary. A listing of the program's
# tests (ctest's discovery before each run) that fails is tried again: one
# failed listing would end the whole run before any test ran.
#   wine_test.sh --build-dir DIR program.exe [args...]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case " $* " in
  *" --gtest_list_tests "*) ;;
  *) exec "$root/scripts/wine-run" "${@:1:2}" --gtest "${@:3}" ;;
esac
out=$(mktemp)
trap 'rm -f "$out"' EXIT
rc=1
for pause in 1 2 4 8; do
  "$root/scripts/wine-run" "$@" >"$out" 2>&1
  rc=$?
  if [ $rc -eq 0 ]; then cat "$out"; exit 0; fi
  sleep "$pause"
done
cat "$out"
exit $rc
