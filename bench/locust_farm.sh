#!/usr/bin/env bash
# A Locust farm on one machine: USERS Locust users in one Locust process (the worker of a one-machine
# run), each one headless luahost player running integrations/locust/example/bot against the loopback
# game server (tools/game_server.py), a ping a second; then the same USERS as stock LuaJIT + LuaSocket
# bots (bench/locust/stock_bot.lua) driven by the same LuahostUser. Per farm: echo requests a second,
# median and 99th percentile round trip (Locust's figures), CPU and PSS per bot over SECONDS once the
# farm is up, and Locust's own CPU. ROUNDS alternate the two farms; the figures are the medians.
#   bench/locust_farm.sh [USERS] [SECONDS] [BUILD_DIR] [ROUNDS] [FPS]
set -euo pipefail
users=${1:-1000}
seconds=${2:-60}
build=${3:-build}
rounds=${4:-1}
fps=${5:-10}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/.." && pwd)
player=$(cd "$build" && pwd)/luahost
python=${LOCUST_PYTHON:-/usr/bin/python3}
work=$(mktemp -d)
server_pid=
cleanup() {
  jobs -p | xargs -r kill 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
"$python" -c 'import locust' 2>/dev/null || { echo "locust_farm: $python cannot import locust (python3-locust)" >&2; exit 1; }
luajit -e 'assert(require("socket")._VERSION)' || { echo "locust_farm: luajit cannot load LuaSocket" >&2; exit 1; }
ulimit -n "$(ulimit -Hn)"
[ "$(ulimit -n)" -gt $((users * 4 + 64)) ] || { echo "locust_farm: ulimit -n is below $((users * 4)) descriptors" >&2; exit 1; }

python3 -u "$source_dir/tools/game_server.py" >"$work/server.out" 2>/dev/null &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/server.out" ] && break; sleep 0.1; done
server=127.0.0.1:$(head -n 1 "$work/server.out")
printf '#!/bin/sh\nexec luajit %s "$@"\n' "$here/locust/stock_bot.lua" >"$work/stock_bot"
chmod +x "$work/stock_bot"
cat >"$work/locustfile.py" <<PY
import os
from luahost_locust import LuahostUser

class Bot(LuahostUser):
    player = os.environ["FARM_PLAYER"]
    game_dir = "$source_dir/integrations/locust/example/bot"
    fps = $fps
    data_root = os.environ["FARM_DATA"]
    hang_seconds = 120

    def arguments(self, index):
        return [index, "$server", "1"]
PY
ramp=$((users / 100 + 10))  # spawned at 100 a second, then settled

# farm KIND ROUND: one Locust run of the farm; one JSON line of its figures.
farm() {
  local kind=$1 program=$player
  [ "$kind" = stock ] && program=$work/stock_bot
  FARM_PLAYER=$program FARM_DATA=$work/data-$kind$2 PYTHONPATH=$source_dir/integrations/locust \
    "$python" -m locust -f "$work/locustfile.py" --headless --only-summary -u "$users" -r 100 \
    -t "$((ramp + seconds + 15))s" --csv "$work/$kind$2" >"$work/$kind$2.log" 2>&1 &
  local locust_pid=$!
  sleep "$ramp"
  python3 "$here/locust/sample.py" "$work/data-$kind$2/user-" "$seconds" "$locust_pid" >"$work/$kind$2.sample"
  wait "$locust_pid" || true
  python3 - "$work/$kind$2" "$kind" "$ramp" "$seconds" <<'PY'
import csv, json, sys
prefix, kind, ramp, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
rows = {r["Name"]: r for r in csv.DictReader(open(prefix + "_stats.csv"))}
echo = rows.get("echo", {})
failures = sum(int(r["Failure Count"]) for n, r in rows.items() if n != "Aggregated")
# Requests a second inside the sampled window, from the history's running count (whole seconds).
history = [(int(r["Timestamp"]), int(r["Total Request Count"])) for r in csv.DictReader(open(prefix + "_stats_history.csv"))]
start = history[0][0] + ramp
at = lambda t: min(history, key=lambda h: abs(h[0] - t))
(t0, n0), (t1, n1) = at(start), at(start + seconds)
figures = json.load(open(prefix + ".sample"))
figures.update(kind=kind, rps=(n1 - n0) / max(t1 - t0, 1), median_ms=float(echo.get("Median Response Time", 0)),
               p99_ms=float(echo.get("99%", 0)), failures=failures)
print(json.dumps(figures))
PY
}

for r in $(seq "$rounds"); do
  farm luahost "$r" | tee -a "$work/all.jsonl"
  farm stock "$r" | tee -a "$work/all.jsonl"
done
python3 - "$work/all.jsonl" "$users" "$seconds" "$fps" <<'PY'
import json, statistics, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
print("\n%s users, %s s window, luahost bots at %s fps; medians of %d round(s)" % (sys.argv[2], sys.argv[3], sys.argv[4], len(lines) // 2))
keys = [("bots", "bots", "%.0f"), ("rps", "echo req/s", "%.1f"), ("median_ms", "median ms", "%.1f"),
        ("p99_ms", "p99 ms", "%.1f"), ("failures", "failures", "%.0f"), ("cpu_per_bot_percent", "CPU %/bot", "%.3f"),
        ("pss_per_bot_mib", "PSS MiB/bot", "%.2f"), ("generator_cpu_percent", "Locust CPU %", "%.1f")]
med = {k: {key: statistics.median(l[key] for l in lines if l["kind"] == k) for key, _, _ in keys} for k in ("luahost", "stock")}
print("%-14s %12s %12s %8s" % ("", "luahost", "stock", "ratio"))
for key, label, form in keys:
    a, b = med["luahost"][key], med["stock"][key]
    print("%-14s %12s %12s %8s" % (label, form % a, form % b, ("%.2f" % (a / b)) if b else "-"))
PY
