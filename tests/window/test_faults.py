"""The real window under abuse: closed in the middle of a human turn or of the result
banner, and hammered with hundreds of clicks while the computer plays its turn."""

import ctypes
import ctypes.util
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwin  # noqa: E402

CENTRE = (250, 350)
TOP_LABEL = (51, 61)  # a corner of the top side's label box, sea green while it moves
BOTTOM_LABEL = (51, 621)
OUTLINE = (75, 100)  # on the top line of the pitch, between two dots
BANNER = (111, 301)  # a corner of the result banner's box, red while it shows

# Every point of play: the pitch (columns 50..450, rows 100..600) and both goals.
POINTS_OF_PLAY = ([(x, y) for y in range(100, 601, 50) for x in range(50, 451, 50)] +
                  [(x, y) for y in (50, 650) for x in (200, 250, 300)])

BURST_ROUNDS = 3  # clicks on every point of play, this many times over
RESTING_S = 1.0  # how long the screen is watched for a move nobody made
MOST_HUMAN_CLICKS = 200  # a match that needs more than this is not ending


def ball_at(x, y):
    # 4 pixels right of the centre: inside the ball (radius 5), off the dot (radius 3).
    return ((x + 4, y), xwin.NEAR_WHITE)


def differences(a, b):
    """Where two screenshots of the window differ: a count and the first pixel, or None."""
    if a.rgb == b.rgb:
        return None
    diff = [i for i in range(0, len(a.rgb), 3) if a.rgb[i:i + 3] != b.rgb[i:i + 3]]
    first = diff[0] // 3
    return "%d pixels differ, the first at %s" % (len(diff), (first % a.width, first // a.width))


def marked_points(game, img):
    """The grid points the human may step to now: their dots are pink."""
    return [p for p in POINTS_OF_PLAY if img.pixel(*game.to_window(*p)) == xwin.PINK]


class _XTest:
    """Pointer moves and button clicks injected straight into the X server, each in
    microseconds (xdotool takes a tenth of a second per click), and single screen
    pixels read back without a whole screenshot."""

    def __init__(self, display):
        x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        t = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.c_void_p
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetPixel.restype = ctypes.c_ulong
        x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                           ctypes.c_ulong]
        t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x, self.t = x, t
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise xwin.WindowTestError("cannot open display " + display)
        self.root = x.XDefaultRootWindow(self.dpy)

    def click(self, sx, sy):
        """A left click at screen point (sx, sy), queued; sync() sends it."""
        self.t.XTestFakeMotionEvent(self.dpy, -1, sx, sy, 0)
        self.t.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        self.t.XTestFakeButtonEvent(self.dpy, 1, 0, 0)

    def sync(self):
        """Returns once the server has handled everything sent so far."""
        self.x.XSync(self.dpy, 0)

    def pixel(self, sx, sy):
        img = self.x.XGetImage(self.dpy, self.root, sx, sy, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not img:
            raise xwin.WindowTestError("cannot read the screen at %d, %d" % (sx, sy))
        value = self.x.XGetPixel(img, 0, 0)
        self.x.XFree(img)
        return ((value >> 16) & 255, (value >> 8) & 255, value & 255)

    def close(self):
        self.x.XCloseDisplay(self.dpy)


def screen_mapping(game):
    """A function from picture points to screen points, for the window as it stands now
    (asking the X server each time would take longer than the computer's turn)."""
    ox, oy, w, h = game.geometry()
    if (w, h) != (xwin.WIDTH, xwin.HEIGHT):
        raise xwin.WindowTestError("the window is %dx%d, not the picture's size" % (w, h))
    return lambda p: (ox + p[0], oy + p[1])


def start_pvc_and_step_up(s):
    """A match against the computer in which the human has just stepped up from the
    centre; returns once the computer's turn shows on screen."""
    game = s.launch()
    game.wait_for_menu()
    game.click(*xwin.MENU_PVC)
    game.wait_for_pixels([(OUTLINE, xwin.WHITE), ball_at(*CENTRE), (TOP_LABEL, xwin.SEA_GREEN)],
                         what="the pitch, the human to move")
    game.click(250, 300)
    return game


def wait_for_human_turn(game, what):
    """The screenshot once the human is to move again (its label lit, the computer's not)."""
    return game.wait_for_pixels([(TOP_LABEL, xwin.SEA_GREEN), (BOTTOM_LABEL, xwin.SLATE)], timeout=30,
                                what=what)


def play_to_the_end(test, game):
    """Steps to the first marked point on every human turn until a result banner shows,
    then waits for the menu after it and leaves through "Exit"."""
    for _ in range(MOST_HUMAN_CLICKS):
        def ready():
            img = game.screenshot()
            if img.pixel(*game.to_window(*BANNER)) == xwin.RED:
                return ("banner", img)
            lit = lambda p: img.pixel(*game.to_window(*p)) == xwin.SEA_GREEN  # noqa: E731
            if lit(TOP_LABEL) and not lit(BOTTOM_LABEL):
                return ("human", img)
            return None

        state, img = xwin.wait_until("the human's turn or a result", ready, timeout=30)
        if state == "banner":
            break
        marks = marked_points(game, img)
        test.assertTrue(marks, "the human is to move but no point is marked")
        target = marks[0]
        game.click(*target)
        # The step is on screen once the mark is gone (under the ball, or redrawn white
        # by the computer's first step if the turn ended there).
        xwin.wait_until("the step to %s on screen" % (target,),
                        lambda: game.screenshot().pixel(*game.to_window(*target)) != xwin.PINK, timeout=30)
    else:
        test.fail("no result after %d human steps" % MOST_HUMAN_CLICKS)
    game.wait_for_menu(timeout=15)
    game.click(*xwin.MENU_EXIT)
    game.expect_exit(0)


class Closing(unittest.TestCase):
    """Closing the window ends the game with status 0 from screens the menu and
    screen tests do not close on: a human turn waiting for its click, and the result
    banner's pause. A close that went unheard would leave the game running."""

    def test_closing_mid_turn_or_during_the_result_banner_ends_with_status_0(self):
        def human_turn(game):
            game.click(*xwin.MENU_PVP)
            game.wait_for_pixels([(OUTLINE, xwin.WHITE), ball_at(*CENTRE), (TOP_LABEL, xwin.SEA_GREEN)],
                                 what="the pitch, the top side to move")

        def continuous_move(game):
            # Top up, bottom right, then top down-left onto the touched centre: the top
            # side has to step again.
            human_turn(game)
            game.click(250, 300)
            game.wait_for_pixels([ball_at(250, 300), (BOTTOM_LABEL, xwin.SEA_GREEN)], what="the bottom side")
            game.click(300, 300)
            game.wait_for_pixels([ball_at(300, 300), (TOP_LABEL, xwin.SEA_GREEN)], what="the top side")
            game.click(250, 350)
            game.wait_for_pixels([ball_at(*CENTRE), (TOP_LABEL, xwin.SEA_GREEN)],
                                 what="the top side stepping again")

        def result_banner(game):
            # Straight up the middle, one step a turn, to the top goal line.
            human_turn(game)
            for y in [300, 250, 200, 150, 100]:
                game.click(250, y)
                game.wait_for_pixels([ball_at(250, y)], what="the ball at (250, %d)" % y)
            game.click(250, 50)
            game.wait_for_pixels([(BANNER, xwin.RED)], what="the result banner")

        for name, reach in [("a human turn waiting for its first click", human_turn),
                            ("a human turn in the middle of a continuous move", continuous_move),
                            ("the 4 s result banner", result_banner)]:
            with self.subTest(name), xwin.Session() as s:
                game = s.launch()
                game.wait_for_menu()
                reach(game)
                game.close()
                game.expect_exit(0)


class ClicksWhileTheComputerPlays(unittest.TestCase):
    def test_a_burst_of_clicks_during_the_computer_turn_is_dropped(self):
        with xwin.Session() as s:
            # The reference: the same opening with nobody clicking during the computer's
            # turn. The computer plays the same answer every time.
            ref = start_pvc_and_step_up(s)
            expected = wait_for_human_turn(ref, "the human's turn after the computer's answer")
            marks = marked_points(ref, expected)
            self.assertTrue(marks, "no point marked for the human after the computer's answer")
            ref.close()
            ref.expect_exit(0)

            game = start_pvc_and_step_up(s)
            x = _XTest(s.display)
            try:
                to_screen = screen_mapping(game)
                bottom = to_screen(BOTTOM_LABEL)
                xwin.wait_until("the computer's turn", lambda: x.pixel(*bottom) == xwin.SEA_GREEN,
                                every=0.001)
                # Every point of play several times over, the ball and "Undo" included,
                # and last the points the human could step to next: any of these that
                # leaked into the human's turn would move the ball.
                burst = POINTS_OF_PLAY * BURST_ROUNDS + [(380, 66)] + marks
                # The game is held still while the burst is sent, so however long sending
                # takes, the whole burst is waiting for the game when it goes on in its
                # turn; the screen, which it cannot change while held, shows that turn.
                with game.stopped():
                    self.assertEqual(x.pixel(*bottom), xwin.SEA_GREEN,
                                     "the computer's turn ended before the game was held")
                    for p in burst:
                        x.click(*to_screen(p))
                    x.sync()
            finally:
                x.close()

            # The computer's move, the human to move and its marks: the very picture the
            # game showed with nobody clicking, and it stays so.
            after = wait_for_human_turn(game, "the human's turn after the burst")
            self.assertIsNone(differences(after, expected),
                              "the burst changed the picture after the computer's turn")
            time.sleep(RESTING_S)
            self.assertIsNone(differences(game.screenshot(), expected), "the ball moved with nobody clicking")

            # The human's first click still counts, and the match plays on to its end.
            game.click(*marks[0])
            xwin.wait_until("the human's step to %s" % (marks[0],),
                            lambda: game.screenshot().pixel(*game.to_window(*marks[0])) != xwin.PINK)
            play_to_the_end(self, game)


if __name__ == "__main__":
    unittest.main()
