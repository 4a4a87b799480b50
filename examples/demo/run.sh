#!/usr/bin/env bash
# Runs the demo game end to end: packs it both ways, then boots it in archive mode twice (the first
# start unpacks lua.zip with progress, the second finds the marker equal and starts at once) and once
# in package mode (scripts read straight from the package).
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
player=$(cd "$build" && pwd)/luahost
out=$here/out
rm -rf "$out"
mkdir -p "$out/game" "$out/package-assets"

# The game's scripts plus 150 small level files, so that unpacking shows a moving bar.
cp -r "$here/game/." "$out/game/"
mkdir -p "$out/game/src/Lua/levels"
for i in $(seq -w 1 150); do
  printf 'return { name = "level %s", size = %d }\n' "$i" "$((10#$i * 3))" > "$out/game/src/Lua/levels/level$i.lua"
done

echo "== packing"
"$player" pack --assets "$here/assets" --lua "$out/game" -o "$out/demo-archive.apk"
cp -r "$here/assets/." "$out/game/." "$out/package-assets/"
"$player" pack --assets "$out/package-assets" -o "$out/demo-package.apk"

echo "== archive mode, first start (unpacks)"
"$player" run --package "$out/demo-archive.apk" --data "$out/data-archive" --has-zip --frames 600
echo "== archive mode, second start (marker equal: no unpacking)"
"$player" run --package "$out/demo-archive.apk" --data "$out/data-archive" --has-zip --frames 600
echo "== package mode"
"$player" run --package "$out/demo-package.apk" --data "$out/data-package" --frames 600
echo "== demo done"
