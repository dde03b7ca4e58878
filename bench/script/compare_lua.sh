#!/usr/bin/env bash
# Runs the same small programs in the script language (through script-run, compile included, once
# on each processor: native and emulated) and in Lua (lua5.4 and luajit), checks that they print
# the same, and prints the times and the ratios to lua5.4 and luajit.
#   bench/script/compare_lua.sh [build folder]
# The native column reads n/a where this machine cannot run 32-bit code.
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
native=yes
echo 'Print(IntToStr(1));' > "$tmp/probe.pas"
"$run" --cpu native "$tmp/probe.pas" > /dev/null 2>&1 || native=no

printf '%-34s %9s %9s %9s %9s %11s %11s %11s %11s\n' row native emulated lua5.4 luajit native/lua emul/lua native/jit emul/jit
for row in "fib:recursive Fibonacci of 27" "loop:10^8 integer additions" \
           "str:10^5 concatenations, compares" "host:10^6 host calls"; do
  name=${row%%:*}; label=${row#*:}
  te=$(seconds "$run" --cpu emulated --budget 0 "$here/compare/$name.pas"); oe=$(cat "$tmp/out")
  if [ $native = yes ]; then
    tn=$(seconds "$run" --cpu native --budget 0 "$here/compare/$name.pas"); on=$(cat "$tmp/out")
  else
    tn=0; on=$oe
  fi
  tl=$(seconds lua5.4 "$here/compare/$name.lua"); ol=$(cat "$tmp/out")
  if command -v luajit >/dev/null; then tj=$(seconds luajit "$here/compare/$name.lua"); oj=$(cat "$tmp/out"); else tj=0; oj=$ol; fi
  [ "$oe" = "$ol" ] && [ "$on" = "$ol" ] && [ "$ol" = "$oj" ] ||
    { echo "$name: outputs differ: $on / $oe / $ol / $oj" >&2; exit 1; }
  awk -v l="$label" -v n="$tn" -v e="$te" -v a="$tl" -v j="$tj" 'BEGIN {
    printf "%-34s %9s %8.3fs %8.3fs %8.3fs", l, (n > 0 ? sprintf("%.3fs", n) : "n/a"), e, a, j
    printf " %11s %11.2f", (n > 0 && a > 0 ? sprintf("%.2f", n / a) : "n/a"), (a > 0 ? e / a : 0)
    printf " %11s %11.2f\n", (n > 0 && j > 0 ? sprintf("%.2f", n / j) : "n/a"), (j > 0 ? e / j : 0) }'
done
