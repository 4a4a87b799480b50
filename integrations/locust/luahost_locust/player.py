"""One headless luahost player as a child process: started with a report pipe on a descriptor of
its own, its log tail kept for failure messages, and stopped for sure (SIGTERM, then SIGKILL; and
the kernel's parent-death signal should the load generator itself be killed)."""
import collections
import ctypes
import os
import signal
import subprocess

import gevent
from gevent.fileobject import FileObjectPosix

PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)

# Players alive in this process, stopped at exit whatever ended the load generator.
_running = set()


def _die_with_parent(parent):
    def preexec():
        _libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
        if os.getppid() != parent:  # the parent went before the signal was armed
            os._exit(1)
    return preexec


class Player:
    LOG_LINES = 20  # kept for a failure's message

    def __init__(self, command_before_report, arguments, env=None):
        """command_before_report: luahost run and its options; the report option and the
        arguments after -- are added here."""
        read_end, write_end = os.pipe()
        os.set_inheritable(write_end, True)
        command = list(command_before_report) + ["--report", "fd:%d" % write_end]
        if arguments:
            command += ["--"] + [str(a) for a in arguments]
        self.command = command
        self.log = collections.deque(maxlen=self.LOG_LINES)
        try:
            self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                            stderr=subprocess.STDOUT, pass_fds=(write_end,), env=env,
                                            preexec_fn=_die_with_parent(os.getpid()))
        except OSError:
            os.close(read_end)
            raise
        finally:
            os.close(write_end)
        _running.add(self)
        self.report = FileObjectPosix(read_end, "rb", close=True)
        self._log_reader = gevent.spawn(self._read_log)

    def _read_log(self):
        for raw in self.process.stdout:
            self.log.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def read_line(self, timeout):
        """The next report line (bytes, without its newline), b"" once the player closed its end,
        or None when none came within timeout seconds."""
        with gevent.Timeout(timeout, False):
            line = self.report.readline()
            return line.rstrip(b"\n") if line.endswith(b"\n") or not line else line
        return None

    def exit_status(self):
        """The player's exit status once it has ended (waiting up to a second), else None."""
        try:
            return self.process.wait(timeout=1)
        except subprocess.TimeoutExpired:
            return None

    def log_tail(self):
        self._log_reader.join(timeout=1)  # the lines written just before the end
        return list(self.log)

    def stop(self, grace=5.0):
        """Ends the player (SIGTERM, then SIGKILL after grace seconds) and frees its pipes."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._log_reader.join(timeout=1)
        self._log_reader.kill(block=False)
        self.process.stdout.close()
        self.report.close()
        _running.discard(self)


def stop_all():
    """Ends every player still running (the load generator is leaving)."""
    for player in list(_running):
        if player.process.poll() is None:
            player.process.kill()
    _running.clear()
