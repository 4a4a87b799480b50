#!/usr/bin/env bash
# Runs the debugger's client test: installs the protocol's test client from npm into the build folder
# once, then drives the player with it. Exit 77 (a skip for ctest) when npm cannot install it.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
client=$build/debug-client
mkdir -p "$client"
cp "$here/client/package.json" "$client/package.json"
if [ ! -d "$client/node_modules/@vscode/debugadapter-testsupport" ]; then
  if ! command -v npm >/dev/null || ! (cd "$client" && timeout 180 npm install --no-audit --no-fund --silent >npm.log 2>&1); then
    echo "SKIP: npm could not install @vscode/debugadapter-testsupport (see $client/npm.log); the debugger client test did not run"
    exit 77
  fi
fi
NODE_PATH=$client/node_modules exec node "$here/client/debugger.test.js" "$build/luahost"
