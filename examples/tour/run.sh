#!/usr/bin/env bash
# Runs the tour end to end: makes the sample bundle, starts the game server and the HTTP server
# on free loopback ports, packs the game with their addresses, runs it and stops the servers.
# Exits non-zero when the run fails or its summary reports a failed step.
#
#   run.sh [BUILD] [--out DIR] [--without game-server|http-server]... [--test] [-- PLAYER OPTIONS...]
#
# --without leaves a server out (the tour then finds nothing listening at its address); options
# after -- go to `luahost run` (for example --window, to click the button yourself). --test runs
# the tour's specs (examples/tour/spec) with `luahost test` against the same servers instead of
# the tour itself; options after -- then go to `luahost test` (for example -o TAP).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tools=$(cd "$here/../../tools" && pwd)
build=$here/../../build
out=$here/out
without=" "
testing=
extra=()
if [[ $# -gt 0 && $1 != -* ]]; then build=$1; shift; fi
while [[ $# -gt 0 ]]; do
  case $1 in
    --out) out=${2:?--out needs a directory}; shift 2 ;;
    --without)
      case ${2:-} in
        game-server|http-server) without+="$2 "; shift 2 ;;
        *) echo "run.sh: --without takes game-server or http-server" >&2; exit 2 ;;
      esac ;;
    --test) testing=1; shift ;;
    --) shift; extra=("$@"); break ;;
    *) echo "run.sh: unknown option $1 (see the comment at the top of $0)" >&2; exit 2 ;;
  esac
done
[[ -d $build ]] || { echo "run.sh: no build directory $build; make tour builds the player there" >&2; exit 1; }
player=$(cd "$build" && pwd)/luahost
bundler=$(dirname "$player")/tour_bundle
for tool in "$player" "$bundler"; do
  [[ -x $tool ]] || { echo "run.sh: $tool is missing; make tour builds it" >&2; exit 1; }
done

rm -rf "$out"
mkdir -p "$out/package/tour"
pids=()
stop_servers() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_servers EXIT
trap 'exit 130' INT TERM  # through the exit trap

# Starts a server that prints its port on its first line, and sets $port to it. (Not in a command
# substitution: its subshell would keep the pid from the list that the exit trap stops.)
start_server() {
  local name=$1; shift
  "$@" >"$out/$name.port" 2>"$out/$name.log" &
  pids+=($!)
  for _ in $(seq 100); do
    if [[ $(wc -l <"$out/$name.port") -ge 1 ]]; then port=$(head -n1 "$out/$name.port"); return; fi
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.05
  done
  echo "run.sh: the $name did not start:" >&2
  cat "$out/$name.log" >&2
  exit 1
}
# A loopback port on which nothing listens.
unused_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

if [[ $without == *" game-server "* ]]; then game_port=$(unused_port)
else start_server game-server python3 "$tools/game_server.py"; game_port=$port; fi
if [[ $without == *" http-server "* ]]; then http_port=$(unused_port)
else start_server http-server python3 "$tools/download_test_server.py"; http_port=$port; fi
left_out=$(echo $without)
echo "== servers: game 127.0.0.1:$game_port, http 127.0.0.1:$http_port${left_out:+ (left out: $left_out)}"

echo "== packing"
cp -r "$here/assets/." "$here/game/." "$out/package/"
"$bundler" "$out/package/tour/sample.bundle"
cat >"$out/package/src/Lua/tour/servers.lua" <<LUA
-- Written by run.sh for this run.
return {
  game = { host = "127.0.0.1", port = $game_port },
  http = "http://127.0.0.1:$http_port",
}
LUA
"$player" pack --assets "$out/package" -o "$out/tour.apk"

status=0
if [[ -n $testing ]]; then
  echo "== testing the tour"
  "$player" test --package "$out/tour.apk" --data "$out/data" --log "$out/test.log" "${extra[@]}" "$here/spec" &
  pids+=($!)
  wait "${pids[-1]}" || status=$?
  [[ $status -eq 0 ]] || echo "== the tour's specs failed (status $status); the host's log is $out/test.log" >&2
  exit "$status"
fi

echo "== running the tour"
# The scripted click lands on the button once the pointer step waits for it (from frame 40 or so).
# In a window the button is yours to click: no scripted click then.
click=(--pointer 70:press:340,460 --pointer 72:release)
for option in "${extra[@]}"; do
  [[ $option == --window ]] && click=()
done
# In the background, so that a stop signal reaches the exit trap at once, which stops the player too.
"$player" run --package "$out/tour.apk" --data "$out/data" --log "$out/tour.log" --frames 3600 \
  "${click[@]}" \
  --screenshot 70:"$out/tour-start.png" --screenshot 200:"$out/tour-end.png" "${extra[@]}" &
pids+=($!)
wait "${pids[-1]}" || status=$?
if [[ $status -ne 0 ]]; then
  echo "== the tour's run ended with status $status" >&2
  exit "$status"
fi
if ! grep -q '^I tour: all [0-9]* steps ok' "$out/tour.log"; then
  echo "== the tour did not pass: see the summary above and $out/tour.log" >&2
  exit 1
fi
echo "== tour done"
