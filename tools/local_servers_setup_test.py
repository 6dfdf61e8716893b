#!/usr/bin/env python3
"""Tests of local_servers_setup.py, run as a program in a home folder of
their own (never as root: the all-users folder would then be /var/lib), and
of the search node it installs, started as the hub starts it."""
import json
import os
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

TOOLS = os.path.dirname(os.path.abspath(__file__))
SETUP = os.path.join(TOOLS, "local_servers_setup.py")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Setup(unittest.TestCase):
    def setUp(self):
        self.assertNotEqual(os.getuid(), 0, "run as an ordinary user")
        self.scratch = tempfile.TemporaryDirectory()
        self.home = self.scratch.name
        self.manager = os.path.join(self.home, ".local", "share", "3DAvaviLocalDMUManagerX64")
        self.settings = os.path.join(self.manager, "Settings.ini")
        self.server = os.path.join(self.manager, "servers")

    def tearDown(self):
        self.scratch.cleanup()

    def run_setup(self, **extra):
        environment = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        environment["HOME"] = self.home
        environment.update(extra)
        return subprocess.run([sys.executable, SETUP], env=environment, capture_output=True, text=True,
                              timeout=60)

    def write_settings(self, text, mode=0o640):
        os.makedirs(self.manager, exist_ok=True)
        with open(self.settings, "w", encoding="utf-8") as out:
            out.write(text)
        os.chmod(self.settings, mode)

    def read_settings(self):
        with open(self.settings, encoding="utf-8") as current:
            return current.read()

    def test_a_first_run_installs_the_extension_and_a_second_keeps_it(self):
        done = self.run_setup()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("settings written", done.stdout)
        lines = self.read_settings().splitlines()
        self.assertEqual(lines[0], "[localserver]")
        values = dict(line.split("=", 1) for line in lines[1:])
        self.assertEqual(sorted(values), ["elasticport", "pgport", "serverPath", "version"])
        self.assertEqual(values["version"], "6.0.0")
        self.assertEqual(values["serverPath"], '"%s"' % self.server)
        self.assertNotEqual(values["pgport"], values["elasticport"])
        self.assertEqual(os.readlink(os.path.join(self.server, "postgresql-15")), "/usr/lib/postgresql/15")
        java = os.path.join(self.server, "jdk1.8.0_222", "bin", "java")
        self.assertEqual(stat.S_IMODE(os.stat(java).st_mode), 0o755)
        for module in ("es_standin.py", "es_standin_run.py", "httpkit_test_server.py"):
            self.assertTrue(os.path.isfile(os.path.join(self.server, "elasticsearch-6.8.23", "lib", module)))

        before = os.stat(self.settings)
        again = self.run_setup()
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn("settings kept", again.stdout)
        after = os.stat(self.settings)
        self.assertEqual((before.st_ino, before.st_mtime_ns), (after.st_ino, after.st_mtime_ns))
        self.assertEqual(sorted(os.listdir(self.manager)), ["Settings.ini", "servers"])

    def test_settings_of_an_older_version_keep_all_but_the_version_and_the_server_folder(self):
        self.write_settings("; the user's own\n[General]\nlanguage=fr\n\n[localserver]\npgport=23456\n"
                            "version=5.10.2\nserverPath=/opt/old servers\nbackup=yes\n\n[other]\nkey=value\n")
        done = self.run_setup()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("settings updated (elasticport, serverPath, version)", done.stdout)
        text = self.read_settings()
        elastic = [line for line in text.splitlines() if line.startswith("elasticport=")]
        self.assertEqual(len(elastic), 1)
        self.assertEqual(text, "; the user's own\n[General]\nlanguage=fr\n\n[localserver]\npgport=23456\n"
                               "version=6.0.0\nserverPath=\"%s\"\nbackup=yes\n%s\n\n[other]\nkey=value\n"
                         % (self.server, elastic[0]))
        self.assertEqual(stat.S_IMODE(os.stat(self.settings).st_mode), 0o640)

    def test_settings_the_setup_must_not_touch(self):
        cases = [
            # a newer installation than the hub's
            "[localserver]\npgport=1\nelasticport=2\nversion=7.0.0\nserverPath=/x\n",
            # up to date, with the user's own ports and folder
            "[localserver]\npgport=24000\nelasticport=24001\nversion=6.0.0\nserverPath=/srv/mine\n",
        ]
        for text in cases:
            self.write_settings(text)
            done = self.run_setup()
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("settings kept", done.stdout)
            self.assertEqual(self.read_settings(), text)
            # The server folder those settings name is another installation's.
            self.assertFalse(os.path.exists(self.server), text)

    def test_an_update_keeps_the_files_bytes_and_goes_through_a_link(self):
        # A file saved in Latin-1 with Windows line ends, kept in a folder of
        # the user's own and linked into place.
        own = os.path.join(self.home, "dotfiles")
        os.makedirs(own)
        os.makedirs(self.manager)
        original = b"[General]\r\nname=Jos\xe9\r\n[localserver]\r\nversion=5.0.0\r\npgport=23456\r\nelasticport=23457\r\n"
        with open(os.path.join(own, "Settings.ini"), "wb") as out:
            out.write(original)
        os.symlink(os.path.join(own, "Settings.ini"), self.settings)
        done = self.run_setup()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("settings updated (serverPath, version)", done.stdout)
        self.assertTrue(os.path.islink(self.settings))
        with open(os.path.join(own, "Settings.ini"), "rb") as current:
            self.assertEqual(current.read(), original.replace(b"version=5.0.0", b"version=6.0.0") +
                             b'serverPath="%s"\n' % self.server.encode())
        self.assertTrue(os.path.isdir(self.server))

    def test_the_data_folder_follows_xdg_data_home_when_it_is_absolute(self):
        data = os.path.join(self.home, "data")
        cases = [(data, os.path.join(data, "3DAvaviLocalDMUManagerX64")),
                 # A relative value is ignored, as the base-directory rules say.
                 ("relative/data", self.manager)]
        for value, manager in cases:
            done = self.run_setup(XDG_DATA_HOME=value)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("in %s/Settings.ini" % manager, done.stdout)
            self.assertTrue(os.path.isfile(os.path.join(manager, "Settings.ini")), value)
        self.assertFalse(os.path.exists(os.path.join(self.home, "relative")))

    def test_a_folder_it_cannot_write_fails_in_one_line_and_changes_nothing(self):
        self.run_setup()  # the server folder in place
        self.write_settings("[localserver]\nversion=2.0.0\n", 0o600)
        os.chmod(self.manager, 0o500)
        try:
            done = self.run_setup()
        finally:
            os.chmod(self.manager, 0o700)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
        self.assertTrue(done.stderr.startswith("local servers: "), done.stderr)
        self.assertEqual(sorted(os.listdir(self.manager)), ["Settings.ini", "servers"])
        self.assertEqual(self.read_settings(), "[localserver]\nversion=2.0.0\n")

    def test_the_search_node_serves_on_the_port_of_its_configuration(self):
        done = self.run_setup()
        self.assertEqual(done.returncode, 0, done.stderr)
        conf = os.path.join(self.home, "conf")
        os.makedirs(conf)
        port = free_port()
        with open(os.path.join(conf, "elasticsearch.yml"), "w") as yml:
            yml.write("cluster.name: verdance.cluster\nnetwork.bind_host: 127.0.0.1\nhttp.port: %d\n" % port)
        home = os.path.join(self.server, "elasticsearch-6.8.23")
        java = os.path.join(self.server, "jdk1.8.0_222", "bin", "java")
        node = subprocess.Popen([java, "-Xms1g", "-Des.path.home=" + home, "-Des.path.conf=" + conf, "-cp",
                                 home + "/lib/*", "org.elasticsearch.bootstrap.Elasticsearch"],
                                cwd=os.path.join(home, "bin"))
        try:
            health = None
            for _ in range(100):
                try:
                    with urllib.request.urlopen("http://127.0.0.1:%d/_cluster/health" % port, timeout=2) as reply:
                        health = json.load(reply)
                    break
                except OSError:
                    time.sleep(0.1)
            self.assertIsNotNone(health, "the node never answered")
            self.assertEqual(health["status"], "yellow")
            request = urllib.request.Request("http://127.0.0.1:%d/builds" % port, method="PUT", data=b"{}",
                                             headers={"Content-Type": "application/json"})
            with urllib.request.urlopen(request, timeout=5) as reply:
                self.assertEqual(reply.status, 200)
        finally:
            node.kill()
            node.wait(10)
        broken = subprocess.run([java, "-Des.path.home=" + home, "-Des.path.conf=" + self.home],
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(broken.returncode, 2)
        self.assertEqual(broken.stderr, "search node: cannot read %s/elasticsearch.yml: No such file or directory\n"
                         % self.home)


if __name__ == "__main__":
    unittest.main()
