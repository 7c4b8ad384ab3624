"""Playing in the real window: the menu's computer line and the settings file it keeps,
leaving a match with Escape, a step's sound, a whole match played with the keys, and the
hint, Back and Play again by keys and clicks."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwin  # noqa: E402

CENTRE = (250, 350)
TOP_LABEL = (51, 61)
BANNER = (111, 301)
COMPUTER_LINE = (150, 558, 350, 584)  # around the computer line, centred below "Exit"
SCORE_LINE = (50, 70, 450, 92)        # the record under the title
YES = (151, 170)                      # a corner of the leave box's "Yes"
HINT = (392, 23)                      # inside the match screen's "Hint" box
HINT_CORNER = (362, 8)                # a pixel of the box off its text
BACK = (463, 23)                      # inside "Back"
PLAY_AGAIN = (250, 380)               # on the "Play again" line under a banner
LIGHT_CYAN = (85, 255, 255)           # a hint's trail
YELLOW = (255, 255, 85)               # the other side's last turn


def ball_at(x, y):
    return ((x + 4, y), xwin.NEAR_WHITE)


def region(game, img, box):
    """The pixels of box (left, top, right, bottom) in a screenshot of the window, which
    these tests never resize: picture and window coordinates are the same."""
    left, top, right, bottom = box
    return [img.pixel(x, y) for y in range(top, bottom + 1) for x in range(left, right + 1)]


class ComputerLine(unittest.TestCase):
    def test_the_line_switches_on_a_click_or_c_and_the_next_run_starts_with_the_choice(self):
        with xwin.Session() as s:
            settings = os.path.join(s.config_dir(), "kalvora", "settings")
            game = s.launch()
            img = game.wait_for_menu()
            classic = region(game, img, COMPUTER_LINE)
            self.assertGreater(classic.count(xwin.SEA_GREEN), 500, "the line stands on the choices' colour")
            self.assertGreater(classic.count(xwin.WHITE), 100)
            self.assertIn("no settings file", game.stderr())

            def line():
                return region(game, game.screenshot(), COMPUTER_LINE)

            def kept():
                with open(settings) as f:
                    return f.read()

            # A click goes from classic to the next level up, C to the one after it, and on
            # round the five, weakest to strongest: each with a line of its own.
            game.click(250, 570)
            hard = xwin.wait_until("the line to change", lambda: (lambda r: r if r != classic else None)(line()))
            self.assertEqual(kept(), "computer=hard\n")
            game.key("c")
            strong = xwin.wait_until("the strong line", lambda: (lambda r: r if r != hard else None)(line()))
            self.assertEqual(kept(), "computer=strong\n")
            shown = [classic, hard, strong]
            for name in ("beginner", "easy"):
                game.key("C")
                now = xwin.wait_until("the %s line" % name, lambda: (lambda r: r if r != shown[-1] else None)(line()))
                self.assertNotIn(now, shown, name)
                shown.append(now)
                self.assertEqual(kept(), "computer=%s\n" % name)
            game.key("c")
            xwin.wait_until("the line back", lambda: line() == classic)
            self.assertEqual(kept(), "computer=classic\n")
            game.click(250, 570)
            xwin.wait_until("the hard line", lambda: line() == hard)
            game.key("C")
            xwin.wait_until("the strong line again", lambda: line() == strong)
            game.click(*xwin.MENU_EXIT)
            game.expect_exit(0)

            # The next run reads the file: the strong computer's line at once, quietly.
            again = s.launch()
            img = again.wait_for_menu()
            self.assertEqual(region(again, img, COMPUTER_LINE), strong)
            again.click(*xwin.MENU_EXIT)
            again.expect_exit(0)
            self.assertEqual(again.stderr(), "")


class Leaving(unittest.TestCase):
    def test_escape_shows_the_box_no_carries_on_and_yes_goes_back_to_the_menu(self):
        with xwin.Session() as s:
            game = s.launch()
            game.wait_for_menu()
            game.click(*xwin.MENU_PVP)
            before = game.wait_for_pixels([ball_at(*CENTRE), (TOP_LABEL, xwin.SEA_GREEN)], what="the pitch")
            game.key("Escape")
            game.wait_for_pixels([(YES, xwin.SEA_GREEN)], what="the leave box")
            game.key("n")
            after = game.wait_for_pixels([(YES, xwin.SLATE)], what="the box gone")
            self.assertEqual(region(game, after, (0, 0, 499, 699)), region(game, before, (0, 0, 499, 699)),
                             "the screen as it was before the box")
            game.key("x")  # the match goes on: a step down by key
            game.wait_for_pixels([ball_at(250, 400)], what="the ball one step down")
            game.key("Escape")
            game.wait_for_pixels([(YES, xwin.SEA_GREEN)], what="the leave box again")
            game.click(*YES)
            game.wait_for_menu()
            game.click(*xwin.MENU_EXIT)
            game.expect_exit(0)


def shows_colour(img, rgb):
    """True when some pixel of the screenshot is of the colour."""
    pattern = bytes(rgb)
    at = img.rgb.find(pattern)
    while at >= 0:
        if at % 3 == 0:
            return True
        at = img.rgb.find(pattern, at + 1)
    return False


class TurnAids(unittest.TestCase):
    # The strong computer's search behind a hint takes seconds in a debug build.
    HINT_TIMEOUT = 60

    def test_hint_back_and_play_again_by_keys_and_clicks(self):
        with xwin.Session() as s:
            game = s.launch()
            game.wait_for_menu()
            game.click(*xwin.MENU_PVC)
            start = game.wait_for_pixels([ball_at(*CENTRE), (TOP_LABEL, xwin.SEA_GREEN), (HINT_CORNER, xwin.SEA_GREEN)],
                                         what="the pitch with the Hint box")

            def screen():
                return game.screenshot().rgb

            # A hint by H, then by its box: its trail for a while, then the screen as it was.
            for ask in (lambda: game.key("h"), lambda: game.click(*HINT)):
                ask()
                xwin.wait_until("the hint's trail", lambda: shows_colour(game.screenshot(), LIGHT_CYAN),
                                timeout=self.HINT_TIMEOUT)
                xwin.wait_until("the hint gone", lambda: screen() == start.rgb)

            # A step down, the computer's answer marked in yellow; Back by T, then by its box,
            # puts the screen back as it was before that step.
            for back in (lambda: game.key("t"), lambda: game.click(*BACK)):
                game.click(250, 400)
                xwin.wait_until("the computer's answer marked", lambda: shows_colour(game.screenshot(), YELLOW))
                back()
                xwin.wait_until("the turns taken back", lambda: screen() == start.rgb)
            game.key("Escape")
            game.wait_for_pixels([(YES, xwin.SEA_GREEN)], what="the leave box")
            game.key("y")
            game.wait_for_menu()

            # Two players to a goal: R during the banner, then a click on "Play again", each
            # starts the next match at once.
            game.click(*xwin.MENU_PVP)
            kick_off = game.wait_for_pixels([ball_at(*CENTRE), (TOP_LABEL, xwin.SEA_GREEN)], what="the pitch")
            for again in (lambda: game.key("r"), lambda: game.click(*PLAY_AGAIN)):
                for y in (300, 250, 200, 150, 100, 50):
                    game.click(250, y)
                game.wait_for_pixels([(BANNER, xwin.RED)], what="the result banner")
                again()
                xwin.wait_until("a fresh match", lambda: screen() == kick_off.rgb, timeout=3)
            game.key("Escape")
            game.wait_for_pixels([(YES, xwin.SEA_GREEN)], what="the leave box")
            game.key("y")
            game.wait_for_menu()
            game.click(*xwin.MENU_EXIT)
            game.expect_exit(0)


class Sounds(unittest.TestCase):
    def test_a_step_is_heard_through_sdl_audio_and_without_a_device_nothing_is_said(self):
        with xwin.Session() as s:
            # SDL's disk driver stands for a speaker: what it is given to play lands in a file.
            heard = os.path.join(s.workdir, "heard.raw")
            game = s.launch(env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": heard})
            game.wait_for_menu()
            game.click(*xwin.MENU_PVP)
            game.wait_for_pixels([ball_at(*CENTRE)], what="the pitch")
            self.assertFalse(os.path.exists(heard) and os.path.getsize(heard) > 0, "no sound before a step")
            game.key("x")  # a step down: its tick, then the turn handed over

            def loud_samples():
                if not os.path.exists(heard):
                    return None
                with open(heard, "rb") as f:
                    data = f.read()
                samples = [int.from_bytes(data[i:i + 2], "little", signed=True) for i in range(0, len(data) - 1, 2)]
                loud = [v for v in samples if abs(v) > 3000]
                return loud or None

            loud = xwin.wait_until("the step's sound played", loud_samples)
            self.assertLess(max(abs(v) for v in loud), 16384, "never at full loudness")
            game.key("Escape")
            game.key("y")
            game.wait_for_menu()
            game.click(*xwin.MENU_EXIT)
            game.expect_exit(0)

            # No sound device at all: the match plays, and nothing is said of sound.
            quiet = s.launch()
            quiet.wait_for_menu()
            quiet.click(*xwin.MENU_PVP)
            quiet.wait_for_pixels([ball_at(*CENTRE)], what="the pitch")
            quiet.key("x")
            quiet.wait_for_pixels([ball_at(250, 400)], what="the ball one step down")
            quiet.key("Escape")
            quiet.key("y")
            quiet.wait_for_menu()
            quiet.click(*xwin.MENU_EXIT)
            quiet.expect_exit(0)
            self.assertEqual([line for line in quiet.stderr().splitlines() if "settings" not in line], [])


class Keyboard(unittest.TestCase):
    def test_a_whole_match_played_with_the_keys_then_its_score_on_the_menu(self):
        with xwin.Session() as s:
            game = s.launch()
            menu = game.wait_for_menu()
            game.click(*xwin.MENU_PVP)
            game.wait_for_pixels([ball_at(*CENTRE)], what="the pitch")
            # Straight down the middle column with X (either case), one step a turn, until
            # the ball goes into the bottom goal (the last point before it is on the border,
            # so the top side steps on into it): a goal against the bottom side.
            for i, key in enumerate(["x", "X", "x", "X", "x", "x"]):
                game.key(key)
                if i < 5:
                    game.wait_for_pixels([ball_at(250, 400 + 50 * i)], what="step %d" % (i + 1))
            game.wait_for_pixels([(BANNER, xwin.RED)], what="the result banner")
            after = game.wait_for_menu(timeout=15)
            self.assertNotEqual(region(game, after, SCORE_LINE), region(game, menu, SCORE_LINE),
                                "the score has counted the match")
            game.click(*xwin.MENU_EXIT)
            game.expect_exit(0)


if __name__ == "__main__":
    unittest.main()
