#!/usr/bin/env python3
"""The search stand-in's kept indexes (es_standin_run.py --data): what one
run wrote is there in the next, even after a kill; a damaged store stops
the start with one line naming it, and is left as it is."""
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "es_standin_run.py")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Node:
    def __init__(self, data):
        self.port = free_port()
        self.process = subprocess.Popen([sys.executable, RUNNER, "--port", str(self.port), "--data", data],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        for _ in range(200):
            if self.process.poll() is not None:
                return
            try:
                self.call("GET", "/_cluster/health")
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("the stand-in did not start")

    def call(self, method, path, body=None):
        data = body if isinstance(body, bytes) or body is None else json.dumps(body).encode()
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                return answer.status, json.loads(answer.read() or b"null")
        except urllib.error.HTTPError as refused:
            return refused.code, json.loads(refused.read() or b"null")

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()
        self.process.stderr.close()


class StoreTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.data = os.path.join(self.folder.name, "database")
        self.store = os.path.join(self.data, "standin-indexes.json")

    def tearDown(self):
        self.folder.cleanup()

    def test_indexes_outlive_a_killed_run(self):
        first = Node(self.data)
        first.call("PUT", "/prj", {"mappings": {"_doc": {"properties": {"type": {"type": "keyword"}}}}})
        first.call("POST", "/prj/_bulk", b'{"index":{"_id":"p1"}}\n{"type":"partmetadata","n":1}\n'
                                         b'{"index":{"_id":"p2"}}\n{"type":"partmetadata","n":2}\n')
        first.call("POST", "/_aliases", {"actions": [{"add": {"index": "prj", "alias": "prj_indexing"}}]})
        first.call("POST", "/prj/_bulk", b'{"delete":{"_id":"p2"}}\n')
        stamp = os.stat(self.store).st_mtime_ns
        first.call("POST", "/prj/_search", {"query": {"match_all": {}}})  # reads do not write
        self.assertEqual(os.stat(self.store).st_mtime_ns, stamp)
        first.kill()

        second = Node(self.data)
        status, found = second.call("POST", "/prj_indexing/_search", {"query": {"match_all": {}}})
        self.assertEqual((status, [h["_id"] for h in found["hits"]["hits"]]), (200, ["p1"]))
        self.assertEqual(second.call("GET", "/prj/_mapping")[1]["prj"]["mappings"]["_doc"]["properties"]["type"],
                         {"type": "keyword"})
        second.kill()
        self.assertEqual(sorted(os.listdir(self.data)), ["standin-indexes.json"])

    def test_a_damaged_store_is_refused_and_kept(self):
        os.makedirs(self.data)
        for damage in (b'{"format": "search stand-in indexes", "version": 1, "indexes": {',
                       b'{"indexes": {}}',
                       b'{"format": "search stand-in indexes", "version": 9, "indexes": {}, "aliases": {}, '
                       b'"rivers": {}}',
                       b'{"format": "search stand-in indexes", "version": 1, "indexes": {"a": 1}, '
                       b'"aliases": {}, "rivers": {}}'):
            with self.subTest(damage=damage):
                with open(self.store, "wb") as out:
                    out.write(damage)
                node = Node(self.data)
                self.assertEqual(node.process.wait(timeout=10), 2)
                message = node.process.stderr.read()
                node.process.stderr.close()
                self.assertIn("search stand-in: the search stand-in's store %s is damaged" % self.store, message)
                self.assertEqual(message.count("\n"), 1)
                with open(self.store, "rb") as stored:
                    self.assertEqual(stored.read(), damage)


if __name__ == "__main__":
    unittest.main()
