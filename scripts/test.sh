#!/usr/bin/env bash
# Installs what is missing (one apt step), builds, and runs every test stage: the unit and
# process tests in a normal build, again under AddressSanitizer + UBSan and again under
# ThreadSanitizer (suppressions with their reasons in tests/tsan.supp), a short run of every
# fuzz target, the real-kernel drive test, then the Debian package and its check. A failed stage does not stop the later ones.
# Ends with a summary of every stage and a last line "N passed, M failed" over all of them;
# exit status 0 only when nothing failed.
# Usage: scripts/test.sh   (TW_FUZZ_SECONDS: seconds per fuzz target, default 20)
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
fuzz_seconds=${TW_FUZZ_SECONDS:-20}
logs="$repo/build/test-logs"
mkdir -p "$logs"
summary="$logs/summary.txt"
: >"$summary"
started=$SECONDS
total_passed=0
total_failed=0
failed_stages=()
built_flavours=" "

# record LABEL PASSED FAILED SKIPPED [NOTE...]: the summary line of a stage (or of one fuzz
# target), added to the totals.
record() {
  local label=$1 passed=$2 failed=$3 skipped=$4 status=ok
  shift 4
  if [ "$failed" -gt 0 ]; then
    status=FAILED
    failed_stages+=("$label")
  elif [ "$passed" -eq 0 ] && [ "$skipped" -gt 0 ]; then
    status=SKIPPED
  fi
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  local counts="$passed passed, $failed failed"
  [ "$skipped" -eq 0 ] || counts+=", $skipped skipped"
  printf '%-8s %s: %s%s\n' "$status" "$label" "$counts" "${1:+; $*}" >>"$summary"
}

stage() {
  local name=$1
  shift
  echo
  echo "=== $name ($(date +%H:%M:%S))"
  "$@"
}

# ---- the stages ---------------------------------------------------------------------------

install_packages() {
  if "$repo/scripts/install-deps.sh" test; then
    echo "ok       packages: every package of scripts/install-deps.sh test is installed" >>"$summary"
  else
    record "packages" 0 1 0 "not all installed (see above); later stages may fail or skip"
  fi
}

# Unit and process tests of one build flavour (scripts/build.sh), with the reasons of skips.
ctest_flavour() {
  local flavour=$1 label="unit and process tests, $1 build" build passed failed skipped
  if ! build=$("$repo/scripts/build.sh" "$flavour"); then
    record "$label" 0 1 0 "the build failed (the compiler's errors are above)"
    return
  fi
  built_flavours+="$flavour "
  rm -f "$build/test-results.xml"
  (cd "$build" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     TSAN_OPTIONS="suppressions=$repo/tests/tsan.supp second_deadlock_stack=1" \
     ctest --output-on-failure -j "$jobs" --output-junit "$build/test-results.xml")
  python3 "$repo/scripts/lib/ctest_summary.py" "$build/test-results.xml" >"$logs/ctest-$flavour.txt"
  read -r passed failed skipped <"$logs/ctest-$flavour.txt" || true
  if [ -z "${skipped:-}" ]; then
    record "$label" 0 1 0 "no test results could be read from $build/test-results.xml"
  elif [ $((passed + failed + skipped)) -eq 0 ]; then
    record "$label" 0 1 0 "no tests were found"
  else
    record "$label" "$passed" "$failed" "$skipped"
  fi
  tail -n +2 "$logs/ctest-$flavour.txt" >>"$summary"
}

# Every fuzz target for a short while; one summary line per target.
fuzz_targets() {
  local log="$logs/fuzz.txt" line name
  "$repo/scripts/fuzz.sh" "$fuzz_seconds" | tee "$log"
  if ! grep -q '^fuzz [a-z_]*: ' "$log"; then
    record "fuzzing" 0 1 0 "no fuzz target ran (the build's errors are above)"
    return
  fi
  while IFS= read -r line; do
    name=${line%%:*}
    case "$line" in
      *": ok"*) record "$name" 1 0 0 "${line#*: ok, }" ;;
      *) record "$name" 0 1 0 "${line#*: }" ;;
    esac
  done < <(grep '^fuzz [a-z_]*: ' "$log")
}

# The real-kernel drive test on the binaries of one build flavour.
rig_test() {
  local flavour=$1 label="real-kernel drive test" log="$logs/rig.txt" status counts
  case "$built_flavours" in
    *" $flavour "*) ;;
    *) record "$label" 0 0 1 "not run: the $flavour build failed"; return ;;
  esac
  "$repo/tests/rig/run_rig_test.sh" "$repo/build/$flavour/bin/TarnwatchService" | tee "$log"
  status=${PIPESTATUS[0]}
  if [ "$status" -eq 77 ]; then
    record "$label" 0 0 1 "$(sed -n 's/^SKIP rig: //p' "$log" | head -n 1)"
    return
  fi
  counts=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -n 1)
  if [ -z "$counts" ]; then
    record "$label" 0 1 0 "the test ended without its result (exit status $status)"
  else
    record "$label" "${counts%% *}" "$(echo "$counts" | cut -d' ' -f3)" 0
  fi
  grep '^FAIL ' "$log" | head -n 10 | sed 's/^/    /' >>"$summary"
}

# The Debian package built from a release configuration and checked (files, dependencies, unit,
# lintian).
package_check() {
  local log="$logs/package.txt"
  if "$repo/scripts/package.sh" 2>&1 | tee "$log"; then
    record "Debian package" 1 0 0 "$(tail -n 1 "$log")"
  else
    record "Debian package" 0 1 0 "see $log"
  fi
}

# ---- the list: one line per stage, in order ------------------------------------------------
stage "packages" install_packages
stage "unit and process tests, debug build" ctest_flavour debug
stage "unit and process tests, AddressSanitizer + UBSan build" ctest_flavour sanitize
stage "unit and process tests, ThreadSanitizer build" ctest_flavour thread
stage "fuzzing the code that meets untrusted bytes, $fuzz_seconds s per target" fuzz_targets
stage "real-kernel drive test" rig_test debug
stage "Debian package" package_check

echo
echo "=== summary (whole run $((SECONDS - started)) s; logs in $logs)"
cat "$summary"
if [ ${#failed_stages[@]} -gt 0 ]; then
  text="FAILED: ${failed_stages[0]}"
  for name in "${failed_stages[@]:1}"; do text+="; $name"; done
  echo "$text"
else
  echo "every stage passed"
fi
echo "$total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
