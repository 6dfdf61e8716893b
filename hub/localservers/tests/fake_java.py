#!/usr/bin/env python3
"""Stands in for the Java runtime of the hub's local search node in tests
(the node and its Java 8 runtime cannot run on this machine): the node of
tools/es_standin_node.py (the port from "http.port" of the elasticsearch.yml
in "-Des.path.conf=", tools/es_standin_run.py served there in this same
process, so that killing the "java" process ends the node), with what the
tests record and plan.

Environment, set by the tests:
  QZ_ES_STANDIN_RUNNER  path of the runner, beside es_standin_node.py (default:
                        tools/es_standin_run.py of the checkout that holds this
                        script)
  QZ_FAKE_JAVA_ARGV     a file that receives the arguments as a JSON list
  QZ_FAKE_JAVA_PID      a file that receives this process's id
  QZ_FAKE_JAVA_HEALTH   the runner's health plan (default "yellow")
  QZ_FAKE_JAVA_EXIT     exit at once with this code (a node that dies)
"""
import importlib.util
import json
import os
import sys


def default_runner():
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools",
                        "es_standin_run.py")


def load_node(path):
    spec = importlib.util.spec_from_file_location("es_standin_node", path)
    node = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(node)
    return node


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
    runner = os.environ.get("QZ_ES_STANDIN_RUNNER", default_runner())
    node = load_node(os.path.join(os.path.dirname(runner), "es_standin_node.py"))
    try:
        node.serve(argv, runner, os.environ.get("QZ_FAKE_JAVA_HEALTH", "yellow"))
    except node.NodeError as error:
        print("fake java: %s" % error, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
