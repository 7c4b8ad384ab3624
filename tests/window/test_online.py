"""Online play in the real window: the desktop game creates a match through the real
server (kalvora-server on a free port of 127.0.0.1), a headless game joins it with the code
read off the window, and the match is played with the keys to its banner."""

import os
import re
import select
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwin  # noqa: E402

TOP_LABEL = (51, 61)  # "You", on the highlight while this window's turn waits
BANNER = (111, 301)


def start_server(workdir):
    """The server on a free port; returns the process and its port once it listens."""
    server = subprocess.Popen([os.environ["KALVORA_SERVER_BIN"], "--listen", "127.0.0.1:0",
                               "--database", os.path.join(workdir, "server.db")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seen = b""
    end = time.monotonic() + xwin.DEFAULT_TIMEOUT
    while time.monotonic() < end and select.select([server.stderr], [], [], end - time.monotonic())[0]:
        seen += os.read(server.stderr.fileno(), 4096)
        m = re.search(rb"listening on 127\.0\.0\.1:(\d+)", seen)
        if m:
            return server, int(m.group(1))
    server.kill()
    raise xwin.WindowTestError("the server did not start: %r" % seen)


class Online(unittest.TestCase):
    def test_the_window_creates_a_match_a_friend_joins_and_it_is_played_to_the_end(self):
        with xwin.Session() as s:
            server, port = start_server(s.workdir)
            try:
                url = "ws://127.0.0.1:%d/play" % port
                # The harness starts the game without arguments: a wrapper gives it --server.
                wrapper = os.path.join(s.workdir, "kalvora-online")
                with open(wrapper, "w") as f:
                    f.write('#!/bin/sh\nexec "%s" --server "%s" "$@"\n' % (xwin.game_binary(), url))
                os.chmod(wrapper, os.stat(wrapper).st_mode | stat.S_IXUSR)
                game = s.launch(binary=wrapper)
                game.wait_for_menu()
                game.key("o")
                game.key("c")

                # The code as the friend reads it off the window.
                picture = os.path.join(s.workdir, "code.ppm")

                def code_on_screen():
                    game.screenshot().save(picture)
                    p = subprocess.run([os.environ["KALVORA_READ_CODE_BIN"], picture], capture_output=True)
                    return p.stdout.decode().strip() if p.returncode == 0 else None

                code = xwin.wait_until("the match's code on the window", code_on_screen)

                friend_dir = tempfile.mkdtemp(dir=s.workdir)
                source = os.path.join(os.environ["KALVORA_SOURCE_DIR"], "data", "points.data")
                with open(source, "rb") as src, open(os.path.join(friend_dir, "points.data"), "wb") as dst:
                    dst.write(src.read())
                env = dict(os.environ, KALVORA_SCRIPT="key 120; key 120; key 120; click 160 480",
                           XDG_CONFIG_HOME=os.path.join(friend_dir, "config"),
                           XDG_STATE_HOME=os.path.join(friend_dir, "state"))
                friend = subprocess.Popen([os.environ["KALVORA_HEADLESS_BIN"], "--server", url, "--join", code],
                                          cwd=friend_dir, env=env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
                # Three turns of one step down each, each once the window's turn waits; the
                # friend's third turn ends in its own goal.
                for turn in range(3):
                    game.wait_for_pixels([(TOP_LABEL, xwin.SEA_GREEN)], what="this window's turn %d" % (turn + 1))
                    game.key("x")
                    if turn < 2:
                        game.wait_for_pixels([(TOP_LABEL, xwin.SLATE)], what="the friend's turn %d" % (turn + 1))
                game.wait_for_pixels([(BANNER, xwin.RED)], what="the result banner")
                self.assertEqual(friend.wait(xwin.DEFAULT_TIMEOUT), 0, "the friend's game did not finish")
                game.wait_for_menu()
                game.click(*xwin.MENU_EXIT)
                game.expect_exit(0)
            finally:
                server.terminate()
                server.wait(10)


if __name__ == "__main__":
    unittest.main()
