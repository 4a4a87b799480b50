#!/usr/bin/env python3
"""Samples a farm's processes over a window: CPU (the scheduler's run time of all their threads, in
nanoseconds, from schedstat: the tick counts of stat are too coarse for an idle bot), context switches of all their
threads (voluntary + nonvoluntary: the wake-ups) and, at the window's end, PSS from smaps_rollup.
Prints one JSON line: the per-bot medians and means, and how many bots were alive throughout.
  sample.py SECONDS PID..."""
import json
import os
import statistics
import sys
import time

def cpu(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass
    return total / 1e9


def switches(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if "ctxt_switches" in line:
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass
    return total


def pss(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1]) / 1024
    return 0.0


seconds = float(sys.argv[1])
pids = [int(p) for p in sys.argv[2:]]
start = {}
for p in pids:
    try:
        start[p] = (cpu(p), switches(p))
    except (FileNotFoundError, ProcessLookupError):
        pass
t0 = time.monotonic()
time.sleep(seconds)
elapsed = time.monotonic() - t0
rows = []
for p, (c0, s0) in start.items():
    try:
        rows.append(((cpu(p) - c0) / elapsed * 100, (switches(p) - s0) / elapsed, pss(p)))
    except (FileNotFoundError, ProcessLookupError):
        pass


def both(values):
    return {"median": round(statistics.median(values), 3), "mean": round(statistics.mean(values), 3)}


print(json.dumps({"bots": len(rows), "of": len(pids), "seconds": round(elapsed, 1),
                  "cpu_percent": both([r[0] for r in rows]), "wakeups_per_s": both([r[1] for r in rows]),
                  "pss_mib": both([r[2] for r in rows])}))
