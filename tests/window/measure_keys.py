"""A measurement by hand, not a test: how long the rules screen takes to give way to the
menu after a key, in the real window under a private Xvfb. Each run opens the rules (or
the rules in words), waits a random time within the animation's stages, sends a key with
xdotool and reads one pixel of the menu's "PvP" box straight from the X server until it
turns sea green. Prints the median and the worst over the runs.
  KALVORA_BIN=build/release/bin/kalvora python3 tests/window/measure_keys.py [runs]"""

import ctypes
import ctypes.util
import os
import random
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwin  # noqa: E402

WORDS_LINE = (250, 676)


class Pixels:
    """One pixel of the screen at a time, through XGetImage (well under a millisecond)."""

    def __init__(self, display):
        lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XGetImage.restype = ctypes.c_void_p
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XGetPixel.restype = ctypes.c_ulong
        lib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        lib.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.lib = lib
        self.dpy = lib.XOpenDisplay(display.encode())
        self.root = lib.XDefaultRootWindow(self.dpy)

    def rgb(self, x, y):
        img = self.lib.XGetImage(self.dpy, self.root, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        p = self.lib.XGetPixel(img, 0, 0)
        self.lib.XDestroyImage(img)
        return ((p >> 16) & 255, (p >> 8) & 255, p & 255)


def measure(words, runs):
    took = []
    with xwin.Session() as s:
        game = s.launch()
        game.wait_for_menu()
        px = Pixels(s.display)
        ox, oy, _, _ = game.geometry()
        box = (ox + 161, oy + 121)
        for _ in range(runs):
            game.click(*xwin.MENU_HELP)
            game.wait_for_pixels([((392, 102), xwin.SEA_GREEN)], what="the rules screen")
            if words:
                game.click(*WORDS_LINE)
                xwin.wait_until("the page in words", lambda: px.rgb(ox + 392, oy + 102) == xwin.SLATE or None)
            game.pointer_to(250, 350)
            time.sleep(random.uniform(0.1, 2.2))
            start = time.monotonic()
            s.run("xdotool", "key", "x")
            while px.rgb(*box) != xwin.SEA_GREEN:
                if time.monotonic() - start > 5:
                    raise xwin.WindowTestError("the menu did not come back")
            took.append((time.monotonic() - start) * 1000)
        game.click(*xwin.MENU_EXIT)
        game.expect_exit(0)
    return took


if __name__ == "__main__":
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    for words in (False, True):
        t = measure(words, runs)
        print("%-28s key to menu: median %.1f ms, worst %.1f ms over %d runs (xdotool's start included)"
              % ("rules in words" if words else "rules screen (animated)", statistics.median(t), max(t), runs))
