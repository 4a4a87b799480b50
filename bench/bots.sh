#!/usr/bin/env bash
# A bot farm on one machine: N headless luahost players at 60 fps, each holding a link to a loopback
# game server (bench/bots/server.py, asyncio) and sending a frame a second whose echo it checks;
# then N stock LuaJIT bots doing the same with LuaSocket and a 1/60 s sleep. Per bot over SECONDS
# (after the farm is up): CPU, PSS, wake-ups a second (context switches of all its threads), and the
# frames lost (the server's sequence gaps plus the bots' own count of missing echoes); and the ratio
# of the CPU medians. ROUNDS > 1 alternates the two farms, and the ratio is the median of the rounds'.
#   bench/bots.sh [N] [SECONDS] [BUILD_DIR] [ROUNDS]
set -euo pipefail
n=${1:-100}
seconds=${2:-30}
build=${3:-build}
rounds=${4:-1}
here=$(cd "$(dirname "$0")" && pwd)
player=$(cd "$build" && pwd)/luahost
work=$(mktemp -d)
server_pid=
cleanup() {
  jobs -p | xargs -r kill 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for tool in luajit python3; do command -v "$tool" >/dev/null || { echo "bots: $tool is missing" >&2; exit 1; }; done
luajit -e 'assert(require("socket")._VERSION)' || { echo "bots: luajit cannot load LuaSocket" >&2; exit 1; }
ulimit -n "$(ulimit -Hn)"
[ "$(ulimit -n)" -gt $((n + 64)) ] || { echo "bots: ulimit -n is below $n connections" >&2; exit 1; }

python3 -u "$here/bots/server.py" >"$work/server.out" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/server.out" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/server.out")
ramp=$((n / 100 + 5))                  # seconds for the farm to come up before the window
duration=$((ramp + seconds + n / 50 + 10))  # each bot quits on its own after this, after the window
mkdir -p "$work/game/assets/src/Lua"
printf 'v' >"$work/game/assets/cfg"
sed -e "s/@PORT@/$port/" -e "s/@DURATION@/$duration/" "$here/bots/main.lua.in" >"$work/game/assets/src/Lua/Main.lua"

# farm KIND ROUND: starts the N bots of KIND, samples them, waits for their ends; one JSON line.
farm() {
  local kind=$1 pids=() i
  for i in $(seq "$n"); do
    if [ "$kind" = luahost ]; then
      "$player" run --dir "$work/game" --data "$work/data$i" --fps 60 >"$work/$kind$i.out" 2>&1 &
    else
      luajit "$here/bots/stock_bot.lua" "$port" "$duration" >"$work/$kind$i.out" 2>&1 &
    fi
    pids+=($!)
    if (( i % 50 == 0 )); then sleep 0.2; fi
  done
  sleep "$ramp"
  python3 "$here/bots/sample.py" "$seconds" "${pids[@]}" >"$work/$kind$2.json"
  wait "${pids[@]}" || true
  python3 - "$work" "$kind" "$n" "$2" <<'PY'
import glob, json, re, sys
work, kind, n, rnd = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
sample = json.load(open(f"{work}/{kind}{rnd}.json"))
sent = lost = reported = 0
for i in range(1, n + 1):
    m = re.search(r"bot sent (\d+) echoed (\d+) lost (\d+)", open(f"{work}/{kind}{i}.out").read())
    if m:
        reported += 1
        sent += int(m.group(1))
        lost += int(m.group(3))
sample.update(kind=kind, frames_sent=sent, frames_lost=lost, bots_reporting=reported)
print(json.dumps(sample))
PY
}

for r in $(seq "$rounds"); do
  farm luahost "$r" | tee -a "$work/results"
  farm stock "$r" | tee -a "$work/results"
done
kill -TERM "$server_pid"
wait "$server_pid" || true
server_pid=
tail -n 1 "$work/server.out"
python3 - "$work/results" <<'PY'
import json, statistics, sys
rows = [json.loads(l) for l in open(sys.argv[1])]
ours = [r for r in rows if r["kind"] == "luahost"]
stock = [r for r in rows if r["kind"] == "stock"]
ratios = [a["cpu_percent"]["median"] / max(b["cpu_percent"]["median"], 1e-9) for a, b in zip(ours, stock)]
for name, rs in (("luahost", ours), ("stock LuaJIT + LuaSocket", stock)):
    m = lambda key: statistics.median(r[key]["median"] for r in rs)
    print(f"{name}: {rs[0]['of']} bots, per bot (medians): CPU {m('cpu_percent'):.2f} %, PSS {m('pss_mib'):.1f} MiB, "
          f"{m('wakeups_per_s'):.1f} wake-ups/s; frames sent {sum(r['frames_sent'] for r in rs)}, "
          f"lost {sum(r['frames_lost'] for r in rs)}, bots reporting {sum(r['bots_reporting'] for r in rs)}")
print(f"CPU per bot, luahost / stock: {statistics.median(ratios):.2f} (median of {len(ratios)} rounds; goal <= 1.25)")
PY
