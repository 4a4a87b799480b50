"""The example locustfile on a Locust master with two workers, headless on loopback: 100 bots
for 20 s against the game server, every reported request in the master's stats, every player
started once and none left at the end."""
import os

import farm
from test_version import free_port

# The sanitizer builds' players are several times larger and slower: their ctest runs set fewer.
USERS = int(os.environ.get("LOCUST_FARM_USERS", "100"))


class MasterAndTwoWorkers(farm.FarmTest):
    def test_a_hundred_bots_report_through_two_workers(self):
        locustfile = os.path.join(farm.EXAMPLE, "locustfile.py")
        port = free_port()
        with farm.GameServer() as server:
            env = farm.environment(GAME_SERVER=server.address, BOT_DATA=self.path("data"), BOT_FPS=10, BOT_PAUSE=1)
            master = self.start(farm.locust_command(locustfile, "--master", "--master-bind-host", "127.0.0.1",
                                                    "--master-bind-port", str(port), "--expect-workers", "2",
                                                    "-u", str(USERS), "-r", "50", "-t", "20s",
                                                    "--csv", self.path("stats")), env, "master.log")
            workers = [self.start(farm.locust_command(locustfile, "--worker", "--master-host", "127.0.0.1",
                                                      "--master-port", str(port)), env, "worker%d.log" % i)
                       for i in range(2)]
            self.assertEqual(master.wait(timeout=120), 0, self.log("master.log"))
            for worker in workers:
                worker.wait(timeout=30)
        rows, failures = farm.stats(self.path("stats"))
        self.assertEqual(failures, [], self.log("master.log"))
        self.assertEqual(sorted(rows), ["connect", "echo"])
        self.assertEqual(int(rows["connect"]["Request Count"]), USERS)
        self.assertGreater(int(rows["echo"]["Request Count"]), USERS * 10)
        self.assertEqual(len(os.listdir(self.path("data"))), USERS)  # each player made its data directory
        self.assertTrue(farm.wait_until(lambda: farm.players_running(self.path("data")) == [], 10))


if __name__ == "__main__":
    farm.main()
