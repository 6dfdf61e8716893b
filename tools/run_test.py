#!/usr/bin/env python3
"""Tests of run.sh as root in a checkout: the build it made is handed to the
checkout's owner, whether the build went through or not, without following a
link out of the tree; in root's own checkout it stays root's. The machine's
set-up and the build itself are stand-ins here (a whole build per case would
take most of an hour): tools/install-deps.sh succeeds and a cmake on PATH
makes build/dev and ends as the case asks. Run as root."""
import os
import shutil
import subprocess
import tempfile
import unittest

TOOLS = os.path.dirname(os.path.abspath(__file__))
OWNER = 65534  # an ordinary user's id that needs no account

CMAKE = """#!/bin/sh
mkdir -p build/dev && : > build/dev/built && ln -sfn "$OUTSIDE" build/dev/outside
[ "$1" = --build ] && exit "$BUILD_RESULT"
exit 0
"""


@unittest.skipUnless(os.getuid() == 0, "run.sh's hand-over is root's")
class RootRun(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.top)
        self.checkout = os.path.join(self.top, "checkout")
        os.makedirs(os.path.join(self.checkout, "tools"))
        shutil.copy(os.path.join(TOOLS, "run.sh"), os.path.join(self.checkout, "tools"))
        with open(os.path.join(self.checkout, "tools", "install-deps.sh"), "w") as deps:
            deps.write("exit 0\n")
        self.bin = os.path.join(self.top, "bin")
        os.mkdir(self.bin)
        with open(os.path.join(self.bin, "cmake"), "w") as cmake:
            cmake.write(CMAKE)
        os.chmod(os.path.join(self.bin, "cmake"), 0o755)
        self.outside = os.path.join(self.top, "outside")
        open(self.outside, "w").close()

    def run_as_root(self, owner, build_result):
        os.chown(self.checkout, owner, owner)
        env = dict(os.environ, PATH=self.bin + ":" + os.environ["PATH"],
                   OUTSIDE=self.outside, BUILD_RESULT=str(build_result))
        return subprocess.run(["bash", os.path.join(self.checkout, "tools", "run.sh")],
                              env=env, capture_output=True, text=True, timeout=60)

    def owners(self):
        dev = os.path.join(self.checkout, "build", "dev")
        return {name: os.lstat(os.path.join(dev, name)).st_uid for name in (".", "built", "outside")}

    def test_build_is_handed_to_the_owner(self):
        for build_result, built in ((0, True), (1, False)):
            with self.subTest(build_result=build_result):
                shutil.rmtree(os.path.join(self.checkout, "build"), ignore_errors=True)
                run = self.run_as_root(OWNER, build_result)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertEqual("run.sh: built; run tools/run.sh again as nobody" in run.stderr, built, run.stderr)
                self.assertEqual(self.owners(), {".": OWNER, "built": OWNER, "outside": OWNER})
                self.assertEqual(os.stat(self.checkout + "/build").st_uid, OWNER)
                self.assertEqual(os.stat(self.outside).st_uid, 0, "followed a link out of the tree")

    def test_root_checkout_keeps_its_build(self):
        run = self.run_as_root(0, 0)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr.strip().splitlines()[-1],
                         "run.sh: built; its local servers do not run as root: "
                         "run tools/run.sh as an ordinary user, in a checkout of that user's")
        self.assertEqual(self.owners(), {".": 0, "built": 0, "outside": 0})


if __name__ == "__main__":
    unittest.main()
