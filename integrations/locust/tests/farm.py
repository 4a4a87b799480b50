"""What the tests of luahost_locust share: a loopback game server, Locust runs in processes of
their own (headless, single or master and workers) and their CSV stats."""
import csv
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE_ROOT = os.path.dirname(HERE)  # integrations/locust
SOURCE = os.path.dirname(os.path.dirname(PACKAGE_ROOT))
EXAMPLE = os.path.join(PACKAGE_ROOT, "example")
LUAHOST = os.environ.get("LUAHOST", os.path.join(SOURCE, "build", "luahost"))
# Debian's Locust lives beside Debian's Python.
PYTHON = os.environ.get("LOCUST_PYTHON", "/usr/bin/python3")
SKIP = 77  # ctest's skip status


def require_locust():
    """Leaves with the skip status and a clear line when Locust cannot be imported."""
    found = subprocess.run([PYTHON, "-c", "import locust"], capture_output=True, text=True)
    if found.returncode != 0:
        print("skipped: Locust cannot be imported by %s (install python3-locust): %s"
              % (PYTHON, found.stderr.strip().splitlines()[-1:]), flush=True)
        sys.exit(SKIP)


def require_player_arguments():
    """Leaves with the skip status and a clear line when the player takes no arguments after --
    for its start script, which the bots need (their user number and server)."""
    with tempfile.TemporaryDirectory() as d:
        os.makedirs(os.path.join(d, "game", "assets"))
        probe = subprocess.run([LUAHOST, "run", "--dir", os.path.join(d, "game"), "--data", os.path.join(d, "data"),
                                "--frames", "1", "--", "probe"], capture_output=True, text=True)
    if "unknown option '--'" in probe.stderr:
        print("skipped: %s takes no arguments after -- for the start script (arg), which the bots need" % LUAHOST,
              flush=True)
        sys.exit(SKIP)


def main(needs_player_arguments=True):
    require_locust()
    if needs_player_arguments:
        require_player_arguments()
    unittest.main()


class GameServer:
    """tools/game_server.py on a free loopback port."""

    def __init__(self, *options):
        self.process = subprocess.Popen([sys.executable, os.path.join(SOURCE, "tools", "game_server.py"), *options],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = "127.0.0.1:%s" % self.process.stdout.readline().strip()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()


def locust_command(locustfile, *options):
    return [PYTHON, "-m", "locust", "-f", locustfile, "--headless", "--only-summary", *options]


def environment(**settings):
    env = dict(os.environ, LUAHOST=LUAHOST, PYTHONPATH=PACKAGE_ROOT)
    env.update({k: str(v) for k, v in settings.items()})
    return env


def run_locust(locustfile, options, env, timeout):
    """Runs one Locust process to its end; its exit status and output."""
    done = subprocess.run(locust_command(locustfile, *options), env=env, capture_output=True, text=True,
                          timeout=timeout, start_new_session=True)
    return done.returncode, done.stdout + done.stderr


def stats(prefix):
    """The rows of PREFIX_stats.csv by request name (Aggregated left out), and of PREFIX_failures.csv."""
    with open(prefix + "_stats.csv", newline="") as f:
        rows = {row["Name"]: row for row in csv.DictReader(f) if row["Name"] != "Aggregated"}
    with open(prefix + "_failures.csv", newline="") as f:
        failures = list(csv.DictReader(f))
    return rows, failures


def players_running(marker):
    """The pids of players whose command line holds marker (a data directory of the test)."""
    found = subprocess.run(["pgrep", "-f", "--", marker], capture_output=True, text=True)
    return [int(pid) for pid in found.stdout.split()]


def wait_until(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.1)
    return condition()


class FarmTest(unittest.TestCase):
    """A temporary directory per test, and the Locust processes it started ended for sure."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="luahost-locust-")
        self.addCleanup(self.dir.cleanup)
        self.processes = []
        self.addCleanup(self._end_processes)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def start(self, command, env, log_name):
        log = open(self.path(log_name), "w")
        process = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        self.processes.append(process)
        return process

    def log(self, name):
        with open(self.path(name)) as f:
            return f.read()

    def _end_processes(self):
        for process in self.processes:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        leftovers = players_running(os.path.join(self.dir.name, "data", "user-"))
        for pid in leftovers:
            os.kill(pid, signal.SIGKILL)
        self.assertEqual(leftovers, [], "players left behind")

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)
