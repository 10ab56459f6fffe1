#!/usr/bin/env bash
# Runs one GoogleTest binary for CTest and keeps CTest honest about it:
# - a non-zero exit fails;
# - a run in which no test passed fails (a filter that matches nothing makes
#   GoogleTest exit 0 with "0 tests");
# - a run with skipped tests exits 77, which CTest shows as "Skipped"
#   (SKIP_RETURN_CODE), never as "Passed".
set -uo pipefail

log=$(mktemp)
trap 'rm -f "$log"' EXIT

"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  exit "$status"
fi

passed=$(sed -n 's/^\[  PASSED  \] \([0-9][0-9]*\) tests\{0,1\}\..*/\1/p' "$log" | tail -n 1)
skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9][0-9]*\) tests\{0,1\}, listed below:.*/\1/p' "$log" | tail -n 1)
if [ -n "$skipped" ] && [ "$skipped" -gt 0 ]; then
  echo "run-gtest: $skipped test(s) skipped (reasons above): reported as skipped"
  exit 77
fi
if [ -z "$passed" ] || [ "$passed" -eq 0 ]; then
  echo "run-gtest: no test ran: failing"
  exit 1
fi
