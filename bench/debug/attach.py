#!/usr/bin/env python3
"""A minimal protocol client for the debugger benchmark: attaches to PORT, optionally sets one
breakpoint on LINE of src/Lua/Main.lua (the line hook's cost), says configurationDone and stays
until the game ends."""
import json, socket, sys, time

port = int(sys.argv[1])
line = int(sys.argv[2]) if len(sys.argv) > 2 else 0
for _ in range(100):
    try:
        s = socket.create_connection(("127.0.0.1", port))
        break
    except OSError:
        time.sleep(0.05)
seq = 0
def send(command, arguments):
    global seq
    seq += 1
    body = json.dumps({"seq": seq, "type": "request", "command": command, "arguments": arguments}).encode()
    s.sendall(b"Content-Length: %d\r\n\r\n" % len(body) + body)
send("initialize", {"adapterID": "bench"})
send("attach", {})
if line:
    send("setBreakpoints", {"source": {"path": "/bench/src/Lua/Main.lua"}, "breakpoints": [{"line": line}]})
send("configurationDone", {})
while s.recv(65536):
    pass
