#!/usr/bin/env bash
# Whole `luahost run` processes against stock references, timed by hyperfine in turn, one run of
# each per round (interleaved pairs; medians): a package-mode boot requiring 2,000 packaged modules
# against the stock LuaJIT interpreter requiring the same files through package.path; the same game
# run from its folder (run --dir) against its packaged boot; an empty game against that interpreter
# loading LuaSocket; 1,000,000 log lines into a --log file against printf from C into the same kind
# of file; a spec suite of 400 busted tests under `luahost test` against busted's own runner on the
# stock interpreter; and, with BEFORE=PLAYER set to a luahost built from an older commit, the
# 2,000-module boot against that player.
#   [BEFORE=OLD/luahost] bench/process_bench.sh [BUILD_DIR] [ROUNDS] [PAIRS]
# PAIRS picks pairs by their keys, comma-separated: modules, dir, empty, log, busted, before (all
# but before by default; before needs BEFORE).
set -euo pipefail
build=${1:-build}
runs=${2:-10}
pairs=${3:-modules,dir,empty,log,busted}
for key in ${pairs//,/ }; do
  case $key in modules|dir|empty|log|busted|before) ;;
    *) echo "process_bench: unknown pair '$key' (modules, dir, empty, log, busted, before)" >&2; exit 2 ;; esac
done
wanted() { [[ ",$pairs," == *",$1,"* ]]; }
player=$(cd "$build" && pwd)/luahost
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in hyperfine cc luajit python3 busted; do
  command -v "$tool" >/dev/null || { echo "process_bench: $tool is missing" >&2; exit 1; }
done

# game NAME MAIN: a package-mode game whose src/Lua/Main.lua is MAIN.
game() {
  mkdir -p "$work/$1/assets/src/Lua"
  printf 'v' > "$work/$1/assets/cfg"
  printf '%s\n' "$2" > "$work/$1/assets/src/Lua/Main.lua"
}
run() { echo "${runner:-$player} run --package $work/$1/game.apk --data $work/$1/data --fps 0 ${2:-}"; }

game modules 'function Main() for i = 1, 2000 do require("m.m" .. i) end Engine.Application.Quit() end'
mkdir -p "$work/modules/assets/src/Lua/m"
for i in $(seq 1 2000); do printf 'return { n = %d }\n' "$i" > "$work/modules/assets/src/Lua/m/m$i.lua"; done
game empty 'function Main() Engine.Application.Quit() end'
game log 'function Main() for i = 1, 1000000 do print("log line number " .. i) end Engine.Application.Quit() end'
# A spec suite as a game team writes them: 20 files of 20 tests, each with a few of busted's
# assertions and a spy, over a module of the game.
game busted 'function Main() end'
mkdir -p "$work/busted/assets/src/Lua/bench" "$work/busted/spec"
printf 'return { double = function(x) return x * 2 end }\n' > "$work/busted/assets/src/Lua/bench/mathx.lua"
for f in $(seq 1 20); do
  cat > "$work/busted/spec/suite${f}_spec.lua" <<LUA
local mathx = require("bench.mathx")
describe("suite $f", function()
  local t
  before_each(function() t = { 1, 2, { 3 } } end)
  for i = 1, 20 do
    it("case " .. i, function()
      assert.are.equal(i * 2, mathx.double(i))
      assert.are.same({ 1, 2, { 3 } }, t)
      assert.has_error(function() error("no") end, "no")
      assert.matches("^case %d+", "case " .. i)
      local s = spy.new(function() end)
      s(i)
      assert.spy(s).was.called_with(i)
    end)
  end
end)
LUA
done
for g in modules empty log; do "$player" pack --assets "$work/$g/assets" -o "$work/$g/game.apk" >/dev/null; done
cat > "$work/printf.c" <<'C'
#include <stdio.h>
int main(int argc, char** argv) {
  FILE* f = fopen(argv[1], "w");
  for (int i = 1; i <= 1000000; ++i) fprintf(f, "I log line number %d\n", i);
  return fclose(f);
}
C
cc -O2 -o "$work/printf" "$work/printf.c"
# The stock interpreter (Debian's luajit2) must find LuaSocket (lua-socket), or the empty game's
# reference would be timing a failed require.
luajit -e 'assert(require("socket")._VERSION)' || { echo "process_bench: luajit cannot load LuaSocket" >&2; exit 1; }

# pair NAME GOAL CMD REFERENCE: after a warm-up, ROUNDS rounds of one run of each, so that the
# shared machine's drift reaches both alike; the medians, and the median of the rounds' ratios.
pair() {
  hyperfine -N --warmup 2 --runs 1 --style none "$3" "$4" >/dev/null
  for i in $(seq "$runs"); do
    hyperfine -N --runs 1 --style none --export-json "$work/round$i.json" "$3" "$4" >/dev/null
  done
  python3 - "$work" "$runs" "$1" "$2" <<'PY'
import json, statistics, sys
work, rounds, name, goal = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
a, b = [], []
for i in range(1, rounds + 1):
    r = json.load(open(f"{work}/round{i}.json"))["results"]
    a.append(r[0]["times"][0])
    b.append(r[1]["times"][0])
ma, mb = statistics.median(a), statistics.median(b)
ratio = statistics.median(x / y for x, y in zip(a, b))
print(f"{name}: luahost {ma*1000:.1f} ms, reference {mb*1000:.1f} ms (medians of {rounds}), "
      f"ratio {ratio:.2f} (median of the rounds' ratios; goal <= {goal})")
PY
}

printf 'package.path = "%s/modules/assets/src/Lua/?.lua"\nfor i = 1, 2000 do require("m.m" .. i) end\n' "$work" > "$work/modules.lua"
if wanted modules; then pair "boot requiring 2,000 modules" 1.5 "$(run modules)" "luajit $work/modules.lua"; fi
if wanted dir; then
  pair "run --dir boot requiring 2,000 modules" 1.1 "$player run --dir $work/modules --data $work/modules/dir-data --fps 0" "$(run modules)"
fi
if wanted before; then
  [[ -x ${BEFORE:-} ]] || { echo "process_bench: the before pair needs BEFORE=PLAYER (a luahost of an older commit)" >&2; exit 2; }
  pair "boot requiring 2,000 modules, against BEFORE" 1.05 "$(run modules)" "$(runner=$BEFORE run modules)"
fi
if wanted busted; then
  # Both pass every test (a failing suite would time the failure path).
  "$player" test --dir "$work/busted" -o TAP --data "$work/busted/data" 2>/dev/null | grep -q '^1\.\.400$' ||
    { echo "process_bench: the busted test suite does not pass under luahost test" >&2; exit 1; }
  (cd "$work/busted" && luajit /usr/bin/busted -o TAP --lpath="assets/src/Lua/?.lua" spec | grep -q '^1\.\.400$') ||
    { echo "process_bench: the busted test suite does not pass under busted" >&2; exit 1; }
  pair "400 busted tests" 1.2 "$player test --dir $work/busted -o TAP --data $work/busted/data" \
    "luajit /usr/bin/busted -o TAP --directory=$work/busted --lpath=assets/src/Lua/?.lua spec"
fi
if wanted empty; then pair "empty game" 2 "$(run empty)" "luajit -e 'require(\"socket\")'"; fi
if wanted log; then
  pair "1,000,000 log lines" 1.5 "$(run log "--log $work/log/out.log --log-level error")" "$work/printf $work/log/ref.log"
  # Both wrote every line (the player adds its own boot lines).
  lines=$(grep -c '^I log line number ' "$work/log/out.log")
  [ "$lines" -eq 1000000 ] || { echo "process_bench: the player's log holds $lines of the 1,000,000 lines" >&2; exit 1; }
  [ "$(wc -l < "$work/log/ref.log")" -eq 1000000 ] || { echo "process_bench: the reference wrote a short file" >&2; exit 1; }
fi
echo "(whole processes on a machine shared with other builds: compare the ratios, not the times)"
