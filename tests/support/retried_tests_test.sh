#!/usr/bin/env bash
# scripts/retried-tests names the test that passed on a retry, and neither the one that always
# passed, nor one that skipped itself, nor the one that failed every try.
set -euo pipefail
got="$("$1" "$2")"
echo "$got"
grep -qx '  flaky' <<<"$got"
! grep -q 'good\|bad' <<<"$got"
