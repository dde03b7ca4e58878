#!/usr/bin/env bash
# Runs the same small programs in the script language (through script-run, compile included) and
# in Lua (lua5.4 and luajit), checks that they print the same, and prints the times and ratios.
#   bench/script/compare_lua.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
run=$build/bin/script-run
[ -x "$run" ] || { echo "script-run not built at $run" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
seconds() {                                    # seconds one command takes; its output goes to $tmp/out
  local start end
  start=$(date +%s.%N)
  "$@" > "$tmp/out"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

printf '%-34s %10s %10s %10s %12s %12s\n' row script lua5.4 luajit script/lua script/luajit
for row in "fib:recursive Fibonacci of 27" "loop:10^8 integer additions" \
           "str:10^5 concatenations, compares" "host:10^6 host calls"; do
  name=${row%%:*}; label=${row#*:}
  ts=$(seconds "$run" "$here/compare/$name.pas"); os=$(cat "$tmp/out")
  tl=$(seconds lua5.4 "$here/compare/$name.lua"); ol=$(cat "$tmp/out")
  if command -v luajit >/dev/null; then tj=$(seconds luajit "$here/compare/$name.lua"); oj=$(cat "$tmp/out"); else tj=0; oj=$ol; fi
  [ "$os" = "$ol" ] && [ "$ol" = "$oj" ] || { echo "$name: outputs differ: $os / $ol / $oj" >&2; exit 1; }
  awk -v l="$label" -v s="$ts" -v a="$tl" -v j="$tj" 'BEGIN {
    printf "%-34s %9.3fs %9.3fs %9.3fs %12.2f %12.2f\n", l, s, a, j, (a > 0 ? s / a : 0), (j > 0 ? s / j : 0) }'
done
