"""Starting Laminora6 in the test world and talking to its test driver.

Each start gets its own socket path (LAM_TEST_DRIVER); requests and replies are single JSON lines.
Standard output and error of every process go to files in the log folder.
"""

import json
import os
import signal
import socket
import subprocess
import time

SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "ERROR: UndefinedBehaviorSanitizer")


class DriverError(Exception):
    pass


class Program:
    """One process of the program under its driver."""

    count = 0

    def __init__(self, world, label):
        Program.count += 1
        self.world = world
        self.label = "%02d-%s" % (Program.count, label)
        self.socket_path = os.path.join(world.root, "driver-%d.sock" % Program.count)
        env = dict(world.env)
        env["LAM_TEST_DRIVER"] = self.socket_path
        self.out_path = os.path.join(world.log_dir, self.label + ".out")
        self.err_path = os.path.join(world.log_dir, self.label + ".err")
        self._out = open(self.out_path, "wb")
        self._err = open(self.err_path, "wb")
        self.proc = subprocess.Popen([world.program], env=env, stdout=self._out, stderr=self._err,
                                     stdin=subprocess.DEVNULL, cwd=world.home)
        self.sock = None
        self._buffer = b""
        self.killed = False
        world.programs.append(self)

    # --- connection -----------------------------------------------------------------------

    def connect(self, timeout=120):
        """Connects to the driver; False when the process ended first."""
        end = time.time() + timeout
        while time.time() < end:
            if self.proc.poll() is not None:
                return False
            if os.path.exists(self.socket_path):
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                try:
                    s.connect(self.socket_path)
                    self.sock = s
                    return True
                except OSError:
                    s.close()
            time.sleep(0.1)
        raise DriverError("%s: no driver socket after %d s" % (self.label, timeout))

    def request(self, cmd, wait_s=180, **args):
        """Sends one request and reads its reply; the driver's own waits end 2 s before ours."""
        if self.sock is None:
            raise DriverError("%s: not connected" % self.label)
        args["cmd"] = cmd
        if "timeout" not in args and cmd in ("idle", "started", "question"):
            args["timeout"] = max(0, int(wait_s * 1000) - 2000)
        self.sock.sendall(json.dumps(args).encode() + b"\n")
        self.sock.settimeout(wait_s)
        while b"\n" not in self._buffer:
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                raise DriverError("%s: no reply to %s" % (self.label, cmd))
            if not chunk:
                raise DriverError("%s: connection closed during %s" % (self.label, cmd))
            self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\n", 1)
        return json.loads(line.decode())

    def ok(self, cmd, wait_s=180, **args):
        reply = self.request(cmd, wait_s=wait_s, **args)
        if not reply.get("ok"):
            raise DriverError("%s: %s %s failed: %s" % (self.label, cmd, args, reply))
        return reply

    # --- conveniences ---------------------------------------------------------------------

    def started(self, wait_s=180):
        return self.ok("started", wait_s=wait_s)

    def idle(self, wait_s=240):
        return self.request("idle", wait_s=wait_s)

    def windows(self):
        return self.ok("windows")["windows"]

    def activation(self):
        """The class of the window the program counts active (its window shortcuts work only
        there) and the name of its focus window."""
        reply = self.ok("windows")
        active = reply.get("active")
        return (active or {}).get("class"), reply.get("focusWindow")

    def find(self, name):
        return self.request("find", name=name)

    def state(self):
        return self.ok("state")

    def answer(self, accept=True, value=None):
        args = {"accept": accept}
        if value is not None:
            args["value"] = value
        return self.ok("answer", **args)

    def question(self, wait_s=60):
        """The question waiting for an answer, waiting up to wait_s for one; None when none came."""
        return self.ok("question", wait_s=wait_s + 5, timeout=int(wait_s * 1000)).get("question")

    def asked(self):
        return self.ok("asked")["asked"]

    def grab(self, path, name="@main"):
        return self.ok("grab", file=path, name=name)

    # --- ending ---------------------------------------------------------------------------

    def wait(self, timeout=120):
        try:
            code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise DriverError("%s: still running after %d s" % (self.label, timeout))
        self._close()
        return code

    def kill_hard(self):
        self.killed = True
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait(timeout=60)
        self._close()

    def running(self):
        return self.proc.poll() is None

    def _close(self):
        if self.sock is not None:
            self.sock.close()
            self.sock = None
        self._out.close()
        self._err.close()

    def stdout(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stderr(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def sanitizer_reports(self):
        text = self.stderr()
        return [line for line in text.splitlines() if any(mark in line for mark in SANITIZER_MARKS)]
