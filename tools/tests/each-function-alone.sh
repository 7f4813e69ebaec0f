#!/usr/bin/env bash
# Runs every test function of every unit-test executable on its own, each in a fresh
# process, so a function that passes only after another one has set something up (a
# registered meta-type, a cached value, a file left behind) shows up.
#
#   bash tools/tests/each-function-alone.sh [BUILD_DIR] [NAME_REGEX]
#
# Uses the environment CTest gives each test. Prints one line per failing function and a
# summary; exits 1 when any function fails alone.
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
filter=${2:-.}

failed=0
total=0
# CTest's own description of each unit test: its command and environment.
while IFS=$'\t' read -r name command environment; do
  [[ $name =~ $filter ]] || continue
  mapfile -t functions < <(env $environment "$command" -functions 2>/dev/null | sed -n 's/()$//p')
  for fn in "${functions[@]}"; do
    total=$((total + 1))
    if ! out=$(cd "$build" && timeout 300 env $environment "$command" "$fn" 2>&1); then
      failed=$((failed + 1))
      echo "FAIL $name::$fn"
      grep -E 'FAIL!|Loc:' <<<"$out" | head -4 | sed 's/^/    /'
    fi
  done
done < <(ctest --test-dir "$build" -L unit -LE fuzz --show-only=json-v1 | python3 -c '
import json, sys
for t in json.load(sys.stdin)["tests"]:
    env = next((p["value"] for p in t.get("properties", []) if p["name"] == "ENVIRONMENT"), [])
    print(t["name"], t["command"][0], " ".join(env), sep="\t")
')

echo "$((total - failed)) of $total functions pass alone"
[ "$failed" -eq 0 ]
