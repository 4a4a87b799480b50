"""Debian's Locust on a master and a worker: refused as "an old (pre 2.0) worker" with a plain
locustfile, accepted once the locustfile imports luahost_locust."""
import socket

import farm

PLAIN = """{imports}
from locust import User, constant, task


class Plain(User):
    wait_time = constant(0.1)

    @task
    def tick(self):
        self.environment.events.request.fire(request_type="plain", name="tick", response_time=1,
                                              response_length=0, exception=None, context={{}})
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class MasterAndWorker(farm.FarmTest):
    def run_pair(self, imports, seconds):
        locustfile = self.write("locustfile.py", PLAIN.format(imports=imports))
        port = free_port()
        env = farm.environment()
        master = self.start(farm.locust_command(locustfile, "--master", "--master-bind-host", "127.0.0.1",
                                                "--master-bind-port", str(port), "--expect-workers", "1",
                                                "-u", "2", "-r", "2", "-t", "3s", "--csv", self.path("stats")),
                            env, "master.log")
        self.start(farm.locust_command(locustfile, "--worker", "--master-host", "127.0.0.1", "--master-port", str(port)),
                   env, "worker.log")
        farm.wait_until(lambda: master.poll() is not None or "pre 2.0" in self.log("master.log"), seconds)
        return master

    def test_without_the_package_the_master_refuses_the_worker(self):
        self.run_pair("", 20)
        self.assertIn("An old (pre 2.0) worker tried to connect", self.log("master.log"))

    def test_with_the_package_the_worker_runs_the_users(self):
        master = self.run_pair("import luahost_locust  # noqa: F401", 40)
        self.assertEqual(master.wait(timeout=20), 0, self.log("master.log"))
        self.assertNotIn("pre 2.0", self.log("master.log"))
        rows, failures = farm.stats(self.path("stats"))
        self.assertGreater(int(rows["tick"]["Request Count"]), 0)
        self.assertEqual(failures, [])


if __name__ == "__main__":
    farm.main(needs_player_arguments=False)
