#!/usr/bin/env bash
# Whole `luahost run` processes against stock references, timed side by side by hyperfine (runs
# interleaved per pair, medians): a package-mode boot requiring 2,000 packaged modules against
# a stock LuaJIT interpreter requiring the same files through package.path; the same game run from
# its folder (run --dir) against its packaged boot; an empty game against
# that interpreter loading LuaSocket; 1,000,000 log lines into a --log file against printf from C into the same kind of file.
#   bench/process_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-10}
player=$(cd "$build" && pwd)/luahost
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in hyperfine cc pkg-config python3; do
  command -v "$tool" >/dev/null || { echo "process_bench: $tool is missing" >&2; exit 1; }
done

# game NAME MAIN: a package-mode game whose src/Lua/Main.lua is MAIN.
game() {
  mkdir -p "$work/$1/assets/src/Lua"
  printf 'v' > "$work/$1/assets/cfg"
  printf '%s\n' "$2" > "$work/$1/assets/src/Lua/Main.lua"
}
run() { echo "$player run --package $work/$1/game.apk --data $work/$1/data --fps 0 ${2:-}"; }

game modules 'function Main() for i = 1, 2000 do require("m.m" .. i) end Engine.Application.Quit() end'
mkdir -p "$work/modules/assets/src/Lua/m"
for i in $(seq 1 2000); do printf 'return { n = %d }\n' "$i" > "$work/modules/assets/src/Lua/m/m$i.lua"; done
game empty 'function Main() Engine.Application.Quit() end'
game log 'function Main() for i = 1, 1000000 do print("log line number " .. i) end Engine.Application.Quit() end'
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
# The stock interpreter's core, `luajit FILE`, over the same LuaJIT library the player links.
cat > "$work/luajit.c" <<'C'
#include <lauxlib.h>
#include <lualib.h>
#include <stdio.h>
int main(int argc, char** argv) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (argc < 2 || luaL_dofile(L, argv[1]) != 0) return fprintf(stderr, "%s\n", lua_tostring(L, -1)), 1;
  lua_close(L);
  return 0;
}
C
cc -O2 $(pkg-config --cflags luajit) -o "$work/luajit" "$work/luajit.c" $(pkg-config --libs luajit)

# pair NAME GOAL CMD REFERENCE: both under hyperfine, then the ratio of their medians.
pair() {
  hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/$1.json" --style none "$3" "$4" >/dev/null
  python3 - "$work/$1.json" "$1" "$2" <<'PY'
import json, statistics, sys
r = json.load(open(sys.argv[1]))["results"]
a, b = (statistics.median(x["times"]) for x in r)
print(f"{sys.argv[2]}: luahost {a*1000:.1f} ms, reference {b*1000:.1f} ms, ratio {a/b:.2f} (goal <= {sys.argv[3]})")
PY
}

printf 'package.path = "%s/modules/assets/src/Lua/?.lua"\nfor i = 1, 2000 do require("m.m" .. i) end\n' "$work" > "$work/modules.lua"
printf 'require("socket")\n' > "$work/empty.lua"
pair "boot requiring 2,000 modules" 1.5 "$(run modules)" "$work/luajit $work/modules.lua"
pair "run --dir boot requiring 2,000 modules" 1.1 "$player run --dir $work/modules --data $work/modules/dir-data --fps 0" "$(run modules)"
pair "empty game" 3 "$(run empty)" "$work/luajit $work/empty.lua"
pair "1,000,000 log lines" 1.5 "$(run log "--log $work/log/out.log --log-level error")" "$work/printf $work/log/ref.log"
