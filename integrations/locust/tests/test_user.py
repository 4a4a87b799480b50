"""LuahostUser in one Locust process: broken games and players show in the stats by their cause
while the run goes on, a dropped connection is a failed request, and no player outlives Locust."""
import os
import signal
import stat

import farm

LOCUSTFILE = """import os
from luahost_locust import LuahostUser


class Bot(LuahostUser):
    player = {player!r}
    {game}
    fps = 20
    data_root = {data!r}
    hang_seconds = 2
    restart_seconds = 0.5

    def arguments(self, index):
        return [index, {server!r}, "0.1"]
"""

BOT = os.path.join(farm.EXAMPLE, "bot")


class Users(farm.FarmTest):
    def locustfile(self, game="game_dir = %r" % BOT, player=farm.LUAHOST, server="127.0.0.1:1"):
        return self.write("locustfile.py", LOCUSTFILE.format(player=player, game=game, data=self.path("data"),
                                                             server=server))

    def players(self):
        return farm.players_running(os.path.join(self.path("data"), "user-"))

    def run_users(self, locustfile, users=3, seconds=6):
        status, output = farm.run_locust(locustfile, ["-u", str(users), "-r", str(users), "-t", "%ds" % seconds,
                                                      "--csv", self.path("stats")], farm.environment(), seconds + 60)
        rows, failures = farm.stats(self.path("stats"))
        return status, output, rows, {f["Name"]: f for f in failures}

    def game(self, name, main):
        os.makedirs(self.path(name + "/assets/src/Lua"))
        self.write(name + "/assets/cfg", "v")
        self.write(name + "/assets/src/Lua/Main.lua", main)
        return "game_dir = %r" % self.path(name)

    def test_broken_players_are_failures_naming_their_cause(self):
        cases = [
            ("missing package", {"game": "package = '/nonexistent/game.apk'"}, "player exit",
             "exited with status 1: luahost: package not found: /nonexistent/game.apk"),
            ("crash at start", {"game": self.game("crash", "function Main() error('boom at start') end\n")}, "player exit",
             "src/Lua/Main.lua:1: boom at start"),
            ("crash", {"player": self.script("crash.sh", "kill -SEGV $$\n")}, "player exit",
             "the player was killed by signal 11 (SIGSEGV)"),
            ("hang", {"game": self.game("hang", "function Main() Engine.Report.Event('up', 1) end\n")}, "player hang",
             "no report for 2 s"),
        ]
        for name, settings, request, cause in cases:
            with self.subTest(name):
                seconds = 9 if name == "hang" else 6
                status, output, rows, failures = self.run_users(self.locustfile(**settings), seconds=seconds)
                self.assertIn(request, failures, output)
                self.assertIn(cause, failures[request]["Error"])
                # The run went on: each user's player was started again after its failure.
                self.assertGreater(int(failures[request]["Occurrences"]), 3, failures)
                self.assertEqual(self.players(), [])

    def script(self, name, body):
        path = self.write(name, "#!/bin/bash\n" + body)
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        return path

    def test_a_line_that_is_not_json_is_a_failure_and_the_reports_go_on(self):
        # A player that writes a stray line to its report descriptor, then runs the bot.
        wrapper = self.script("player.sh", """for a in "$@"; do case $a in fd:*) fd=${a#fd:} ;; esac; done
echo 'not json {' >&"$fd"
exec %s "$@"
""" % farm.LUAHOST)
        with farm.GameServer() as server:
            status, output, rows, failures = self.run_users(self.locustfile(player=wrapper, server=server.address))
        self.assertIn("report", failures, (failures, output))
        self.assertIn("not a report line: not json {", failures["report"]["Error"])
        self.assertEqual(int(failures["report"]["Occurrences"]), 3)
        self.assertGreater(int(rows["echo"]["Request Count"]), 30)
        self.assertEqual(int(rows["echo"]["Failure Count"]), 0)

    def test_a_dropped_connection_is_a_failed_request_not_a_hang(self):
        with farm.GameServer("--drop", "20") as server:
            status, output, rows, failures = self.run_users(self.locustfile(server=server.address))
        self.assertEqual(list(failures), ["echo"], failures)
        self.assertEqual(int(failures["echo"]["Occurrences"]), 1)
        self.assertIn("the server closed the connection", failures["echo"]["Error"])
        self.assertGreater(int(rows["echo"]["Request Count"]), 30)
        # The bot connected again.
        self.assertEqual(int(rows["connect"]["Request Count"]), 4)

    def test_players_end_when_locust_is_killed(self):
        with farm.GameServer() as server:
            locust = self.start(farm.locust_command(self.locustfile(server=server.address), "-u", "3", "-r", "3",
                                                    "-t", "60s"), farm.environment(), "locust.log")
            self.assertTrue(farm.wait_until(lambda: len(self.players()) == 3, 20),
                            self.log("locust.log"))
            os.kill(locust.pid, signal.SIGKILL)  # Locust alone: no chance to stop its users
            locust.wait()
            self.assertTrue(farm.wait_until(lambda: self.players() == [], 10))


if __name__ == "__main__":
    farm.main()
