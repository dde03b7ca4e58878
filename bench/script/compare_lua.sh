#!/usr/bin/env bash
# Runs the same small programs in the script language (through script-run, compile included, once
# on each processor: translated, native and emulated) and in Lua (lua5.4 and luajit), checks that
# they print the same, and prints the run times and their ratios to lua5.4 and luajit. A run time
# is processor time (user and system, so that other load on the machine counts little), the best
# of REPEAT runs (3; the emulator runs once), less the start-up of its runner: a one-line program
# of its own language.
#   bench/script/compare_lua.sh [build folder]
# A column reads n/a where this machine cannot run that processor.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
run=$build/bin/script-run
repeat=${REPEAT:-3}
[ -x "$run" ] || { echo "script-run not built at $run" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
seconds() {                                    # processor seconds one command takes; its output goes to $tmp/out
  local TIMEFORMAT='%3U %3S' used
  used=$( { time "$@" > "$tmp/out" 2> /dev/null; } 2>&1 )
  awk '{ printf "%.4f", $1 + $2 }' <<< "$used"
}
best() {                                       # the shortest of N runs: best N command...
  local n=$1 b="" t
  shift
  for _ in $(seq "$n"); do
    t=$(seconds "$@")
    b=$(awk -v b="$b" -v t="$t" 'BEGIN { print (b == "" || t < b) ? t : b }')
  done
  echo "$b"
}
echo 'Print(IntToStr(1));' > "$tmp/probe.pas"
echo 'print(tostring(1))' > "$tmp/probe.lua"
cpus=()
for cpu in translated native emulated; do
  "$run" --cpu "$cpu" "$tmp/probe.pas" > /dev/null 2>&1 && cpus+=("$cpu")
done
has() { [[ " ${cpus[*]} " == *" $1 "* ]]; }
declare -A start
for cpu in "${cpus[@]}"; do start[$cpu]=$(best "$repeat" "$run" --cpu "$cpu" "$tmp/probe.pas"); done
start[lua]=$(best "$repeat" lua5.4 "$tmp/probe.lua")
command -v luajit > /dev/null && start[jit]=$(best "$repeat" luajit "$tmp/probe.lua")

printf '%-34s %10s %10s %10s %10s %10s %10s %10s %10s\n' row translated native emulated lua5.4 luajit \
  trans/lua trans/jit emul/lua
for row in "fib:recursive Fibonacci of 32" "loop:10^8 integer additions" \
           "str:10^5 concatenations, compares" "host:10^7 host calls"; do
  name=${row%%:*}; label=${row#*:}
  declare -A t=() out=()
  for cpu in translated native emulated; do
    if has "$cpu"; then
      n=$repeat; [ "$cpu" = emulated ] && n=1
      t[$cpu]=$(best "$n" "$run" --cpu "$cpu" --budget 0 "$here/compare/$name.pas")
      out[$cpu]=$(cat "$tmp/out")
      t[$cpu]=$(awk -v a="${t[$cpu]}" -v s="${start[$cpu]}" 'BEGIN { printf "%.4f", a - s }')
    fi
  done
  t[lua]=$(best "$repeat" lua5.4 "$here/compare/$name.lua"); out[lua]=$(cat "$tmp/out")
  t[lua]=$(awk -v a="${t[lua]}" -v s="${start[lua]}" 'BEGIN { printf "%.4f", a - s }')
  if [ -n "${start[jit]:-}" ]; then
    t[jit]=$(best "$repeat" luajit "$here/compare/$name.lua"); out[jit]=$(cat "$tmp/out")
    t[jit]=$(awk -v a="${t[jit]}" -v s="${start[jit]}" 'BEGIN { printf "%.4f", a - s }')
  fi
  for k in "${!out[@]}"; do
    [ "${out[$k]}" = "${out[lua]}" ] || { echo "$name: $k printed '${out[$k]}', lua5.4 '${out[lua]}'" >&2; exit 1; }
  done
  awk -v l="$label" -v tr="${t[translated]:-}" -v n="${t[native]:-}" -v e="${t[emulated]:-}" -v a="${t[lua]}" \
      -v j="${t[jit]:-}" 'function cell(x) { return x == "" ? "n/a" : sprintf("%.3fs", x) }
    function ratio(x, y) { return (x == "" || y == "" || y <= 0) ? "n/a" : sprintf("%.2f", x / y) }
    BEGIN { printf "%-34s %10s %10s %10s %10s %10s %10s %10s %10s\n", l, cell(tr), cell(n), cell(e), cell(a), cell(j),
                   ratio(tr, a), ratio(tr, j), ratio(e, a) }'
done
