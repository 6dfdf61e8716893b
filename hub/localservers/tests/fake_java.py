#!/usr/bin/env python3
"""Stands in for the Java runtime of the hub's local search node in tests
(the node and its Java 8 runtime cannot run on this machine): takes the
configuration folder from "-Des.path.conf=", the port from "http.port" in
its elasticsearch.yml, and serves tools/es_standin_run.py there in this same
process, so that killing the "java" process ends the node.

Environment, set by the tests:
  QZ_ES_STANDIN_RUNNER  path of the runner (default: tools/es_standin_run.py of
                        the checkout that holds this script)
  QZ_FAKE_JAVA_ARGV     a file that receives the arguments as a JSON list
  QZ_FAKE_JAVA_PID      a file that receives this process's id
  QZ_FAKE_JAVA_HEALTH   the runner's health plan (default "yellow")
  QZ_FAKE_JAVA_EXIT     exit at once with this code (a node that dies)
"""
import importlib.util
import json
import os
import sys


def main(argv):
    record = os.environ.get("QZ_FAKE_JAVA_ARGV")
    if record:
        with open(record + ".tmp", "w") as out:
            json.dump(argv, out)
        os.replace(record + ".tmp", record)
    pid_file = os.environ.get("QZ_FAKE_JAVA_PID")
    if pid_file:
        with open(pid_file + ".tmp", "w") as out:
            out.write(str(os.getpid()))
        os.replace(pid_file + ".tmp", pid_file)
    if os.environ.get("QZ_FAKE_JAVA_EXIT"):
        return int(os.environ["QZ_FAKE_JAVA_EXIT"])
    conf = [a[len("-Des.path.conf="):] for a in argv if a.startswith("-Des.path.conf=")]
    if len(conf) != 1:
        print("fake java: expected one -Des.path.conf= argument", file=sys.stderr)
        return 2
    port = None
    with open(os.path.join(conf[0], "elasticsearch.yml"), encoding="utf-8") as yml:
        for line in yml:
            key, _, value = line.partition(":")
            if key.strip() == "http.port":
                port = int(value.strip())
    if port is None:
        print("fake java: no http.port in elasticsearch.yml", file=sys.stderr)
        return 2
    default = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools",
                           "es_standin_run.py")
    spec = importlib.util.spec_from_file_location("es_standin_run",
                                                  os.environ.get("QZ_ES_STANDIN_RUNNER", default))
    runner = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(runner)
    runner.serve(port, os.environ.get("QZ_FAKE_JAVA_HEALTH", "yellow"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
