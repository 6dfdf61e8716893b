#!/usr/bin/env python3
"""The hub's local search node on a machine where its Java runtime cannot
run: installed by local_servers_setup.py as the node's Java launcher
(<server folder>/jdk1.8.0_222/bin/java), it takes the arguments the hub
gives that runtime, reads the HTTP port from elasticsearch.yml in the
"-Des.path.conf=" folder and serves the search-server stand-in
(es_standin_run.py, which "-Des.path.home=" holds in lib/) on the loopback
there, in this same process, so that ending this process ends the node;
the indexes are kept in the node's "path.data" folder across runs.

What the stand-in answers and what it does not do: es_standin.md.
"""
import importlib.util
import os
import sys


class NodeError(Exception):
    pass


def option(argv, name):
    """The value of the one "-D<name>=" argument."""
    prefix = "-D" + name + "="
    values = [a[len(prefix):] for a in argv if a.startswith(prefix)]
    if len(values) != 1:
        raise NodeError("expected one %s argument, got %d" % (prefix, len(values)))
    return values[0]


def setting(conf_folder, name):
    """The value of one setting of the node's elasticsearch.yml, or None."""
    path = os.path.join(conf_folder, "elasticsearch.yml")
    try:
        with open(path, encoding="utf-8") as yml:
            for line in yml:
                key, _, value = line.partition(":")
                if key.strip() == name:
                    return value.strip()
    except OSError as error:
        raise NodeError("cannot read %s: %s" % (path, error.strerror))
    return None


def http_port(conf_folder):
    """The "http.port" of the node's elasticsearch.yml."""
    path = os.path.join(conf_folder, "elasticsearch.yml")
    value = setting(conf_folder, "http.port")
    if value is None:
        raise NodeError("no http.port in %s" % path)
    try:
        port = int(value)
    except ValueError:
        raise NodeError("http.port of %s is not a number" % path)
    if not 0 < port < 65536:
        raise NodeError("http.port %d of %s is not a port" % (port, path))
    return port


def load_runner(path):
    spec = importlib.util.spec_from_file_location("es_standin_run", path)
    if spec is None or not os.path.isfile(path):
        raise NodeError("no search stand-in at %s" % path)
    runner = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(runner)
    return runner


def serve(argv, runner_path, health="yellow"):
    """Serves the node that argv describes until the process is ended; its
    indexes are kept in the "path.data" folder of elasticsearch.yml, when
    it names one."""
    conf = option(argv, "es.path.conf")
    port = http_port(conf)
    runner = load_runner(runner_path)
    try:
        runner.serve(port, health, setting(conf, "path.data") or None)
    except runner.kit.es_standin.StoreDamaged as damaged:
        raise NodeError(str(damaged))


def main(argv):
    try:
        home = option(argv, "es.path.home")
        serve(argv, os.path.join(home, "lib", "es_standin_run.py"))
    except NodeError as error:
        print("search node: %s" % error, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
