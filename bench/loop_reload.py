#!/usr/bin/env python3
"""Reload in place against a restart, through the watching player: a game of 2,000 modules that
Main requires at its start. Each round edits one module (reloaded in place) and then the start script
(the game restarts and requires all 2,000 again). Timed as the game's reload takes (its own log line), the
restart from the watcher's line naming the change to the new run's first line; and both from the
file's write to the game's line showing the new value (which adds the
watcher's quiet period, the same for both); medians over the rounds and their ratios."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

MODULES, ROUNDS = 2000, int(os.environ.get("ROUNDS", "5"))
player = sys.argv[1]
work = tempfile.mkdtemp()
lua = os.path.join(work, "game/assets/src/Lua")
os.makedirs(os.path.join(lua, "mods"))
open(os.path.join(work, "game/assets/cfg"), "w").write("v")
for i in range(MODULES):
    open(os.path.join(lua, "mods", f"m{i}.lua"), "w").write(
        f"local M = {{value = 0}}\nfunction M.f(x) return x + {i} end\nreturn M\n")


def main_script(version):
    return (f"-- {version}\nfunction Main()\n"
            f"  for i = 0, {MODULES - 1} do require('mods.m' .. i) end\n"
            f"  print('started {version}')\nend\n"
            "function OnReload(names) print('value ' .. require(names[1]).value) end\n")


open(os.path.join(lua, "Main.lua"), "w").write(main_script(0))
log = open(os.path.join(work, "out"), "w+")
proc = subprocess.Popen([player, "run", "--dir", os.path.join(work, "game"), "--data", os.path.join(work, "data"),
                         "--fps", os.environ.get("FPS", "0"), "--watch"], stdout=log, stderr=subprocess.DEVNULL)


def wait_for(text, since):
    """Waits for text after byte since; the time it was seen and the time the watcher's last line before it was."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        log.seek(since)
        out = log.read()
        if text in out:
            return time.monotonic(), len(out[:out.index(text)]) + since
        time.sleep(0.001)
    raise SystemExit(f"never saw {text!r}")


def watch_line_time(marker, since):
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        log.seek(since)
        if marker in log.read():
            return time.monotonic()
        time.sleep(0.0005)
    raise SystemExit(f"never saw {marker!r}")


try:
    at = 0
    _, at = wait_for("started 0", 0)
    reload_after_notice, restart_after_notice, reload_total, restart_total = [], [], [], []
    for r in range(1, ROUNDS + 1):
        log.seek(0, os.SEEK_END)
        mark = log.tell()
        written = time.monotonic()
        open(os.path.join(lua, "mods", "m1000.lua"), "w").write(
            f"local M = {{value = {r}}}\nfunction M.f(x) return x + 1000 end\nreturn M\n")
        seen, _ = wait_for(f"value {r}\n", mark)
        log.seek(mark)
        took = log.read().split("reloaded in place (", 1)[1].split(" ms)", 1)[0]
        reload_after_notice.append(float(took) / 1e3)  # the game's own figure: below this poll's grain
        reload_total.append(seen - written)

        log.seek(0, os.SEEK_END)
        mark = log.tell()
        written = time.monotonic()
        open(os.path.join(lua, "Main.lua"), "w").write(main_script(r))
        noticed = watch_line_time("restarting the game", mark)
        seen, _ = wait_for(f"started {r}\n", mark)
        restart_after_notice.append(seen - noticed)
        restart_total.append(seen - written)
finally:
    proc.terminate()
    proc.wait()

ms = lambda xs: statistics.median(xs) * 1e3
print(f"== reload of one module in a game of {MODULES} modules against a restart, {ROUNDS} rounds")
print(f"the work itself:          reload {ms(reload_after_notice):.1f} ms, restart {ms(restart_after_notice):.1f} ms, "
      f"ratio {ms(reload_after_notice) / ms(restart_after_notice):.3f}x (goal <= 0.1x)")
print(f"from the file's write:    reload {ms(reload_total):.1f} ms, restart {ms(restart_total):.1f} ms, "
      f"ratio {ms(reload_total) / ms(restart_total):.3f}x (both wait out the watcher's quiet period)")
