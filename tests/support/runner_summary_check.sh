#!/usr/bin/env bash
# The test runner (tools/wine_test.sh) passes a test only when its program
# printed the test summary, whatever the exit code.
#   runner_summary_check.sh RUNNER BUILD_DIR PROBE.exe
set -u
runner=$1 build=$2 probe=$3
if ! "$runner" --build-dir "$build" "$probe" --gtest_filter=EarlyEndProbe.Passes; then
  echo "FAIL: a test that passed was not counted as passed"
  exit 1
fi
if out=$("$runner" --build-dir "$build" "$probe" --gtest_filter=EarlyEndProbe.EndsTheProgramWithZero 2>&1); then
  echo "$out"
  echo "FAIL: a program that ended with 0 before its summary was counted as passed"
  exit 1
fi
echo "$out"
grep -q "before its test summary" <<<"$out" || { echo "FAIL: the runner did not say why"; exit 1; }
echo "ok"
