#!/bin/sh
# Measures the real game under a private Xvfb and prints a table with the targets (run by
# hand; these are figures, not tests): CPU use over 5 s idle in the menu, in a two-player
# match waiting for a click and on the rules screen's animation; time from launch to the
# menu on screen and from a click to the changed screen (median of repeated runs); peak
# memory of the game and of a long headless soak; the computer's think time on the search
# benchmark's boards.
#   scripts/measure.sh [runs]        builds build/release and measures there
#   KALVORA_MEASURE_BUILD=dir scripts/measure.sh    builds and measures in that build tree
#   KALVORA_BIN=path scripts/measure.sh    measures that game binary (soak and benchmark
#                                          still come from the build tree)
#   KALVORA_SOAK_SESSIONS=n          sessions of the soak (200)
set -eu
cd "$(dirname "$0")/.."
runs="${1:-15}"
build="${KALVORA_MEASURE_BUILD:-${KALVORA_BUILD_ROOT:-build}/release}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target kalvora soak_test >/dev/null
# The search benchmark is optional: it needs Google Benchmark, and may be missing.
KALVORA_BENCH_BIN=""
if cmake --build "$build" --target search_bench >/dev/null 2>&1; then
    KALVORA_BENCH_BIN="$build/bin/search_bench"
fi
KALVORA_BIN="${KALVORA_BIN:-$build/bin/kalvora}"
KALVORA_SOAK_BIN="$build/bin/soak_test"
KALVORA_SOAK_SESSIONS="${KALVORA_SOAK_SESSIONS:-200}"
export KALVORA_BIN KALVORA_SOAK_BIN KALVORA_SOAK_SESSIONS KALVORA_BENCH_BIN KALVORA_SOURCE_DIR="$PWD"
exec python3 - "$runs" <<'PY'
import ctypes, os, re, statistics, subprocess, sys, time
sys.path.insert(0, "tests/window")
import xwin

runs = int(sys.argv[1])
IDLE_SECONDS = 5.0
SETTLE_SECONDS = 0.5  # after a screen shows, before its CPU use is counted
# Targets: idle CPU, a click on screen, launch to the menu, peak memory.
IDLE_CPU_TARGET = 2.0  # % of one core
CLICK_TARGET_MS = 16.0
THINK_TARGET_MS = 10.0           # worst search on boards from play against the computer
ANY_BOARD_THINK_TARGET_MS = 50.0  # worst search on any board of the benchmark, two-player ones too
LAUNCH_TARGET_MS = 300.0
MEMORY_TARGET_BYTES = 40e6
HELP_PIXELS = [((392, 102), xwin.SEA_GREEN), ((5, 5), xwin.SLATE)]
PITCH_PIXELS = [((75, 100), xwin.WHITE), ((254, 350), xwin.NEAR_WHITE), ((51, 61), xwin.SEA_GREEN)]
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

    def cpu_over_idle_time():
        """% of one core used by the game and by Xvfb over IDLE_SECONDS, nobody touching it."""
        time.sleep(SETTLE_SECONDS)
        ids = (game.proc.pid, s.xvfb.pid)
        c0, t0 = [cpu_seconds(p) for p in ids], time.monotonic()
        time.sleep(IDLE_SECONDS)
        c1, t1 = [cpu_seconds(p) for p in ids], time.monotonic()
        return [100 * (b - a) / (t1 - t0) for a, b in zip(c0, c1)]

    cpu = {}
    cpu["menu"] = cpu_over_idle_time()
    game.click(*xwin.MENU_HELP)
    game.wait_for_pixels(HELP_PIXELS, what="the rules screen")
    cpu["rules"] = cpu_over_idle_time()
    game.key("a")
    game.wait_for_menu()
    game.click(*xwin.MENU_PVP)
    game.wait_for_pixels(PITCH_PIXELS, what="the pitch, the top side to move")
    cpu["turn"] = cpu_over_idle_time()
    hwm_idle = status_kib(game.proc.pid, "VmHWM")
    rss_idle = status_kib(game.proc.pid, "VmRSS")
    game.close()
    game.expect_exit(0)


def soak_peak():
    """Runs the headless soak; returns its peak resident memory in KiB (the kernel's
    high-water mark, the figure /usr/bin/time -v prints), its wall time and its summary."""
    t0 = time.monotonic()
    p = subprocess.Popen([os.environ["KALVORA_SOAK_BIN"]], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = p.stdout.read().decode(errors="replace")
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        raise SystemExit("the soak failed (status %d):\n%s" % (p.returncode, out))
    summary = next((l for l in out.splitlines() if l.startswith("soak:")), "")
    return usage.ru_maxrss, time.monotonic() - t0, summary


def think_times():
    """Median and worst time per search of the game's own search over the benchmark
    boards, from the search benchmark's summary; None when it is not built."""
    path = os.environ.get("KALVORA_BENCH_BIN")
    if not path:
        return None
    out = subprocess.run([path, "--benchmark_filter=^game/", "--benchmark_min_time=0.05"],
                         capture_output=True, text=True, check=True).stdout
    rows = {}
    for line in out.splitlines():
        # "<kind> <boards> <game med> <game max> ...", the kind possibly two words.
        m = re.match(r"^(all|vs computer)\s+(\d+)\s+([\d.]+)\s+([\d.]+)", line)
        if m:
            rows[m.group(1)] = (int(m.group(2)), float(m.group(3)), float(m.group(4)))
    return rows


soak_kib, soak_s, soak_summary = soak_peak()
think = think_times()


def row(what, value, target="", met=None):
    mark = "" if met is None else ("yes" if met else "NO")
    print("%-44s %-64s %-9s %s" % (what, value, target, mark))


q = statistics.quantiles(startup_ms, n=4) if len(startup_ms) >= 2 else [startup_ms[0]] * 3
print("binary: %s" % os.environ["KALVORA_BIN"])
print("%-44s %-64s %-9s %s" % ("measure", "value", "target", "met"))
for key, what in [("menu", "CPU, idle in the menu"), ("turn", "CPU, idle human turn (two players)"),
                  ("rules", "CPU, rules screen animating")]:
    game_cpu, xvfb_cpu = cpu[key]
    row("%s, %.0f s" % (what, IDLE_SECONDS),
        "%.2f %% of one core (Xvfb meanwhile %.2f %%)" % (game_cpu, xvfb_cpu),
        "< %.0f %%" % IDLE_CPU_TARGET, game_cpu < IDLE_CPU_TARGET)
print("  (CPU is counted in clock ticks of %.0f ms: a reading steps by %.2f %%)"
      % (1000 / TICK, 100 / TICK / IDLE_SECONDS))
row("launch to menu on screen", "median %.1f ms, quartiles %.1f-%.1f, max %.1f (%d runs)"
    % (statistics.median(startup_ms), q[0], q[2], max(startup_ms), len(startup_ms)),
    "< %.0f ms" % LAUNCH_TARGET_MS, statistics.median(startup_ms) < LAUNCH_TARGET_MS)
row("click on \"Help\" to the rules on screen", "median %.1f ms, min %.1f, max %.1f (%d clicks, XTest)"
    % (statistics.median(click_ms), min(click_ms), max(click_ms), len(click_ms)),
    "< %.0f ms" % CLICK_TARGET_MS, statistics.median(click_ms) < CLICK_TARGET_MS)
row("peak memory of the game (VmHWM)", "%.1f MiB at start-up (median); %.1f MiB after all (RSS %.1f)"
    % (statistics.median(peak_kib) / 1024, hwm_idle / 1024, rss_idle / 1024),
    "< 40 MB", hwm_idle * 1024 < MEMORY_TARGET_BYTES)
row("peak memory of the headless soak (max RSS)", "%.1f MiB over %s sessions, %.0f s"
    % (soak_kib / 1024, os.environ["KALVORA_SOAK_SESSIONS"], soak_s), "< 40 MB",
    soak_kib * 1024 < MEMORY_TARGET_BYTES)
if think is None:
    row("computer's think time, benchmark boards", "not measured: search_bench is not built", "none set")
else:
    for kind in ["all", "vs computer"]:
        if kind in think:
            boards, med, worst = think[kind]
            # Boards from play against the computer have the tighter target; "all" adds
            # two-player and built boards, which the computer never meets in its own matches
            # but a two-player board's analysis does.
            limit = THINK_TARGET_MS if kind == "vs computer" else ANY_BOARD_THINK_TARGET_MS
            row("computer's think time, %s boards" % kind,
                "worst %.3f ms, median %.3f ms per search (%d boards)" % (worst, med, boards),
                "< %.0f ms" % limit, worst < limit)
    if not think:
        row("computer's think time, benchmark boards", "not measured: no summary in search_bench's output",
            "none set")
if soak_summary:
    print(soak_summary)
PY
