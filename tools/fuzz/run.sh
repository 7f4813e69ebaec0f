#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each one, one after another, for
# SECONDS (default 60) on a scratch copy of its corpus.
#
#   tools/fuzz/run.sh [SECONDS] [TARGET...]      e.g. tools/fuzz/run.sh 300 fuzz_protocol
#
# New inputs stay in build-fuzz/corpus/<target>; crashes land in build-fuzz/crashes/<target>.
# Copy a crash file into tests/fuzz/corpus/<target>/ once its fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-60}
[[ $# -gt 0 ]] && shift
case $seconds in '' | *[!0-9]*) echo "usage: $0 [SECONDS] [TARGET...]" >&2; exit 2 ;; esac

all_targets=(fuzz_protocol fuzz_inbox_item fuzz_daemon_status fuzz_channel_config fuzz_draft_settings
             fuzz_dates fuzz_http_url fuzz_notification_body)
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=("${all_targets[@]}")
for target in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $target "* ]] || { echo "unknown target: $target" >&2; exit 2; }
done

# Longest input worth trying: a record file or a burst of protocol lines is a few KiB; a
# timestamp or a link much less.
max_len() {
  case $1 in
    fuzz_protocol) echo 512 ;;
    fuzz_inbox_item | fuzz_daemon_status | fuzz_channel_config) echo 16384 ;;
    fuzz_draft_settings) echo 2048 ;;
    fuzz_notification_body) echo 4096 ;;
    fuzz_http_url) echo 1024 ;;
    fuzz_dates) echo 128 ;;
  esac
}

if ! command -v clang++ >/dev/null; then
  sudo=; [[ $(id -u) -eq 0 ]] || sudo=sudo
  $sudo apt-get install -y --no-install-recommends clang
fi

build=build-fuzz
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DBURROWLY_FUZZ=ON -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
nice -n 19 cmake --build "$build" -j 2 --target "${targets[@]}"

# Throughput over report detail: no allocation stacks and a smaller quarantine make the
# allocation-heavy targets about a third faster. A crash file replays with full reports
# through the target binary and the default options, or through ctest -L fuzz.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:malloc_context_size=0:quarantine_size_mb=32:suppressions=$PWD/tests/support/asan.supp"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
summary=()
for target in "${targets[@]}"; do
  scratch="$build/corpus/$target"
  crashes="$build/crashes/$target"
  mkdir -p "$scratch" "$crashes"
  cp -n tests/fuzz/corpus/"$target"/* "$scratch"/ 2>/dev/null || true
  log="$build/$target.log"
  echo "== $target for ${seconds}s (log: $log)"
  set +e
  nice -n 19 "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/" "$scratch" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
  found=$(find "$crashes" -type f | sort)
  summary+=("$target: ${runs:-?} runs, ${cov:-no coverage line}, exit $rc${found:+, crash files:}")
  [[ -z $found ]] || summary+=("$found")
  if [[ $rc -ne 0 ]]; then
    status=1
    grep -E 'ERROR|property failed|detail:|SUMMARY' "$log" | head -20 || true
  fi
done
printf '%s\n' "${summary[@]}"
exit $status
