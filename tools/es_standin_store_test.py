#!/usr/bin/env python3
"""The search stand-in's kept indexes (es_standin_run.py --data): what one
run wrote is there in the next, even after a kill; a damaged store stops
the start with one line naming it, and is left as it is."""
import os
import tempfile
import unittest

from es_standin_process import StandInProcess as Node


class StoreTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.data = os.path.join(self.folder.name, "database")
        self.store = os.path.join(self.data, "standin-indexes.json")

    def tearDown(self):
        self.folder.cleanup()

    def node(self):
        """A stand-in on the test's data folder, ended with the test."""
        started = Node(self.data)
        self.addCleanup(started.kill)
        return started

    def test_indexes_outlive_a_killed_run(self):
        first = self.node()
        first.call("PUT", "/prj", {"mappings": {"_doc": {"properties": {"type": {"type": "keyword"}}}}})
        first.call("POST", "/prj/_bulk", b'{"index":{"_id":"p1"}}\n{"type":"partmetadata","n":1}\n'
                                         b'{"index":{"_id":"p2"}}\n{"type":"partmetadata","n":2}\n')
        first.call("POST", "/_aliases", {"actions": [{"add": {"index": "prj", "alias": "prj_indexing"}}]})
        first.call("POST", "/prj/_bulk", b'{"delete":{"_id":"p2"}}\n')
        stamp = os.stat(self.store).st_mtime_ns
        first.call("POST", "/prj/_search", {"query": {"match_all": {}}})  # reads do not write
        self.assertEqual(os.stat(self.store).st_mtime_ns, stamp)
        first.kill()

        second = self.node()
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
                node = self.node()
                self.assertEqual(node.process.wait(timeout=10), 2)
                message = node.process.stderr.read()
                node.kill()
                self.assertIn("search stand-in: the search stand-in's store %s is damaged" % self.store, message)
                self.assertEqual(message.count("\n"), 1)
                with open(self.store, "rb") as stored:
                    self.assertEqual(stored.read(), damage)


if __name__ == "__main__":
    unittest.main()
