"""The replay in the real window: the arrow keys, Home and End step through a match
record as SDL delivers them, a click on a control does the same, Escape ends the replay
with status 0, and so does closing the window."""

import os
import shutil
import stat
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwin  # noqa: E402

# Six turns straight up the middle: the sixth puts the ball in the top goal.
RECORD = "kalvora match record 1\nplayers two-players\n1\n1\n1\n1\n1\n1\nend bottom goal\n"
BANNER = (111, 301)
NEXT = (365, 684)  # inside the ">" control, in the band under the bottom goal's name


def ball_at(x, y):
    return ((x + 4, y), xwin.NEAR_WHITE)


def launch_replay(s):
    """The game started as `kalvora --replay match.txt` in a folder of its own (through a
    small script, since the session starts a game without arguments)."""
    cwd = tempfile.mkdtemp(dir=s.workdir)
    shutil.copy(os.path.join(os.environ.get("KALVORA_SOURCE_DIR", "."), "data", "points.data"), cwd)
    record = os.path.join(cwd, "match.txt")
    with open(record, "w") as f:
        f.write(RECORD)
    script = os.path.join(cwd, "replay.sh")
    with open(script, "w") as f:
        f.write("#!/bin/sh\nexec '%s' --replay '%s'\n" % (xwin.game_binary(), record))
    os.chmod(script, os.stat(script).st_mode | stat.S_IXUSR)
    return s.launch(binary=script, cwd=cwd)


class Replay(unittest.TestCase):
    def test_keys_and_a_control_step_through_the_match_and_escape_ends_it(self):
        with xwin.Session() as s:
            game = launch_replay(s)
            game.wait_for_pixels([ball_at(250, 350)], what="the ball on the centre at the start")
            game.key("Right")
            game.wait_for_pixels([ball_at(250, 300)], what="turn 1: the ball one up")
            game.key("End")
            game.wait_for_pixels([(BANNER, xwin.RED)], what="the result banner at the end")
            game.key("Home")
            game.wait_for_pixels([ball_at(250, 350)], what="the beginning again")
            game.click(*NEXT)
            game.wait_for_pixels([ball_at(250, 300)], what="turn 1 again, by the control")
            game.key("Escape")
            self.assertEqual(game.wait_exit(), 0)

    def test_closing_the_window_ends_the_replay_with_status_0(self):
        with xwin.Session() as s:
            game = launch_replay(s)
            game.wait_for_pixels([ball_at(250, 350)], what="the replay's start")
            game.close()
            self.assertEqual(game.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
