"""The search-server stand-in (es_standin_run.py) in a process of its own on
a free loopback port, for the tests that talk to it over HTTP."""
import json
import os
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.request

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "es_standin_run.py")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class StandInProcess:
    """Started by the constructor, which returns once the stand-in answers
    or its process has ended (a refused start: see `process`)."""

    def __init__(self, data=None):
        self.port = free_port()
        command = [sys.executable, RUNNER, "--port", str(self.port)] + (["--data", data] if data else [])
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        for _ in range(200):
            if self.process.poll() is not None:
                return
            try:
                self.call("GET", "/_cluster/health")
                return
            except OSError:
                time.sleep(0.05)
        self.kill()
        raise RuntimeError("the search stand-in did not start")

    def call(self, method, path, body=None):
        """(status, JSON answer) of one request; `body` as bytes or a JSON value."""
        data = body if isinstance(body, bytes) or body is None else json.dumps(body).encode()
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                return answer.status, json.loads(answer.read() or b"null")
        except urllib.error.HTTPError as refused:
            return refused.code, json.loads(refused.read() or b"null")

    def kill(self):
        self.process.kill()
        self.process.wait()
        self.process.stderr.close()
