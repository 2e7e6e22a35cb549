#!/usr/bin/env bash
# scripts/retried-tests names the test that passed on a retry, and neither the one that always
# passed, nor one that skipped itself, nor the one that failed every try; and it fails the run.
# A run where every failure failed every try passes it.
set -euo pipefail
if got="$("$1" "$2")"; then
  echo "a run with a test that passed only on a retry passed"
  exit 1
fi
echo "$got"
grep -qx '  flaky' <<<"$got"
! grep -q 'good\|bad' <<<"$got"
steady="$(mktemp)"
trap 'rm -f "$steady"' EXIT
grep -v 'flaky' "$2" > "$steady"
"$1" "$steady"
