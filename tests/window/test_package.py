"""The Debian package as a player gets it. As root (as in CI) it is installed with apt-get,
the installed game is started from / under a private Xvfb, plays a match to a goal, and
"Exit" ends it with status 0; then the package is removed and the machine is left with the
packages it had; runs that share the machine install one at a time (machine_lock.py in
tests/package). Without root the package is unpacked with dpkg -x, apt-get checks that its
dependencies can be met, and the unpacked game is played the same way.

    KALVORA_DEB=build/package/kalvora_1.0_amd64.deb python3 tests/window/test_package.py
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "package"))
import machine_lock  # noqa: E402
import xwin  # noqa: E402

# apt-get waits for another apt or dpkg on the machine (up to 10 minutes) rather than failing.
APT = ["apt-get", "-o", "DPkg::Lock::Timeout=600"]

FILES = ["usr/games/kalvora", "usr/share/kalvora/points.data", "usr/share/applications/kalvora.desktop",
         "usr/share/icons/hicolor/scalable/apps/kalvora.svg", "usr/share/man/man6/kalvora.6.gz",
         "usr/share/doc/kalvora/copyright", "usr/share/doc/kalvora/changelog.gz"]


def installed_packages():
    out = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${Status}\\n"], capture_output=True, text=True,
                         check=True).stdout
    return {line.split()[0] for line in out.splitlines() if line.endswith("install ok installed")}


def play_a_match_and_exit(test, binary):
    with xwin.Session() as s:
        game = s.launch(binary=binary, cwd="/")
        game.wait_for_menu()
        game.click(*xwin.MENU_PVP)
        game.wait_for_pixels([((75, 100), xwin.WHITE), ((254, 350), xwin.NEAR_WHITE)], what="the pitch")
        # One step a turn up the middle column, until the ball reaches the top goal line.
        for y in [300, 250, 200, 150, 100]:
            game.click(250, y)
            game.wait_for_pixels([((254, y), xwin.NEAR_WHITE)], what="the ball at (250, %d)" % y)
        game.click(250, 50)
        game.wait_for_pixels([((111, 301), xwin.RED)], what="the result banner")
        game.wait_for_menu(timeout=15)
        game.click(*xwin.MENU_EXIT)
        game.expect_exit(0)


class Package(unittest.TestCase):
    def setUp(self):
        self.deb = os.path.abspath(os.environ.get("KALVORA_DEB", ""))
        if not os.path.isfile(self.deb):
            self.fail("KALVORA_DEB must name the package to test, got %r" % self.deb)

    @unittest.skipUnless(os.geteuid() == 0, "installing needs root; the unpacked test runs instead")
    def test_installed_with_apt_it_plays_and_is_removed_without_a_trace(self):
        with machine_lock.installs_one_run_at_a_time():
            self.install_play_and_purge()

    def install_play_and_purge(self):
        before = installed_packages()
        if "kalvora" in before:
            self.skipTest("kalvora is installed on this machine already; it is left alone")
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(APT + ["install", "-y", "--no-install-recommends", self.deb], env=env, check=True,
                       capture_output=True, timeout=600)
        added = installed_packages() - before
        try:
            self.assertIn("kalvora", added)
            for path in FILES:
                self.assertTrue(os.path.exists("/" + path), path)
            play_a_match_and_exit(self, "/usr/games/kalvora")
        finally:
            subprocess.run(APT + ["purge", "-y"] + sorted(added), env=env, check=True, capture_output=True,
                           timeout=600)
        self.assertEqual(installed_packages(), before, "the packages the machine had, no more and no fewer")
        self.assertFalse(os.path.exists("/usr/games/kalvora"))

    @unittest.skipIf(os.geteuid() == 0, "as root the package is installed for real instead")
    def test_unpacked_it_plays_and_apt_can_meet_its_dependencies(self):
        sim = subprocess.run(["apt-get", "install", "--simulate", "--no-install-recommends", self.deb],
                             capture_output=True, text=True, timeout=300)
        self.assertEqual(sim.returncode, 0, sim.stdout + sim.stderr)
        root = tempfile.mkdtemp(prefix="kalvora-deb-")
        try:
            subprocess.run(["dpkg-deb", "-x", self.deb, root], check=True, timeout=60)
            for path in FILES:
                self.assertTrue(os.path.exists(os.path.join(root, path)), path)
            play_a_match_and_exit(self, os.path.join(root, "usr/games/kalvora"))
        finally:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
