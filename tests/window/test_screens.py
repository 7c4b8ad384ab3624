"""The game's screens in the real window: a two-player match played with real clicks,
the computer answering in real time, the rules screen's animation, a board file that
cannot be read, and the installed game started from elsewhere."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwin  # noqa: E402

CENTRE = (250, 350)
TOP_LABEL = (51, 61)  # a corner of the top side's label box
BOTTOM_LABEL = (51, 621)
OUTLINE = (75, 100)  # on the top line of the pitch, between two dots
BANNER = (111, 301)  # a corner of the result banner's box


def ball_at(x, y):
    # 4 pixels right of the centre: inside the ball (radius 5), off any dot (radius 3)
    # and off the vertical trails these tests make.
    return ((x + 4, y), xwin.NEAR_WHITE)


def pitch_with_ball(x, y, mover_label):
    return [(OUTLINE, xwin.WHITE), ball_at(x, y), (mover_label, xwin.SEA_GREEN)]


class TwoPlayers(unittest.TestCase):
    def test_a_match_to_a_goal_then_the_menu(self):
        with xwin.Session() as s:
            game = s.launch()
            game.wait_for_menu()
            game.click(*xwin.MENU_PVP)
            game.wait_for_pixels(pitch_with_ball(*CENTRE, TOP_LABEL), what="the pitch, top side to move")
            # Straight up the middle column, one step a turn, the sides taking turns,
            # until the bottom side puts the ball on the top goal line.
            mover = [BOTTOM_LABEL, TOP_LABEL]
            for i, y in enumerate([300, 250, 200, 150, 100]):
                game.click(250, y)
                game.wait_for_pixels(pitch_with_ball(250, y, mover[i % 2]), what="the ball at (250, %d)" % y)
            game.click(250, 50)
            img = game.wait_for_pixels([(BANNER, xwin.RED)], what="the result banner")
            self.assertGreater(img.count(xwin.WHITE, (110, 300, 300, 330)), 50)  # its text
            game.wait_for_menu(timeout=15)  # after the banner's pause
            game.click(*xwin.MENU_EXIT)
            game.expect_exit(0)


class AgainstTheComputer(unittest.TestCase):
    def test_the_computer_answers_and_closing_mid_turn_ends_with_status_0(self):
        with xwin.Session() as s:
            game = s.launch()
            game.wait_for_menu()
            game.click(*xwin.MENU_PVC)
            game.wait_for_pixels(pitch_with_ball(*CENTRE, TOP_LABEL), what="the pitch, the human to move")
            game.click(250, 300)
            # The computer's label lights up while it plays, then the human's again,
            # with the ball moved on from where the human left it.
            game.wait_for_pixels([(BOTTOM_LABEL, xwin.SEA_GREEN)], what="the computer's turn")
            img = game.wait_for_pixels([(TOP_LABEL, xwin.SEA_GREEN)], timeout=30,
                                       what="the human's turn again")
            self.assertNotEqual(img.pixel(*game.to_window(254, 300)), xwin.NEAR_WHITE)
            # Another human step, then close the window while the computer is playing
            # (its steps are 400 ms apart): the game ends at once, with status 0.
            reachable = self._a_marked_neighbour(game, img)
            game.click(*reachable)
            game.wait_for_pixels([(BOTTOM_LABEL, xwin.SEA_GREEN)], what="the computer's second turn")
            game.close()
            game.expect_exit(0)

    def test_a_whole_match_against_the_computer_then_exit(self):
        # The human heads for the top of the pitch, one marked neighbour after another,
        # and the computer, which attacks the top goal, answers until a goal ends it.
        with xwin.Session() as s:
            game = s.launch()
            game.wait_for_menu()
            game.click(*xwin.MENU_PVC)
            game.wait_for_pixels(pitch_with_ball(*CENTRE, TOP_LABEL), what="the pitch, the human to move")
            human_moves = computer_turns = 0
            saw_computer = False
            for _ in range(400):
                img = game.screenshot()
                if all(img.pixel(*game.to_window(x, y)) == c for (x, y), c in xwin.MENU_PIXELS):
                    break
                if img.pixel(*game.to_window(*BOTTOM_LABEL)) == xwin.SEA_GREEN:
                    saw_computer = True
                elif img.pixel(*game.to_window(*TOP_LABEL)) == xwin.SEA_GREEN:
                    marked = self._marked_neighbours(game, img)
                    if marked:
                        if saw_computer:
                            computer_turns += 1
                            saw_computer = False
                        game.click(*min(marked, key=lambda p: (p[1], abs(p[0] - 250))))
                        human_moves += 1
            else:
                self.fail("the match did not end")
            self.assertGreater(human_moves, 0)
            self.assertGreater(computer_turns + (1 if saw_computer else 0), 0)
            game.click(*xwin.MENU_EXIT)
            game.expect_exit(0)

    @staticmethod
    def _marked_neighbours(game, img):
        """The grid points marked in pink: those the human may step to now."""
        return [(x, y) for y in range(50, 651, 50) for x in range(50, 451, 50)
                if img.pixel(*game.to_window(x, y)) == xwin.PINK]

    @staticmethod
    def _a_marked_neighbour(game, img):
        """A grid point the human may step to now: one of those marked in pink."""
        marked = AgainstTheComputer._marked_neighbours(game, img)
        if not marked:
            raise xwin.WindowTestError("no neighbour of the ball is marked")
        return marked[0]


class Rules(unittest.TestCase):
    def test_the_rules_animate_and_closing_during_a_pause_ends_with_status_0(self):
        with xwin.Session() as s:
            game = s.launch()
            game.wait_for_menu()
            game.click(*xwin.MENU_HELP)
            # The normal-move picture: ball at (200, 220) in stage 1, at (250, 270) in
            # stage 3 (wholly white then), and back at the start when the cycle repeats.
            stage1 = [((392, 102), xwin.SEA_GREEN), ((204, 220), xwin.NEAR_WHITE)]
            stage3 = [((254, 270), xwin.WHITE), ((225, 245), xwin.WHITE)]  # ball and trail
            game.wait_for_pixels(stage1, what="the rules, stage 1")
            game.wait_for_pixels(stage3, what="the rules, stage 3")
            game.wait_for_pixels(stage1, what="the rules, stage 1 again")
            game.close()
            game.expect_exit(0)

    def test_a_typed_key_ends_the_rules_and_brings_back_the_menu(self):
        with xwin.Session() as s:
            game = s.launch()
            game.wait_for_menu()
            game.click(*xwin.MENU_HELP)
            # The title and the texts, "Name" on sea green, and the stage-1 ball.
            img = game.wait_for_pixels([((392, 102), xwin.SEA_GREEN), ((204, 220), xwin.NEAR_WHITE)],
                                       what="the rules, stage 1")
            self.assertGreater(img.count(xwin.WHITE, (70, 50, 300, 73)), 100)  # "Rules! Kalvora"
            self.assertGreater(img.count(xwin.WHITE, (60, 630, 440, 654)), 200)  # "Press any key..."
            game.type("k")
            game.wait_for_menu()
            game.click(*xwin.MENU_EXIT)
            game.expect_exit(0)


class BoardFile(unittest.TestCase):
    def test_a_board_file_that_cannot_be_read_shows_why_then_the_menu(self):
        broken = tempfile.mkdtemp()
        with open(os.path.join(broken, "points.data"), "w") as f:
            f.write("7 5 1 250 350 0 0 x\n")
        # A copy of the game away from its build tree finds no board file at all.
        alone = tempfile.mkdtemp()
        os.mkdir(os.path.join(alone, "bin"))
        shutil.copy(xwin.game_binary(), os.path.join(alone, "bin"))
        cases = [("broken file in the working directory", xwin.game_binary(), broken),
                 ("no file anywhere", os.path.join(alone, "bin", "kalvora"), alone)]
        try:
            for name, binary, cwd in cases:
                with self.subTest(name), xwin.Session() as s:
                    game = s.launch(binary=binary, cwd=cwd)
                    game.wait_for_menu()
                    game.click(*xwin.MENU_PVP)
                    # A message in white on the slate screen, and no pitch.
                    img = game.wait_for_pixels([((5, 5), xwin.SLATE), ((161, 121), xwin.SLATE)],
                                               what="the message screen")
                    self.assertGreater(img.count(xwin.WHITE, (0, 250, 499, 450)), 200)
                    self.assertNotEqual(img.pixel(*game.to_window(*OUTLINE)), xwin.WHITE)
                    game.wait_for_menu(timeout=15)
                    self.assertIn("points.data", game.stderr())
                    game.click(*xwin.MENU_EXIT)
                    game.expect_exit(0)
        finally:
            shutil.rmtree(broken, ignore_errors=True)
            shutil.rmtree(alone, ignore_errors=True)


class Installed(unittest.TestCase):
    def test_the_installed_game_plays_from_any_directory(self):
        build = os.environ.get("KALVORA_BUILD_DIR")
        if not build:
            self.fail("KALVORA_BUILD_DIR must name the build tree to install from")
        prefix = tempfile.mkdtemp()
        try:
            subprocess.run([os.environ.get("CMAKE_COMMAND", "cmake"), "--install", build, "--prefix", prefix],
                           check=True, capture_output=True, timeout=60)
            game_path = os.path.join(os.environ.get("KALVORA_INSTALL_BINDIR", "games"), "kalvora")
            for path in [game_path, "share/kalvora/points.data", "share/applications/kalvora.desktop"]:
                self.assertTrue(os.path.exists(os.path.join(prefix, path)), path)
            with open(os.path.join(prefix, "share/applications/kalvora.desktop")) as f:
                entry = f.read()
            self.assertIn("Exec=kalvora", entry)
            self.assertRegex(entry, r"(?m)^Categories=.*\bGame;")
            with xwin.Session() as s:
                game = s.launch(binary=os.path.join(prefix, game_path), cwd="/")
                game.wait_for_menu()
                game.click(*xwin.MENU_PVP)
                game.wait_for_pixels(pitch_with_ball(*CENTRE, TOP_LABEL), what="the pitch")
                game.close()
                game.expect_exit(0)
        finally:
            shutil.rmtree(prefix, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
