#!/bin/sh
# Measures the real game under a private Xvfb and prints a table (run by hand; these are
# figures, not tests): CPU use over 5 s idle in the menu, time from launch to the menu on
# screen (median of repeated runs), and peak memory.
#   scripts/measure.sh [runs]        builds build/release and measures bin/kalvora there
#   KALVORA_BIN=path scripts/measure.sh    measures that binary instead
set -eu
cd "$(dirname "$0")/.."
runs="${1:-15}"
if [ -z "${KALVORA_BIN:-}" ]; then
    root="${KALVORA_BUILD_ROOT:-build}"
    cmake --preset release -B "$root/release" >/dev/null
    cmake --build "$root/release" --target kalvora >/dev/null
    KALVORA_BIN="$root/release/bin/kalvora"
fi
export KALVORA_BIN KALVORA_SOURCE_DIR="$PWD"
exec python3 - "$runs" <<'PY'
import ctypes, os, statistics, sys, time
sys.path.insert(0, "tests/window")
import xwin

runs = int(sys.argv[1])
IDLE_SECONDS = 5.0
TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    # utime and stime are fields 14 and 15; the name (field 2) may hold spaces.
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def status_kib(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


class RootPixels:
    """Reads single screen pixels straight from the X server: far quicker than a
    screenshot, so the moment the menu appears is seen to the millisecond."""

    def __init__(self, display):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.c_void_p
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetPixel.restype = ctypes.c_ulong
        x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x.XDestroyImage = None  # a macro in Xlib; XFree releases the image well enough here
        x.XFree.argtypes = [ctypes.c_void_p]
        self.x = x
        self.dpy = x.XOpenDisplay(display.encode())
        self.root = x.XDefaultRootWindow(self.dpy)

    def click(self):
        """A left press and release through XTest, sent at once (xdotool takes ~100 ms)."""
        t = ctypes.CDLL("libXtst.so.6")
        t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        t.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        t.XTestFakeButtonEvent(self.dpy, 1, 0, 0)
        self.x.XFlush(self.dpy)

    def pixel(self, px, py):
        img = self.x.XGetImage(self.dpy, self.root, px, py, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        value = self.x.XGetPixel(img, 0, 0)
        self.x.XFree(img)
        return ((value >> 16) & 255, (value >> 8) & 255, value & 255)


def menu_on_screen(pixels):
    # The window opens at the top-left corner, so picture and screen coordinates agree.
    return all(pixels.pixel(x, y) == rgb for (x, y), rgb in xwin.MENU_PIXELS)


startup_ms, peak_kib = [], []
with xwin.Session() as s:
    pixels = RootPixels(s.display)
    for _ in range(runs):
        if menu_on_screen(pixels):
            raise SystemExit("the screen still shows a menu from the previous run")
        t0 = time.monotonic()
        game = s.launch()
        while not menu_on_screen(pixels):
            if time.monotonic() - t0 > 10 or not game.running():
                raise SystemExit("no menu on screen within 10 s: " + game.stderr())
            time.sleep(0.0005)
        startup_ms.append(1000 * (time.monotonic() - t0))
        peak_kib.append(status_kib(game.proc.pid, "VmHWM"))
        game.click(*xwin.MENU_EXIT)
        game.expect_exit(0)
        # Wait for the window to go, so the next run starts from a black screen.
        xwin.wait_until("the window to go", lambda: not menu_on_screen(pixels))

    # Click to screen: from sending a click on "Help" to the rules on screen (the
    # "Name" box turns sea green), then a key back to the menu.
    click_ms = []
    game = s.launch()
    game.wait_for_menu()
    for _ in range(runs):
        game.pointer_to(*xwin.MENU_HELP)
        t0 = time.monotonic()
        pixels.click()
        while pixels.pixel(392, 102) != xwin.SEA_GREEN:
            if time.monotonic() - t0 > 10:
                raise SystemExit("the rules screen did not show")
            time.sleep(0.0005)
        click_ms.append(1000 * (time.monotonic() - t0))
        game.key("a")
        game.wait_for_menu()

    time.sleep(0.5)  # let start-up settle
    xvfb = s.xvfb.pid
    c0, x0, t0 = cpu_seconds(game.proc.pid), cpu_seconds(xvfb), time.monotonic()
    time.sleep(IDLE_SECONDS)
    c1, x1, t1 = cpu_seconds(game.proc.pid), cpu_seconds(xvfb), time.monotonic()
    idle_game = 100 * (c1 - c0) / (t1 - t0)
    idle_xvfb = 100 * (x1 - x0) / (t1 - t0)
    hwm_idle = status_kib(game.proc.pid, "VmHWM")
    rss_idle = status_kib(game.proc.pid, "VmRSS")
    game.close()
    game.expect_exit(0)

q = statistics.quantiles(startup_ms, n=4) if len(startup_ms) >= 2 else [startup_ms[0]] * 3
print("binary: %s" % os.environ["KALVORA_BIN"])
print("%-44s %s" % ("measure", "value"))
print("%-44s %.2f %% of one core (tick %d/s)" % ("CPU, game idle in the menu over %.0f s" % IDLE_SECONDS,
                                                 idle_game, TICK))
print("%-44s %.2f %% of one core" % ("CPU, Xvfb over the same time", idle_xvfb))
print("%-44s median %.1f ms, quartiles %.1f-%.1f, min %.1f, max %.1f (%d runs)"
      % ("launch to menu on screen", statistics.median(startup_ms), q[0], q[2], min(startup_ms),
         max(startup_ms), len(startup_ms)))
print("%-44s median %.1f ms, min %.1f, max %.1f (%d clicks, sent with XTest)"
      % ("click on \"Help\" to the rules on screen", statistics.median(click_ms), min(click_ms),
         max(click_ms), len(click_ms)))
print("%-44s %.1f MiB (median of the start-up runs; %.1f MiB after the idle run, RSS %.1f MiB)"
      % ("peak memory (VmHWM)", statistics.median(peak_kib) / 1024, hwm_idle / 1024, rss_idle / 1024))
PY
