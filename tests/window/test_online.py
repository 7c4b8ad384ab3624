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

    def test_ctrl_c_copies_the_invitation_and_ctrl_v_pastes_it_as_the_server_s_address(self):
        """The invitation goes to the real clipboard on Ctrl+C; pasted back with Ctrl+V as a
        server's address, it is refused as an http:// address, the same words the headless
        game shows for one typed."""
        with xwin.Session() as s:
            server, port = start_server(s.workdir)
            try:
                # What the refusal of an http:// address looks like, from the headless game.
                ref_dir = tempfile.mkdtemp(dir=s.workdir)
                ref_picture = os.path.join(ref_dir, "refused.ppm")
                typed = "; ".join("key %d" % ord(c) for c in "http://a")
                script = "key 111; key 115; %s; key 13; picture %s; key 27; key 27; click 160 480" % (typed, ref_picture)
                env = dict(os.environ, KALVORA_SCRIPT=script, XDG_CONFIG_HOME=os.path.join(ref_dir, "config"),
                           XDG_STATE_HOME=os.path.join(ref_dir, "state"))
                subprocess.run([os.environ["KALVORA_HEADLESS_BIN"]], cwd=ref_dir, env=env, check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=xwin.DEFAULT_TIMEOUT)
                with open(ref_picture, "rb") as f:
                    refused = xwin.parse_ppm(f.read())

                wrapper = os.path.join(s.workdir, "kalvora-online")
                with open(wrapper, "w") as f:
                    f.write('#!/bin/sh\nexec "%s" --server "ws://127.0.0.1:%d/play" "$@"\n' % (xwin.game_binary(), port))
                os.chmod(wrapper, os.stat(wrapper).st_mode | stat.S_IXUSR)
                game = s.launch(binary=wrapper)
                game.wait_for_menu()
                game.key("o")
                game.key("c")
                picture = os.path.join(s.workdir, "code.ppm")

                def code_on_screen():
                    game.screenshot().save(picture)
                    p = subprocess.run([os.environ["KALVORA_READ_CODE_BIN"], picture], capture_output=True)
                    return p.stdout.decode().strip() if p.returncode == 0 else None

                xwin.wait_until("the match's code on the window", code_on_screen)
                # The link's line under the invitation's is empty until Ctrl+C.
                link_line = (10, 545, 489, 562)
                self.assertEqual(game.screenshot().count(xwin.WHITE, link_line), 0)
                game.key("ctrl+c")
                xwin.wait_until("the invitation link said on the window",
                                lambda: game.screenshot().count(xwin.WHITE, link_line) > 0)
                game.key("Escape")  # back to the choices: the room is given up
                game.key("s")
                game.key("ctrl+v")
                game.key("Return")
                band = [(x, y) for y in range(470, 520) for x in range(0, 500)]

                def refusal_shown():
                    shot = game.screenshot()
                    return all(shot.pixel(x, y) == refused.pixel(x, y) for x, y in band)

                xwin.wait_until("the pasted invitation refused as an http:// address", refusal_shown)
                game.key("Escape")
                game.key("Escape")
                game.wait_for_menu()
                game.click(*xwin.MENU_EXIT)
                game.expect_exit(0)
            finally:
                server.terminate()
                server.wait(10)

    def test_a_window_closed_mid_match_ends_at_once_and_the_next_start_resumes_the_match(self):
        """The window closed at its second turn ends the game at once (status 0) with the
        match kept; started again, the game shows the kept match's screen before the menu,
        Enter resumes it, and it is played to its banner."""
        with xwin.Session() as s:
            server, port = start_server(s.workdir)
            try:
                url = "ws://127.0.0.1:%d/play" % port
                kept = os.path.join(s.workdir, "state", "kalvora", "online")
                # The kept match's screen as the headless game draws it, from a record of its own.
                ref_dir = tempfile.mkdtemp(dir=s.workdir)
                os.makedirs(os.path.join(ref_dir, "state", "kalvora"))
                with open(os.path.join(ref_dir, "state", "kalvora", "online"), "w") as f:
                    f.write("server=%s\ncode=ABCDEFGH\ntoken=%s\n" % (url, "0" * 32))
                ref_picture = os.path.join(ref_dir, "kept.ppm")
                env = dict(os.environ, KALVORA_SCRIPT="picture %s; key 27; click 160 480" % ref_picture,
                           XDG_CONFIG_HOME=os.path.join(ref_dir, "config"), XDG_STATE_HOME=os.path.join(ref_dir, "state"))
                subprocess.run([os.environ["KALVORA_HEADLESS_BIN"]], cwd=ref_dir, env=env, check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=xwin.DEFAULT_TIMEOUT)
                with open(ref_picture, "rb") as f:
                    kept_screen = xwin.parse_ppm(f.read())

                wrapper = os.path.join(s.workdir, "kalvora-online")
                with open(wrapper, "w") as f:
                    f.write('#!/bin/sh\nexec "%s" --server "%s" "$@"\n' % (xwin.game_binary(), url))
                os.chmod(wrapper, os.stat(wrapper).st_mode | stat.S_IXUSR)
                game = s.launch(binary=wrapper)
                game.wait_for_menu()
                game.key("o")
                game.key("c")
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
                # 1. One turn each, then the window closed as its second turn waits.
                game.wait_for_pixels([(TOP_LABEL, xwin.SEA_GREEN)], what="this window's first turn")
                game.key("x")
                game.wait_for_pixels([(TOP_LABEL, xwin.SLATE)], what="the friend's first turn")
                game.wait_for_pixels([(TOP_LABEL, xwin.SEA_GREEN)], what="this window's second turn")
                self.assertTrue(os.path.exists(kept), "the match is kept while it is played")
                game.close()
                game.expect_exit(0)
                self.assertTrue(os.path.exists(kept), "the close left the match kept")

                # 2. Started again: the kept match's screen, its code aside, as the headless game's.
                game = s.launch(binary=wrapper)

                def kept_screen_shown():
                    shot = game.screenshot()
                    return all(shot.pixel(x, y) == kept_screen.pixel(x, y)
                               for y in list(range(0, 195, 2)) + list(range(235, 700, 2)) for x in range(0, 500, 2))

                xwin.wait_until("the kept match's screen before the menu", kept_screen_shown)
                game.key("Return")
                # 3. The match goes on from the window's second turn to the friend's third.
                for turn in range(1, 3):
                    # The label alone is no sign: the play-back highlights each earlier turn's
                    # mover, this window's too, while keys are still dropped. The ball where
                    # this turn finds it (a step down each turn) is.
                    ball = ((254, 350 + 100 * turn), xwin.WHITE)  # as a replayed turn draws it
                    game.wait_for_pixels([(TOP_LABEL, xwin.SEA_GREEN), ball], what="this window's turn %d" % (turn + 1))
                    game.key("x")
                    if turn < 2:
                        game.wait_for_pixels([(TOP_LABEL, xwin.SLATE)], what="the friend's turn %d" % (turn + 1))
                game.wait_for_pixels([(BANNER, xwin.RED)], what="the result banner")
                self.assertEqual(friend.wait(xwin.DEFAULT_TIMEOUT), 0, "the friend's game did not finish")
                game.wait_for_menu()
                self.assertFalse(os.path.exists(kept), "the match is over: nothing is kept")
                game.click(*xwin.MENU_EXIT)
                game.expect_exit(0)
            finally:
                server.terminate()
                server.wait(10)


if __name__ == "__main__":
    unittest.main()
