// Endless play: a player who looks at the screen before every click goes through
// menus, two-player matches, matches against the computer and the rules screen, visit
// after visit, while memory and stack depth must stay flat.
//   KALVORA_ENDLESS_VISITS=1000000 build/release/bin/endless_play_test   (a longer run)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "board/grid.h"
#include "shell/menu.h"
#include "tests/fixture.h"

namespace {

long env_or(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text ? std::strtol(text, nullptr, 10) : fallback;
}

// Resident memory of this process in kB.
long resident_kb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

struct player {
    std::mt19937 rng{7};
    long visits = 0;  // menus and screens entered
    long wanted = 0;
    int next_screen = 0;                 // the menu choices are taken in turn
    long rss_early = -1, rss_late = -1;  // resident kB after a quarter of the run, and at the end
    std::uintptr_t stack_early = 0;
};

player* me = nullptr;

bool menu_on_screen() {
    return getpixel(160, 120) == SEA_GREEN && getpixel(160, 240) == SEA_GREEN &&
           getpixel(150, 360) == SEA_GREEN;
}

bool rules_on_screen() { return getpixel(390, 100) == SEA_GREEN; }

void note_visit() {
    ++me->visits;
    // The first visits still touch fresh pages (caches, the search's table): memory is
    // compared from a quarter of the run on.
    if (me->visits == std::max(2000L, me->wanted / 4)) {
        me->rss_early = resident_kb();
        me->stack_early = headless::lowest_stack();
    }
}

// Looks at the screen and does what a player there would do next.
void play_next() {
    if (menu_on_screen()) {
        note_visit();
        if (me->visits >= me->wanted) {
            me->rss_late = resident_kb();
            headless::click(160, 480);  // "Exit"
            return;
        }
        const int choice_y[3] = {150, 270, 390};  // PvP, PvC, Help
        note_visit();
        headless::click(200, choice_y[me->next_screen++ % 3]);
    } else if (rules_on_screen()) {
        headless::key('k');
    } else {
        // A match: a step to a free neighbour of the ball, chosen at random; a locked
        // ball gets a click on a neighbour all the same, which finds the lock.
        int free_dirs[8], n = 0;
        for (int d = 1; d <= 8; ++d)
            if (step_open(punct_grid{v}, cell_of(xm, ym), d)) free_dirs[n++] = d;
        int d = n ? free_dirs[std::uniform_int_distribution<int>(0, n - 1)(me->rng)] : 1;
        headless::click(mingeX + CELL * dc[d], mingeY + CELL * dl[d]);
    }
}

}  // namespace

// Screens visited without end.
using endless_play = headless_test;

TEST_F(endless_play, endless_play_keeps_memory_and_stack_flat) {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(KALVORA_SOURCE_DIR "/data"), 0);
    player p;
    p.wanted = env_or("KALVORA_ENDLESS_VISITS", 100000);
    me = &p;
    headless::on_waiting(play_next);
    v[CENTRE_ROW][CENTRE_COL].setHIT(1);
    meniu();
    headless::on_waiting(nullptr);
    me = nullptr;
    ASSERT_EQ(chdir(here), 0);
    EXPECT_GE(p.visits, p.wanted);
    std::printf("endless play: %ld visits, resident %ld kB after a quarter, %ld kB at the end\n", p.visits,
                p.rss_early, p.rss_late);
    ASSERT_GT(p.rss_early, 0);
#if !defined(__SANITIZE_ADDRESS__)  // the address checker's quarantine grows by design
    EXPECT_LT(p.rss_late - p.rss_early, 1024) << "memory grows with play";
#endif
    EXPECT_LT(p.stack_early - headless::lowest_stack(), 4096u) << "the stack grows with play";
}
