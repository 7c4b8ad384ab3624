"""Drives the real game window under a private Xvfb: starts the server and the game,
finds the "Windows BGI" window, reads its pixels from screenshots, clicks, types and
closes it like a window manager would. Every wait has a timeout, so no test hangs.

Use:
    with xwin.Session() as s:
        game = s.launch()
        game.wait_for_menu()
        game.click(*xwin.MENU_EXIT)
        assert game.wait_exit() == 0
"""

import contextlib
import ctypes
import ctypes.util
import os
import select
import signal
import shutil
import subprocess
import sys
import tempfile
import time

CAPTION = "Windows BGI"
WIDTH, HEIGHT = 500, 700
SCREEN = "1024x768x24"  # large enough that the window never sticks out

# Colours of the game, as they reach the screen.
SLATE = (47, 79, 79)
SEA_GREEN = (32, 178, 170)
WHITE = (255, 255, 255)
NEAR_WHITE = (240, 248, 255)
PINK = (219, 112, 147)
RED = (255, 0, 0)
BLACK = (0, 0, 0)

# Points inside the menu's choice boxes, in the picture's coordinates.
MENU_PVP = (170, 130)
MENU_PVC = (170, 250)
MENU_HELP = (160, 370)
MENU_EXIT = (170, 490)

# Pixels that are the menu and nothing else: the slate background, a choice box's
# sea-green corner and the white of the title's text.
MENU_PIXELS = [((5, 5), SLATE), ((161, 121), SEA_GREEN), ((161, 481), SEA_GREEN), ((495, 695), SLATE)]

SKIP = 77  # exit status ctest reads as "skipped" (the tools to run these tests are missing)
TOOLS = ["Xvfb", "xdotool", "import"]

# Keysyms of the characters beyond ASCII that tests type, bound in every session.
TYPED_KEYSYMS = ["eacute"]

DEFAULT_TIMEOUT = 10.0  # seconds; generous, since machines are shared


class WindowTestError(AssertionError):
    pass


def require_tools():
    """Ends the test as skipped when the X tools are not installed."""
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        print("skipped: missing " + ", ".join(missing), file=sys.stderr)
        sys.exit(SKIP)


def game_binary():
    path = os.environ.get("KALVORA_BIN")
    if not path or not os.access(path, os.X_OK):
        raise WindowTestError("KALVORA_BIN must name the built game, got %r" % path)
    return os.path.abspath(path)


def wait_until(what, probe, timeout=DEFAULT_TIMEOUT, every=0.02):
    """Calls probe until it returns something true and returns that; fails after timeout."""
    end = time.monotonic() + timeout
    while True:
        got = probe()
        if got:
            return got
        if time.monotonic() > end:
            raise WindowTestError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(every)


class Image:
    """A screenshot: width, height and RGB bytes, read with pixel(x, y)."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i : i + 3])

    def count(self, colour, box=None):
        """Pixels of exactly this colour, in box (left, top, right, bottom) inclusive."""
        l, t, r, b = box or (0, 0, self.width - 1, self.height - 1)
        return sum(1 for y in range(t, b + 1) for x in range(l, r + 1) if self.pixel(x, y) == colour)

    def save(self, path):
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.width, self.height))
            f.write(self.rgb)


def parse_ppm(data):
    # P6 header: magic, width, height, maxval, each followed by white space.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos : pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos : pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if fields[0] != b"P6" or fields[3] != b"255":
        raise WindowTestError("unexpected screenshot format %r" % fields)
    w, h = int(fields[1]), int(fields[2])
    return Image(w, h, data[pos + 1 : pos + 1 + 3 * w * h])


class _X11:
    """The few Xlib calls a window manager's close button makes: WM_DELETE_WINDOW."""

    def __init__(self, display_name):
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        self.lib = ctypes.CDLL(name)
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                        ctypes.c_void_p]
        self.lib.XFlush.argtypes = [ctypes.c_void_p]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = self.lib.XOpenDisplay(display_name.encode())
        if not self.dpy:
            raise WindowTestError("cannot open display " + display_name)

    def send_delete(self, window):
        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                        ("data", ctypes.c_long * 5)]

        class XEvent(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        ev = XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = window
        ev.xclient.message_type = self.lib.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        ev.xclient.format = 32
        ev.xclient.data[0] = self.lib.XInternAtom(self.dpy, b"WM_DELETE_WINDOW", 0)
        ev.xclient.data[1] = 0  # CurrentTime
        if not self.lib.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(ev)):
            raise WindowTestError("XSendEvent failed")
        self.lib.XFlush(self.dpy)

    def bind_keysyms(self, names):
        """Gives each keysym (by name, e.g. "eacute") a keycode of its own that has none,
        for good. xdotool types a character the keyboard map lacks through a keycode it
        remaps for the moment and restores straight after: a game that reads the key
        only after that (as it may on a loaded machine) finds no character on it. With
        the keysym in the map already, xdotool uses it as it is."""
        lib = self.lib
        lib.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                         ctypes.POINTER(ctypes.c_int)]
        lib.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
        lib.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                            ctypes.POINTER(ctypes.c_int)]
        lib.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                               ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
        lib.XStringToKeysym.restype = ctypes.c_ulong
        lib.XStringToKeysym.argtypes = [ctypes.c_char_p]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        low, high = ctypes.c_int(), ctypes.c_int()
        lib.XDisplayKeycodes(self.dpy, ctypes.byref(low), ctypes.byref(high))
        per = ctypes.c_int()
        count = high.value - low.value + 1
        syms = lib.XGetKeyboardMapping(self.dpy, low.value, count, ctypes.byref(per))
        free = [low.value + k for k in range(count)
                if all(syms[k * per.value + j] == 0 for j in range(per.value))]
        lib.XFree(syms)
        if len(free) < len(names):
            raise WindowTestError("no spare keycodes for %s" % names)
        for name, code in zip(names, reversed(free)):
            sym = lib.XStringToKeysym(name.encode())
            if sym == 0:
                raise WindowTestError("unknown keysym " + name)
            pair = (ctypes.c_ulong * 2)(sym, sym)  # without and with Shift
            lib.XChangeKeyboardMapping(self.dpy, code, 2, pair, 1)
        lib.XSync(self.dpy, 0)

    def cover(self, x, y, w, h, rgb):
        """Maps a plain window of colour rgb over (x, y, w, h) of the screen; returns it."""
        lib = self.lib
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XCreateSimpleWindow.restype = ctypes.c_ulong
        lib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                            ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                            ctypes.c_ulong]
        lib.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        pixel = (rgb[0] << 16) | (rgb[1] << 8) | rgb[2]
        win = lib.XCreateSimpleWindow(self.dpy, lib.XDefaultRootWindow(self.dpy), x, y, w, h, 0, 0, pixel)
        # With no window manager the window stands exactly where it is asked to.
        lib.XMapRaised(self.dpy, win)
        lib.XFlush(self.dpy)
        return win

    def destroy(self, win):
        self.lib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.lib.XDestroyWindow(self.dpy, win)
        self.lib.XFlush(self.dpy)

    def close(self):
        self.lib.XCloseDisplay(self.dpy)


def picture_size(w, h):
    """The size the picture is shown at in a w by h window."""
    if w >= WIDTH and h >= HEIGHT:
        k = min(w // WIDTH, h // HEIGHT)
        return k * WIDTH, k * HEIGHT
    if w * HEIGHT <= h * WIDTH:
        return w, w * HEIGHT // WIDTH
    return h * WIDTH // HEIGHT, h


class Session:
    """One private X server for one test; everything started in it is ended with it."""

    def __init__(self, screen=SCREEN):
        require_tools()
        self.screen = screen
        self.xvfb = None
        self.games = []
        self.display = None
        self.workdir = tempfile.mkdtemp(prefix="kalvora-window-")

    def __enter__(self):
        # A start that fails half-way still ends the X server and removes the work folder.
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        # -displayfd lets the server pick a free display number itself, so tests running
        # side by side never race for one.
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", self.screen, "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        end = time.monotonic() + DEFAULT_TIMEOUT
        while not number.endswith(b"\n"):
            left = end - time.monotonic()
            if left <= 0 or not select.select([r], [], [], left)[0]:
                os.close(r)
                raise WindowTestError("Xvfb did not report its display")
            chunk = os.read(r, 16)
            if not chunk:
                os.close(r)
                raise WindowTestError("Xvfb ended before reporting its display")
            number += chunk
        os.close(r)
        self.display = ":" + number.decode().strip()
        # The characters beyond ASCII that tests type get keys of their own before any
        # game starts (see _X11.bind_keysyms).
        x = _X11(self.display)
        try:
            x.bind_keysyms(TYPED_KEYSYMS)
        finally:
            x.close()

    def __exit__(self, *exc):
        for g in self.games:
            g.kill()
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        shutil.rmtree(self.workdir, ignore_errors=True)
        return False

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        # The game keeps its settings and its record here, never in the user's own.
        env["XDG_CONFIG_HOME"] = self.config_dir()
        # And its record of results and the online match it plays, never in the user's own
        # state directory.
        env["XDG_STATE_HOME"] = os.path.join(self.workdir, "state")
        return env

    def config_dir(self):
        """Where the games of this session keep their settings file (kalvora/settings)."""
        return os.path.join(self.workdir, "config")

    def run(self, *args, timeout=DEFAULT_TIMEOUT):
        """Runs an X tool on this display; returns its stdout."""
        p = subprocess.run(list(args), env=self.env(), capture_output=True, timeout=timeout)
        if p.returncode != 0:
            raise WindowTestError("%s failed (%d): %s" % (args[0], p.returncode, p.stderr.decode().strip()))
        return p.stdout

    def launch(self, binary=None, cwd=None, env=None, board_file=True):
        """Starts the game in a working directory of its own, holding the board file
        from the source tree unless board_file is False (or cwd is given)."""
        if cwd is None:
            cwd = tempfile.mkdtemp(dir=self.workdir)
            source = os.path.join(os.environ.get("KALVORA_SOURCE_DIR", "."), "data", "points.data")
            if board_file and os.path.exists(source):
                shutil.copy(source, cwd)
        full_env = self.env()
        full_env.update(env or {})
        g = Game(self, binary or game_binary(), cwd, full_env)
        self.games.append(g)
        return g

    def screenshot(self, geometry=None):
        """The whole screen, or the part (x, y, w, h); the root window is captured since
        capturing a window that has just gone away makes import wait for a pick."""
        args = ["import", "-window", "root"]
        if geometry:
            x, y, w, h = geometry
            args += ["-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage"]
        return parse_ppm(self.run(*args, "-depth", "8", "ppm:-"))


class Game:
    """The running game and its window."""

    def __init__(self, session, binary, cwd, env):
        self.s = session
        self.cwd = cwd
        # The log lives with the session, not in cwd, which may be a directory such as /.
        self.log = tempfile.NamedTemporaryFile(dir=session.workdir, prefix="stderr-", delete=False)
        self.proc = subprocess.Popen([binary], cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=self.log)
        self.wid = None
        self.started = time.monotonic()

    # The process.

    def running(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """The exit status; fails (and kills the game) if it is still running after timeout."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise WindowTestError("the game did not end within %.1f s" % timeout)

    def expect_exit(self, status, timeout=DEFAULT_TIMEOUT):
        """Waits for the game to end and fails, quoting what it printed, unless it ended
        with this status."""
        got = self.wait_exit(timeout)
        if got != status:
            raise WindowTestError("the game ended with status %d, not %d; it printed: %s"
                                  % (got, status, self.stderr()))

    def stderr(self):
        with open(self.log.name, "rb") as f:
            return f.read().decode(errors="replace")

    @contextlib.contextmanager
    def stopped(self):
        """Holds the game still (SIGSTOP) while the block runs, as a loaded machine may
        hold it: whatever the block sends, the game reads late, after the block."""
        os.kill(self.proc.pid, signal.SIGSTOP)
        try:
            yield
        finally:
            os.kill(self.proc.pid, signal.SIGCONT)

    def icon(self):
        """The window's icon as its _NET_WM_ICON gives it: (width, height, ARGB values)."""
        # As plain numbers (xprop otherwise draws the icon in characters).
        out = self.s.run("xprop", "-id", str(self.window()), "-f", "_NET_WM_ICON", "32c", " = $0+\n",
                         "_NET_WM_ICON").decode()
        if "=" not in out:
            raise WindowTestError("the window has no icon: " + out.strip())
        values = [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()]
        return values[0], values[1], values[2:]

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.log.close()

    # The window.

    def window(self, timeout=DEFAULT_TIMEOUT):
        """Id of the game's window. Looked up again each time it is asked for, since a
        window that SDL replaced after mapping it would carry a new id."""

        def probe():
            if not self.running():
                raise WindowTestError("the game ended (status %s) before its window showed: %s"
                                      % (self.proc.returncode, self.stderr()))
            p = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid),
                                "--name", "^%s$" % CAPTION], env=self.s.env(), capture_output=True,
                               timeout=DEFAULT_TIMEOUT)
            ids = p.stdout.split()
            return int(ids[-1]) if ids else None

        self.wid = wait_until("the %r window" % CAPTION, probe, timeout)
        return self.wid

    def geometry(self):
        """(x, y, width, height) of the window's drawing area on the screen."""
        out = self.s.run("xwininfo", "-id", str(self.window())).decode()
        info = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            info[key] = value.strip()
        return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
                int(info["Width"]), int(info["Height"]))

    def caption(self):
        return self.s.run("xdotool", "getwindowname", str(self.window())).decode().strip()

    def screenshot(self):
        return self.s.screenshot(self.geometry())

    def to_window(self, x, y):
        """Picture coordinates (500 by 700) to window coordinates, for a window of any
        size: the picture is scaled by the largest whole factor that fits when the window
        is at least its size, else to fit; either way centred."""
        _, _, w, h = self.geometry()
        pw, ph = picture_size(w, h)
        ox, oy = (w - pw) // 2, (h - ph) // 2
        # The centre of the window pixels that show picture pixel (x, y).
        return ox + ((2 * x + 1) * pw) // (2 * WIDTH), oy + ((2 * y + 1) * ph) // (2 * HEIGHT)

    def wait_for_pixels(self, expected, timeout=DEFAULT_TIMEOUT, what=None):
        """Waits until every ((x, y), rgb) of expected, in picture coordinates, is on
        screen; returns the screenshot that showed them."""
        last = {}

        def probe():
            img = self.screenshot()
            ok = True
            for (x, y), rgb in expected:
                wx, wy = self.to_window(x, y)
                got = img.pixel(wx, wy)
                last[(x, y)] = got
                ok = ok and got == rgb
            return img if ok else None

        try:
            return wait_until(what or "pixels %s" % expected, probe, timeout, every=0.05)
        except WindowTestError as e:
            raise WindowTestError("%s; last seen %s" % (e, last)) from None

    def wait_for_menu(self, timeout=DEFAULT_TIMEOUT):
        return self.wait_for_pixels(MENU_PIXELS, timeout, "the menu")

    def pointer_to(self, x, y):
        """Moves the pointer onto picture point (x, y)."""
        self.pointer_to_window(*self.to_window(x, y))

    def pointer_to_window(self, wx, wy):
        """Moves the pointer onto window point (wx, wy) and waits until it is there.
        (xdotool's own --sync waits forever when the pointer is already in place.)"""
        ox, oy, _, _ = self.geometry()
        target = (ox + wx, oy + wy)
        self.s.run("xdotool", "mousemove", str(target[0]), str(target[1]))

        def arrived():
            out = self.s.run("xdotool", "getmouselocation", "--shell").decode()
            pos = dict(line.split("=", 1) for line in out.split())
            return (int(pos["X"]), int(pos["Y"])) == target

        wait_until("the pointer at %s" % (target,), arrived)

    def click(self, x, y, button=1):
        """A press and release at picture point (x, y); button 3 is the right one."""
        self.pointer_to(x, y)
        self.s.run("xdotool", "click", str(button))

    def click_window(self, wx, wy, button=1):
        """A click at window point (wx, wy), whatever the picture shows there."""
        self.pointer_to_window(wx, wy)
        self.s.run("xdotool", "click", str(button))

    def key(self, *names):
        """Key presses by X key name ("a", "Return", "Shift_L"), sent to the window that
        has the focus: with no window manager, the one under the pointer."""
        self.pointer_to(WIDTH // 2, HEIGHT // 2)
        self.s.run("xdotool", "key", *names)

    def type(self, text):
        self.pointer_to(WIDTH // 2, HEIGHT // 2)
        self.s.run("xdotool", "type", "--delay", "20", text)

    def resize(self, w, h):
        self.s.run("xdotool", "windowsize", "--sync", str(self.window()), str(w), str(h))

    def cover_and_uncover(self, rgb=(255, 0, 255)):
        """Puts another window over the game's whole window until it shows, then takes it
        away: the game must then paint its picture again."""
        x = _X11(self.s.display)
        try:
            gx, gy, gw, gh = self.geometry()
            win = x.cover(gx, gy, gw, gh, rgb)
            wait_until("the cover on screen",
                       lambda: self.s.screenshot((gx + 5, gy + 5, 1, 1)).pixel(0, 0) == rgb)
            x.destroy(win)
        finally:
            x.close()

    def close(self):
        """What a window manager's close button does: WM_DELETE_WINDOW to the window."""
        x = _X11(self.s.display)
        try:
            x.send_delete(self.window())
        finally:
            x.close()
