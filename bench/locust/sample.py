"""Samples the bots of a farm: every process whose command line holds MARKER, over SECONDS. Prints
one JSON object: bots, CPU per bot (% of one core), PSS per bot (MiB), and the CPU of the load
generator processes given by pid."""
import json
import os
import subprocess
import sys
import time

TICK = os.sysconf("SC_CLK_TCK")


def pids(marker):
    found = subprocess.run(["pgrep", "-f", "--", marker], capture_output=True, text=True)
    return [int(p) for p in found.stdout.split() if int(p) != os.getpid()]  # the marker is in our argv too


def cpu(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK  # utime + stime
    except OSError:
        return None


def pss_kib(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        return None
    return None


def main():
    marker, seconds = sys.argv[1], float(sys.argv[2])
    generators = [int(p) for p in sys.argv[3:]]
    bots = pids(marker)
    before = {p: cpu(p) for p in bots + generators}
    start = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - start
    after = {p: cpu(p) for p in bots + generators}
    alive = [p for p in bots if before[p] is not None and after[p] is not None]
    used = sum(after[p] - before[p] for p in alive)
    pss = [k for k in (pss_kib(p) for p in alive) if k is not None]
    generator_cpu = sum(after[p] - before[p] for p in generators if before[p] is not None and after[p] is not None)
    print(json.dumps({
        "bots": len(alive),
        "cpu_per_bot_percent": 100 * used / elapsed / max(len(alive), 1),
        "pss_per_bot_mib": sum(pss) / 1024 / max(len(pss), 1),
        "generator_cpu_percent": 100 * generator_cpu / elapsed,
    }))


if __name__ == "__main__":
    main()
