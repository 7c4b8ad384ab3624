"""The real window and the menu: what the window looks like, real clicks and keys,
resizing, closing, and starting with no display."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwin  # noqa: E402

# A pixel of the "Name" box, sea green on the rules screen only.
HELP_PIXELS = [((392, 102), xwin.SEA_GREEN), ((5, 5), xwin.SLATE)]


class Menu(unittest.TestCase):
    def test_window_shows_the_menu_and_exit_ends_with_status_0(self):
        with xwin.Session() as s:
            game = s.launch()
            img = game.wait_for_menu()
            self.assertEqual(game.caption(), "Windows BGI")
            self.assertEqual(game.geometry(), (0, 0, 500, 700))  # top-left, drawing area 500 by 700
            # Each choice box holds white letters on sea green, and nothing else.
            for (left, top, text) in [(160, 120, "PvP"), (160, 240, "PvC"), (150, 360, "Help"),
                                      (160, 480, "Exit")]:
                box = (left, top, left + 120, top + 60)
                white = img.count(xwin.WHITE, box)
                green = img.count(xwin.SEA_GREEN, box)
                self.assertGreater(white, 300, text)
                self.assertGreater(green, 3000, text)
                self.assertEqual(white + green, 121 * 61, text)
            # The title is white on the slate background.
            self.assertGreater(img.count(xwin.WHITE, (90, 20, 240, 51)), 100)
            # The window carries the game's icon: slate inside, clear at its rounded
            # corners, the white outline of the pitch on its left edge.
            w, h, argb = game.icon()
            self.assertEqual((w, h), (64, 64))
            self.assertEqual(len(argb), 64 * 64)
            self.assertEqual(argb[20 * 64 + 20], 0xFF2F4F4F)
            self.assertEqual(argb[0], 0)
            self.assertEqual(argb[40 * 64 + 10], 0xFFFFFFFF)
            game.click(*xwin.MENU_EXIT)
            game.expect_exit(0)

    def test_right_button_selects_too(self):
        with xwin.Session() as s:
            game = s.launch()
            game.wait_for_menu()
            game.click(*xwin.MENU_EXIT, button=3)
            game.expect_exit(0)

    def test_clicks_outside_the_boxes_and_the_middle_button_select_nothing(self):
        with xwin.Session() as s:
            game = s.launch()
            game.wait_for_menu()
            game.click(346, 490)  # just right of "Exit"
            game.click(*xwin.MENU_EXIT, button=2)
            game.click(250, 650)
            # The menu is still up and still waiting: a later click on "Exit" ends it.
            game.wait_for_menu()
            self.assertTrue(game.running())
            game.click(*xwin.MENU_EXIT)
            game.expect_exit(0)

    def test_closing_the_window_ends_with_status_0(self):
        with xwin.Session() as s:
            game = s.launch()
            game.wait_for_menu()
            game.close()
            game.expect_exit(0)

    def test_a_window_uncovered_is_painted_again(self):
        with xwin.Session() as s:
            game = s.launch()
            game.wait_for_menu()
            game.cover_and_uncover()
            game.wait_for_menu()
            game.click(*xwin.MENU_EXIT)
            game.expect_exit(0)

    def test_resized_window_scales_the_picture_and_maps_clicks_back(self):
        # Narrower, smaller, and wider than the picture (black bars left and right).
        for size in [(250, 350), (400, 600), (900, 700)]:
            with self.subTest(size=size), xwin.Session() as s:
                game = s.launch()
                game.wait_for_menu()
                game.resize(*size)
                self.assertEqual(game.geometry()[2:], size)
                game.wait_for_menu()  # at the scaled positions
                # Where the unscaled "Exit" would be, the scaled picture has no box.
                if size[1] > 490:
                    game.click_window(170, 490)
                    game.wait_for_menu()
                    self.assertTrue(game.running())
                game.click(*xwin.MENU_EXIT)
                game.expect_exit(0)

    def test_a_resized_pitch_keeps_every_outline_line_one_thickness(self):
        # Whole factors with and without bars, one with room to spare but not for twice
        # the picture, and one smaller than the picture (averaged, so only seen, not
        # measured). In each, a click on a point still steps the ball there.
        across = [(50, 325), (450, 325), (200, 75), (300, 75)]  # vertical lines: width
        down = [(125, 100), (375, 600), (225, 50), (275, 650)]  # horizontal lines: height
        for size, factor in [((1000, 1400), 2), ((1100, 1500), 2), ((760, 1000), 1), ((1500, 2100), 3),
                             ((400, 560), None)]:
            with self.subTest(size=size), xwin.Session(screen="1600x2200x24") as s:
                game = s.launch()
                game.wait_for_menu()
                game.click(*xwin.MENU_PVP)
                game.wait_for_pixels([((75, 100), xwin.WHITE)], what="the pitch")
                game.resize(*size)
                self.assertEqual(game.geometry()[2:], size)
                img = game.wait_for_pixels([((75, 100), xwin.WHITE)], what="the resized pitch")
                if factor is not None:
                    for x, y in across + down:
                        wx, wy = game.to_window(x, y)
                        dx, dy = (1, 0) if (x, y) in across else (0, 1)
                        # The run of white through the line's middle.
                        run = 1
                        for step in (1, -1):
                            k = 1
                            while img.pixel(wx + step * k * dx, wy + step * k * dy) == xwin.WHITE:
                                run += 1
                                k += 1
                        self.assertEqual(run, factor, "the line through (%d, %d)" % (x, y))
                game.click(250, 300)
                game.wait_for_pixels([((254, 300), xwin.NEAR_WHITE)], what="the ball stepped to (250, 300)")
                game.close()
                game.expect_exit(0)

    def test_typed_keys_reach_the_game(self):
        with xwin.Session() as s:
            game = s.launch()
            game.wait_for_menu()
            # Each key that types a character ends the rules screen: a letter, a
            # character beyond ASCII, and Enter. Each is sent while the game is held
            # still, so it is read late, as on a loaded machine, every time.
            for how, send in [("a letter", lambda: game.key("a")),
                              ("a non-ASCII character", lambda: game.type("é")),
                              ("Enter", lambda: game.key("Return"))]:
                game.click(*xwin.MENU_HELP)
                game.wait_for_pixels(HELP_PIXELS, what="the rules screen, before %s" % how)
                with game.stopped():
                    send()
                game.wait_for_menu()
            # Keys that type nothing are not characters, and the "é" (two bytes of text)
            # left nothing behind: the screen stays through a whole cycle of its
            # animation (a key check at least every 2 s).
            game.click(*xwin.MENU_HELP)
            game.wait_for_pixels(HELP_PIXELS, what="the rules screen")
            game.key("Shift_L", "Left", "F2", "Control_L")
            with self.assertRaises(xwin.WindowTestError):
                game.wait_for_menu(timeout=4.5)
            game.key("Tab")
            game.wait_for_menu()
            game.click(*xwin.MENU_EXIT)
            game.expect_exit(0)


class NoDisplay(unittest.TestCase):
    def test_no_display_ends_with_status_1_and_a_message(self):
        base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        cases = [
            ("no DISPLAY", {}, b"no display is available (is DISPLAY or WAYLAND_DISPLAY set?)"),
            ("a display nobody serves", {"DISPLAY": ":4091"},
             b"the display DISPLAY names (:4091) could not be opened"),
            ("the offscreen driver asked for", {"SDL_VIDEODRIVER": "offscreen"}, b"no display is available"),
        ]
        for name, extra, why in cases:
            with self.subTest(name):
                env = dict(base, **extra)
                p = subprocess.run([xwin.game_binary()], env=env, capture_output=True, timeout=20)
                self.assertEqual(p.returncode, 1)
                self.assertIn(b"kalvora: cannot open the game window: " + why, p.stderr)


if __name__ == "__main__":
    unittest.main()
