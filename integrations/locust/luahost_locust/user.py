"""LuahostUser: a Locust user that is one headless luahost player. A locustfile subclasses it and
sets where the player and the game are and what each user's player gets after --; the player's
Engine.Report lines become Locust's request events."""
import atexit
import itertools
import json
import os
import re
import shutil
import signal
import tempfile
import time

from locust import User, task
from locust.user.users import LOCUST_STATE_STOPPING

from .player import Player, stop_all

atexit.register(stop_all)

_numbers = itertools.count()

# Users of one worker are numbered from worker index x WORKER_STRIDE, so numbers stay unique over
# every worker of a distributed run.
WORKER_STRIDE = 1_000_000


# The loading screen's echo ("[.....] 40%  text"), no help in a failure's message.
_PROGRESS = re.compile(r"^\[[^\]]*\] +\d+% ")


def _ending(status):
    if status is None:
        return "the player closed its report and did not exit"
    if status < 0:
        return "the player was killed by signal %d (%s)" % (-status, signal.Signals(-status).name)
    return "the player exited with status %d" % status


class PlayerFailure(Exception):
    """A player that exited, hung or wrote something that is not a report line."""


class ReportedFailure(Exception):
    """A request the game itself reported as failed; its text is the game's message."""


class LuahostUser(User):
    abstract = True

    player = "luahost"       # the luahost executable
    package = None           # the game's package file ...
    game_dir = None          # ... or its folder
    has_zip = False          # archive mode (--has-zip)
    fps = 30                 # frames a second of each player; fewer frames, less CPU per bot
    data_root = None         # each user's data directory is data_root/user-N; None: a temporary one
    log_level = "warning"    # the player's log on standard output, whose last lines a failure shows
    options = ()             # more options for luahost run
    request_type = "luahost"
    hang_seconds = 30.0      # a player that reports nothing for this long counts as hung
    restart_seconds = 1.0    # pause before a failed player is started again
    stop_seconds = 5.0       # SIGTERM, then SIGKILL after this long

    def arguments(self, index):
        """The player's arguments after -- (its script's arg) for the user numbered index."""
        return [index]

    def on_report_event(self, name, value):
        """Called for each Engine.Report.Event line; counts are the game's own business."""

    def on_start(self):
        worker = max(getattr(self.environment.runner, "worker_index", 0), 0)
        self.index = worker * WORKER_STRIDE + next(_numbers)
        self._own_data = self.data_root is None
        if self._own_data:
            self.data_dir = tempfile.mkdtemp(prefix="luahost-user-%d-" % self.index)
        else:
            self.data_dir = os.path.join(self.data_root, "user-%d" % self.index)
        self._player = None

    def on_stop(self):
        self._stop_player()
        if self._own_data:
            shutil.rmtree(self.data_dir, ignore_errors=True)

    def _command(self):
        if bool(self.package) == bool(self.game_dir):
            raise PlayerFailure("set package or game_dir (one of them) on %s" % type(self).__name__)
        game = ["--package", self.package] if self.package else ["--dir", self.game_dir]
        command = [self.player, "run", *game, "--data", self.data_dir, "--fps", str(self.fps),
                   "--log-level", self.log_level]
        if self.has_zip:
            command.append("--has-zip")
        return command + list(self.options)

    @task
    def play(self):
        """One life of the player: started, its reports read until it ends, hangs or the user
        stops; a failure counts in the stats and the next life starts after a pause."""
        started = time.monotonic()
        try:
            self._player = Player(self._command(), self.arguments(self.index))
        except (OSError, PlayerFailure) as e:
            self._fail("start", started, "cannot start the player: %s" % e)
            return
        last = time.monotonic()
        while self._state != LOCUST_STATE_STOPPING:
            line = self._player.read_line(timeout=1.0)
            if line is None:
                if time.monotonic() - last >= self.hang_seconds:
                    self._fail("hang", started, "no report for %.0f s" % self.hang_seconds, self._player.log_tail())
                    break
                continue
            if line == b"":
                self._fail("exit", started, _ending(self._player.exit_status()), self._player.log_tail())
                break
            last = time.monotonic()
            self._take(line)
        self._stop_player()
        if self._state != LOCUST_STATE_STOPPING:
            self.wait_for_restart()

    def wait_for_restart(self):
        time.sleep(self.restart_seconds)

    def _take(self, line):
        try:
            report = json.loads(line)
            kind = report["type"]
            name = str(report["name"])
        except (ValueError, KeyError, TypeError):
            self._fire("report", 0, PlayerFailure("not a report line: %s" % line[:200].decode("utf-8", "replace")))
            return
        if kind == "request":
            ms = report.get("ms")
            ok = report.get("ok")
            if not isinstance(ms, (int, float)) or not isinstance(ok, bool):
                self._fire("report", 0, PlayerFailure("a request line without ms or ok: %s" % line[:200].decode("utf-8", "replace")))
                return
            self._fire(name, ms, None if ok else ReportedFailure(report.get("message") or "failed"))
        elif kind == "event":
            self.on_report_event(name, report.get("value"))

    def _fire(self, name, ms, exception):
        self.environment.events.request.fire(request_type=self.request_type, name=name, response_time=ms,
                                              response_length=0, exception=exception, context=self.context())

    def _fail(self, what, started, why, log=()):
        tail = " | ".join(line for line in log if line.strip() and not _PROGRESS.match(line))[-1000:]
        message = why + (": " + tail if tail else "")
        self._fire("player " + what, (time.monotonic() - started) * 1000, PlayerFailure(message))

    def _stop_player(self):
        if self._player is not None:
            self._player.stop(self.stop_seconds)
            self._player = None
