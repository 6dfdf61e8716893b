#!/usr/bin/env python3
"""Serves the search-server stand-in (es_standin.py) alone, in the
foreground, on one loopback port until it is killed: what a local node of
the hub answers in tests.

  es_standin_run.py --port N [--health PLAN] [--data FOLDER]

PLAN says what GET /_cluster/health answers over time, as comma-separated
steps STATUS[:SECONDS] from the start, the last one for good: "yellow"
(the default), "red:3,green" (red for 3 s, then green), "red" (never
usable). Everything else is the stand-in's own answer. With --data, the
indexes are kept in FOLDER across runs (a damaged store ends the start with
one line saying so, status 2).
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import httpkit_test_server as kit  # noqa: E402


def parse_plan(text):
    steps = []
    for part in text.split(","):
        status, _, seconds = part.partition(":")
        if not status:
            raise ValueError("empty status in health plan %r" % text)
        steps.append((status, float(seconds) if seconds else None))
    return steps


def status_at(steps, elapsed):
    for status, seconds in steps:
        if seconds is None or elapsed < seconds:
            return status
        elapsed -= seconds
    return steps[-1][0]


def handler_for(steps, started):
    class NodeHandler(kit.EsHandler):
        def route(self):
            if self.command == "GET" and self.path.split("?")[0].rstrip("/") == "/_cluster/health":
                self.body()
                status = status_at(steps, time.monotonic() - started)
                self.reply(200, kit.json.dumps({"cluster_name": "verdance.cluster", "status": status,
                                                "timed_out": False}).encode(),
                           "application/json; charset=UTF-8")
                return
            super().route()

        do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = route

    return NodeHandler


def serve(port, plan, data=None):
    """Serves until the process ends; `data`: the folder of the kept indexes
    (raises es_standin.StoreDamaged before serving when its store is damaged)."""
    steps = parse_plan(plan)
    if data is not None:
        kit.es_standin.use_store(data)
    server = kit.Server(("127.0.0.1", port), handler_for(steps, time.monotonic()))
    server.serve_forever()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--health", default="yellow")
    parser.add_argument("--data")
    args = parser.parse_args()
    try:
        serve(args.port, args.health, args.data)
    except kit.es_standin.StoreDamaged as damaged:
        print("search stand-in: %s" % damaged, file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    main()
