#!/usr/bin/env python3
"""Tests of local_servers_setup.py, run as a program in a home folder of
their own (never as root: the all-users folder would then be /var/lib), and
of the search node it installs, started as the hub starts it."""
import filecmp
import json
import os
import shutil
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

    def run_setup(self, *arguments, **extra):
        environment = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        environment["HOME"] = self.home
        environment.update(extra)
        return subprocess.run([sys.executable, SETUP] + list(arguments), env=environment, capture_output=True,
                              text=True, timeout=60)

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
        self.assertTrue(os.access(os.path.join(self.server, "postgresql-15", "bin", "pg_ctl"), os.X_OK))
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

    def tree(self, *parts):
        return os.path.join(self.server, "postgresql-15", *parts)

    def test_the_server_tree_offers_the_projects_extensions_and_the_builds_modules(self):
        # A build tree whose folder of server modules holds a module of one
        # of the project's extensions, where the build writes it (its
        # contents never loaded here).
        build = os.path.join(self.home, "build")
        os.makedirs(os.path.join(build, "lib", "postgresql"))
        with open(os.path.join(build, "lib", "postgresql", "lumerispgfdw.so"), "wb") as module:
            module.write(b"module")
        done = self.run_setup("--build", build)
        self.assertEqual(done.returncode, 0, done.stderr)
        versioned = self.tree("lib", "postgresql", "15")
        # PostgreSQL resolves links of its program: the programs are files.
        for program in ("postgres", "initdb", "pg_ctl"):
            path = os.path.join(versioned, "bin", program)
            self.assertFalse(os.path.islink(path), program)
            with open(path, "rb") as ours, open("/usr/lib/postgresql/15/bin/" + program, "rb") as system:
                self.assertTrue(ours.read() == system.read(), program)
        self.assertEqual(os.path.realpath(self.tree("bin")), os.path.join(versioned, "bin"))
        extension = self.tree("share", "postgresql", "15", "extension")
        self.assertEqual(os.readlink(os.path.join(extension, "postgres_fdw.control")),
                         "/usr/share/postgresql/15/extension/postgres_fdw.control")
        self.assertEqual(os.readlink(os.path.join(extension, "lumerispg3doperators.control")),
                         os.path.join(os.path.dirname(TOOLS), "platform", "pgextensions",
                                      "lumerispg3doperators.control"))
        self.assertEqual(os.readlink(os.path.join(versioned, "lib", "lumerispgfdw.so")),
                         os.path.join(build, "lib", "postgresql", "lumerispgfdw.so"))
        self.assertEqual(os.readlink(os.path.join(versioned, "lib", "plpgsql.so")),
                         "/usr/lib/postgresql/15/lib/plpgsql.so")

        # A cluster made and started from the tree, as the hub does, creates
        # the project's extensions beside the system's.
        data = os.path.join(self.home, "data")
        port = free_port()
        bin_folder = self.tree("bin")
        subprocess.run([bin_folder + "/initdb", "-D", data, "-U", "t", "-A", "trust", "--no-sync"], check=True,
                       capture_output=True, timeout=120)
        subprocess.run([bin_folder + "/pg_ctl", "-D", data, "-l", data + ".log", "-w", "-o",
                        "-p %d -c listen_addresses=127.0.0.1 -c unix_socket_directories=%s" % (port, self.home),
                        "start"], check=True, capture_output=True, timeout=120)
        try:
            created = subprocess.run(
                ["/usr/lib/postgresql/15/bin/psql", "-X", "-At", "-h", "127.0.0.1", "-p", str(port), "-U", "t",
                 "-d", "postgres", "-v", "ON_ERROR_STOP=1", "-c",
                 "CREATE EXTENSION lumerispg3doperators CASCADE; CREATE EXTENSION lumerispgrangeoperators CASCADE",
                 "-c", "SELECT string_agg(extname, ' ' ORDER BY extname) FROM pg_extension"],
                capture_output=True, text=True, timeout=60)
        finally:
            subprocess.run([bin_folder + "/pg_ctl", "-D", data, "-m", "i", "-w", "stop"], capture_output=True,
                           timeout=60)
        self.assertEqual(created.returncode, 0, created.stderr)
        self.assertIn("lumerispg3doperators", created.stdout)
        self.assertIn("lumerispgrangeoperators", created.stdout)

    def test_links_in_the_tree_are_replaced_never_written_through(self):
        # An older setup linked postgresql-15 to the system's folder; here a
        # folder of the test's stands for it, and for another folder that a
        # link inside the tree named.
        elsewhere = os.path.join(self.home, "system")
        os.makedirs(os.path.join(elsewhere, "bin"))
        before = sorted(os.listdir(elsewhere))
        os.makedirs(self.server)
        self.write_settings("[localserver]\nversion=5.0.0\n")
        os.symlink(elsewhere, self.tree())
        done = self.run_setup()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertFalse(os.path.islink(self.tree()))
        self.assertEqual(sorted(os.listdir(elsewhere)), before)
        self.assertEqual(os.listdir(os.path.join(elsewhere, "bin")), [])

        extension = self.tree("share", "postgresql", "15", "extension")
        for path in (extension, self.tree("lib", "postgresql", "15", "lib"), self.tree("lib")):
            remove = subprocess.run(["rm", "-rf", path])
            self.assertEqual(remove.returncode, 0)
            os.symlink(elsewhere, path)
            done = self.run_setup()
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertFalse(os.path.islink(path), path)
            self.assertEqual(sorted(os.listdir(elsewhere)), before, path)
            self.assertTrue(os.path.lexists(os.path.join(extension, "lumerispgfdw.control")), path)

    def test_a_damaged_tree_is_made_again(self):
        done = self.run_setup()
        self.assertEqual(done.returncode, 0, done.stderr)
        programs = self.tree("lib", "postgresql", "15", "bin")
        extension = self.tree("share", "postgresql", "15", "extension")
        os.unlink(os.path.join(programs, "initdb"))
        with open(os.path.join(programs, "postgres"), "r+b") as cut:
            cut.truncate(4096)  # a copy that a full disk stopped
        # A copy of an older program of the same size and time as the
        # system's (a package update may keep both): its bytes count.
        stale = os.path.join(programs, "pg_ctl")
        with open(stale, "r+b") as older:
            older.seek(4096)
            byte = older.read(1)
            older.seek(4096)
            older.write(bytes([byte[0] ^ 0xFF]))
        shutil.copystat("/usr/lib/postgresql/15/bin/pg_ctl", stale)
        os.unlink(os.path.join(extension, "lumerispgfdw.control"))
        os.symlink("/nowhere", os.path.join(extension, "gone.control"))
        os.unlink(self.tree("bin"))
        with open(os.path.join(programs, ".postgres.1.new"), "wb") as stray:
            stray.write(b"half")
        done = self.run_setup()
        self.assertEqual(done.returncode, 0, done.stderr)
        for program in ("initdb", "postgres", "pg_ctl"):
            self.assertTrue(filecmp.cmp(os.path.join(programs, program), "/usr/lib/postgresql/15/bin/" + program,
                                        shallow=False), program)
        self.assertEqual(sorted(os.listdir(programs)), sorted(os.listdir("/usr/lib/postgresql/15/bin")))
        self.assertTrue(os.path.exists(os.path.join(extension, "lumerispgfdw.control")))
        self.assertFalse(os.path.lexists(os.path.join(extension, "gone.control")))
        self.assertTrue(os.access(self.tree("bin", "pg_ctl"), os.X_OK))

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
