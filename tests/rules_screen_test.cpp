// The rules screen over the headless window: its texts, what each stage of the four
// pictures shows and when, the erase rectangles, how a typed key ends the screen, that
// clicks do nothing, and a whole run through the screen, a match and "Exit".
#include "shell/rules_screen.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "board/grid.h"
#include "gfx/input_queue.h"
#include "shell/menu.h"
#include "tests/fixture.h"
#include "tests/play_fixture.h"

namespace {

struct xy {
    int x, y;
};

struct seg {
    xy a, b;
};

xy middle(const seg& s) { return {(s.a.x + s.b.x) / 2, (s.a.y + s.b.y) / 2}; }

// A copy of the window at one virtual moment.
struct frame {
    std::int64_t at = 0;
    std::vector<int> px;
    int operator()(int x, int y) const { return px[static_cast<std::size_t>(y * WINDOW_W + x)]; }
};

frame grab() {
    frame f;
    f.at = headless::now_ms();
    f.px.reserve(WINDOW_W * WINDOW_H);
    for (int y = 0; y < WINDOW_H; ++y)
        for (int x = 0; x < WINDOW_W; ++x) f.px.push_back(getpixel(x, y));
    return f;
}

// What the test does each time the script delivers an event (probes, keys, clicks).
std::function<void()> on_delivery;
void run_on_delivery() {
    if (on_delivery) on_delivery();
}

// A probe: a button press without release in the window's corner, which no screen reads;
// when the script delivers it, on_delivery looks at the screen.
void probe(std::int64_t at) { headless::press(1, WINDOW_H - 1, at); }

constexpr xy EXIT_CLICK = {200, 500};
constexpr xy HELP_CLICK = {200, 400};
constexpr xy PVP_CLICK = {200, 150};

// Offsets from a disc's centre that lie on none of the eight directions, so no segment
// or trail through the centre covers them.
constexpr xy BALL_RING = {4, 3};    // outline of a ball, outside a dot
constexpr xy BALL_INSIDE = {4, 1};  // inside of a ball, outside a dot
constexpr xy DOT_RING = {3, 1};     // outline of a dot
constexpr xy DOT_INSIDE = {1, 2};   // inside of a dot

enum shown { OTHER = 0, STAGE1 = 1, STAGE2 = 2, STAGE3 = 3, MENU = 4 };

bool menu_on_screen() {
    for (int y = 120; y < 140; ++y)
        for (int x = 160; x < 200; ++x)
            if (getpixel(x, y) == SEA_GREEN) return true;  // the "PvP" box
    return false;
}

// Which stage the window shows, told by the inside colour at the ball positions of the
// normal and the continuous move.
shown shown_now() {
    if (menu_on_screen()) return MENU;
    const xy spots[] = {{200, 220}, {250, 270}, {250, 300}, {300, 350}, {350, 300}};
    int seen[5];
    for (int i = 0; i < 5; ++i) seen[i] = getpixel(spots[i].x + BALL_INSIDE.x, spots[i].y + BALL_INSIDE.y);
    auto is = [&](int a, int b, int c, int d, int e) {
        return seen[0] == a && seen[1] == b && seen[2] == c && seen[3] == d && seen[4] == e;
    };
    if (is(NEAR_WHITE, SLATE, NEAR_WHITE, SLATE, SLATE)) return STAGE1;
    if (is(NEAR_WHITE, SLATE, SLATE, WHITE, SLATE)) return STAGE2;
    if (is(SLATE, WHITE, SLATE, SLATE, WHITE)) return STAGE3;
    return OTHER;
}

struct sighting {
    std::int64_t at;
    shown what;
};

// The stages seen at each delivered event, for the timing tests.
std::vector<sighting> sightings;
// Whole pictures at each delivered event, for the pixel tests.
std::vector<frame> frames;

class rules_screen : public headless_test {
protected:
    void SetUp() override {
        headless_test::SetUp();
        sightings.clear();
        frames.clear();
        on_delivery = nullptr;
        headless::on_event(&run_on_delivery);
    }
    void TearDown() override {
        headless_test::TearDown();
        on_delivery = nullptr;
        headless::on_event(nullptr);
    }

    // Runs the screen, then "Exit" in the menu the menu loop shows after it; fails if the
    // script is left over.
    static void run_help_then_exit() {
        headless::click(EXIT_CLICK.x, EXIT_CLICK.y);
        help();
        meniu();
        EXPECT_EQ(headless::pending_events(), 0) << "the menu after the rules screen took no click";
    }

    static const frame& frame_at(std::int64_t at) {
        for (const frame& f : frames)
            if (f.at == at) return f;
        ADD_FAILURE() << "no picture taken at " << at << " ms";
        static const frame black{at, std::vector<int>(WINDOW_W * WINDOW_H, BLACK)};
        return black;
    }
};

// What one picture shows in each stage.
struct picture_look {
    const char* name;
    std::vector<xy> points;
    std::vector<seg> used;
    xy ball[3];
    std::vector<seg> trails[3];
    bool moves_in_stage2;
};

const picture_look looks[] = {
    {"normal move",
     {{200, 220}, {200, 270}, {250, 220}, {250, 270}},
     {{{200, 220}, {200, 270}}, {{200, 220}, {250, 220}}, {{250, 270}, {250, 220}}, {{200, 270}, {250, 270}}},
     {{200, 220}, {200, 220}, {250, 270}},
     {{}, {}, {{{250, 270}, {200, 220}}}},
     false},
    {"continuous move",
     {{250, 300}, {250, 350}, {300, 300}, {300, 350}, {350, 300}, {350, 350}},
     {{{250, 300}, {350, 300}},
      {{250, 350}, {350, 350}},
      {{250, 300}, {250, 350}},
      {{300, 300}, {300, 350}},
      {{350, 300}, {350, 350}}},
     {{250, 300}, {300, 350}, {350, 300}},
     {{}, {{{300, 350}, {250, 300}}}, {{{300, 350}, {250, 300}}, {{350, 300}, {300, 350}}}},
     true},
    {"goal",
     {{250, 450},
      {300, 450},
      {350, 450},
      {400, 450},
      {450, 450},
      {250, 500},
      {300, 500},
      {350, 500},
      {400, 500},
      {450, 500}},
     {{{250, 500}, {300, 500}},
      {{300, 450}, {300, 500}},
      {{300, 450}, {400, 450}},
      {{400, 450}, {400, 500}},
      {{400, 500}, {450, 500}}},
     {{350, 500}, {350, 500}, {350, 450}},
     {{}, {}, {{{350, 450}, {350, 500}}}},
     false},
    {"lock",
     {{300, 540}, {300, 590}, {350, 540}, {350, 590}},
     {{{300, 540}, {350, 540}}, {{350, 540}, {350, 590}}},
     {{300, 590}, {300, 590}, {350, 540}},
     {{}, {}, {{{350, 540}, {300, 590}}}},
     false},
};

bool same(xy a, xy b) { return a.x == b.x && a.y == b.y; }

bool has_trail(const std::vector<seg>& trails, const seg& t) {
    for (const seg& s : trails)
        if (same(s.a, t.a) && same(s.b, t.b)) return true;
    return false;
}

// Checks one picture in a stage (0-based) against the frame.
void expect_look(const frame& f, const picture_look& p, int stage) {
    SCOPED_TRACE(std::string(p.name) + ", stage " + std::to_string(stage + 1) + ", at " +
                 std::to_string(f.at) + " ms");
    // Stage 1 is drawn with a near-white fill; a picture redrawn later is wholly white.
    const bool redrawn = stage == 2 || (stage == 1 && p.moves_in_stage2);
    const int inside = redrawn ? WHITE : NEAR_WHITE;
    const xy ball = p.ball[stage];

    EXPECT_EQ(f(ball.x + BALL_RING.x, ball.y + BALL_RING.y), WHITE) << "ball outline";
    EXPECT_EQ(f(ball.x - BALL_RING.x, ball.y - BALL_RING.y), WHITE) << "ball outline";
    EXPECT_EQ(f(ball.x + BALL_INSIDE.x, ball.y + BALL_INSIDE.y), inside) << "ball inside";
    EXPECT_EQ(f(ball.x - BALL_INSIDE.y, ball.y - BALL_INSIDE.x), inside) << "ball inside";
    for (const xy& other : p.ball) {
        if (same(other, ball)) continue;
        EXPECT_EQ(f(other.x + BALL_INSIDE.x, other.y + BALL_INSIDE.y), SLATE)
            << "no ball left at (" << other.x << ", " << other.y << ")";
        EXPECT_EQ(f(other.x + BALL_RING.x, other.y + BALL_RING.y), SLATE)
            << "no ball left at (" << other.x << ", " << other.y << ")";
    }
    for (const xy& pt : p.points) {
        EXPECT_EQ(f(pt.x + DOT_INSIDE.x, pt.y + DOT_INSIDE.y), inside)
            << "inside of the dot at (" << pt.x << ", " << pt.y << ")";
        if (same(pt, ball)) continue;  // the ball covers the dot's outline
        EXPECT_EQ(f(pt.x + DOT_RING.x, pt.y + DOT_RING.y), WHITE)
            << "outline of the dot at (" << pt.x << ", " << pt.y << ")";
    }
    for (const seg& s : p.used) {
        xy m = middle(s);
        EXPECT_EQ(f(m.x, m.y), WHITE) << "used segment at (" << m.x << ", " << m.y << ")";
    }
    for (int k = 0; k < 3; ++k)
        for (const seg& t : p.trails[k]) {
            xy m = middle(t);
            bool wanted = has_trail(p.trails[stage], t);
            EXPECT_EQ(f(m.x, m.y), wanted ? WHITE : SLATE) << "trail at (" << m.x << ", " << m.y << ")";
        }
}

}  // namespace

// Each stage shows its balls and trails in its colours, and the second cycle starts
// from a clean stage 1: the stage-3 balls and trails are gone.
TEST_F(rules_screen, each_stage_shows_its_balls_trails_and_colours) {
    struct moment {
        std::int64_t at;
        int stage;  // 0-based
    };
    const moment moments[] = {{500, 0}, {1500, 1}, {3000, 2}, {4500, 0}, {5500, 1}, {7000, 2}};
    on_delivery = [] { frames.push_back(grab()); };
    for (const moment& m : moments) probe(m.at);
    headless::key('x', 7500);
    run_help_then_exit();

    for (const moment& m : moments) {
        const frame& f = frame_at(m.at);
        for (const picture_look& p : looks) expect_look(f, p, m.stage);
    }
}

// In stage 1 the fill is near-white, so the drawing order shows where a ball and a line
// cross: the normal move's ball covers its segments, the continuous move's segments cross
// its ball, and every picture's segments run over its dots.
TEST_F(rules_screen, stage_one_keeps_the_drawing_order_of_each_picture) {
    struct crossing {
        const char* what;
        xy at;
        int colour;
    };
    const crossing crossings[] = {
        {"normal move: ball over its top segment", {202, 220}, NEAR_WHITE},
        {"normal move: ball over its left segment", {200, 222}, NEAR_WHITE},
        {"normal move: segment over the dot at (250, 220)", {249, 220}, WHITE},
        {"continuous move: top segment over the ball", {254, 300}, WHITE},
        {"continuous move: left segment over the ball", {250, 304}, WHITE},
        {"goal: goal line over the dot at (300, 500)", {299, 500}, WHITE},
        {"lock: top segment over the dot at (300, 540)", {301, 540}, WHITE},
        {"lock: right segment over the dot at (350, 590)", {350, 588}, WHITE},
    };
    on_delivery = [] { frames.push_back(grab()); };
    probe(500);
    headless::key('x', 600);
    run_help_then_exit();

    const frame& f = frame_at(500);
    for (const crossing& c : crossings) EXPECT_EQ(f(c.at.x, c.at.y), c.colour) << c.what;
}

// Stage 1 lasts 1000 ms, stage 2 1000 ms, stage 3 2000 ms, and the cycle repeats.
TEST_F(rules_screen, stages_change_at_one_two_and_four_seconds) {
    const sighting expected[] = {{995, STAGE1},  {1010, STAGE2}, {1995, STAGE2}, {2010, STAGE3},
                                 {3995, STAGE3}, {4010, STAGE1}, {5010, STAGE2}, {6010, STAGE3},
                                 {7995, STAGE3}, {8010, STAGE1}};
    on_delivery = [] { sightings.push_back({headless::now_ms(), shown_now()}); };
    for (const sighting& e : expected) probe(e.at);
    headless::key('x', 8500);
    run_help_then_exit();

    for (const sighting& e : expected) {
        bool found = false;
        for (const sighting& s : sightings)
            if (s.at == e.at) {
                found = true;
                EXPECT_EQ(s.what, e.what) << "at " << e.at << " ms";
            }
        EXPECT_TRUE(found) << "no look at " << e.at << " ms";
    }
}

// Marks painted just inside and just outside each erase rectangle show exactly what
// an erase wipes: stage 2 wipes the continuous move's rectangle alone, stage 3 and the
// end of the cycle wipe all four.
TEST_F(rules_screen, erases_wipe_exactly_their_rectangles) {
    struct box {
        int l, t, r, b;
    };
    const box boxes[] = {
        {190, 200, 260, 280}, {240, 290, 360, 360}, {240, 440, 460, 510}, {290, 530, 360, 600}};
    constexpr int MARK = PINK;
    static std::vector<xy> inner[4], outer[4];
    for (int i = 0; i < 4; ++i) {
        const box& b = boxes[i];
        inner[i] = {{b.l, b.t}, {b.r, b.t}, {b.l, b.b}, {b.r, b.b}};
        outer[i] = {{b.l - 1, b.t}, {b.r + 1, b.t}, {b.l, b.t - 1}, {b.r, b.b + 1}};
    }
    // Paints the marks with the screen's drawing state put back afterwards.
    static auto paint = [] {
        int draw = getcolor(), fill = getfillcolor();
        setfillstyle(SOLID_FILL, MARK);
        for (int i = 0; i < 4; ++i) {
            for (const xy& p : inner[i]) bar(p.x, p.y, p.x, p.y);
            for (const xy& p : outer[i]) bar(p.x, p.y, p.x, p.y);
        }
        setcolor(draw);
        setfillstyle(SOLID_FILL, fill);
    };
    constexpr std::int64_t PAINT_IN_STAGE1 = 500, PAINT_IN_STAGE3 = 3000;
    on_delivery = [] {
        frames.push_back(grab());
        std::int64_t t = headless::now_ms();
        if (t == PAINT_IN_STAGE1 || t == PAINT_IN_STAGE3) paint();
    };
    probe(PAINT_IN_STAGE1);
    probe(1500);  // stage 2, after the marks of stage 1
    probe(2500);  // stage 3, before the new marks
    probe(PAINT_IN_STAGE3);
    probe(4500);  // stage 1 of the next cycle
    headless::key('x', 4600);
    run_help_then_exit();

    struct check {
        std::int64_t at;
        bool erased[4];
    };
    const check checks[] = {{1500, {false, true, false, false}},
                            {2500, {true, true, true, true}},
                            {4500, {true, true, true, true}}};
    for (const check& c : checks) {
        const frame& f = frame_at(c.at);
        for (int i = 0; i < 4; ++i) {
            for (const xy& p : inner[i])
                EXPECT_EQ(f(p.x, p.y), c.erased[i] ? SLATE : MARK)
                    << "picture " << i << ", inside corner (" << p.x << ", " << p.y << ") at " << c.at
                    << " ms";
            for (const xy& p : outer[i])
                EXPECT_EQ(f(p.x, p.y), MARK) << "picture " << i << ", beside the rectangle (" << p.x << ", "
                                             << p.y << ") at " << c.at << " ms";
        }
    }
}

// A key typed during a wait ends the screen within 50 ms, whatever stage is showing; it
// is the one character consumed.
TEST_F(rules_screen, key_typed_in_a_wait_ends_the_screen_within_50_ms) {
    struct wait_case {
        std::int64_t key_at;
        shown last_shown;  // on screen when the menu takes over
    };
    constexpr std::int64_t KEY_RESPONSE_MS = 50;
    const wait_case cases[] = {{500, STAGE1}, {1500, STAGE2}, {3000, STAGE3}, {3990, STAGE3}, {4100, STAGE1}};
    constexpr std::int64_t LOOK_SPAN_MS = 100;  // probes every millisecond after the key
    for (const wait_case& c : cases) {
        SCOPED_TRACE("key at " + std::to_string(c.key_at) + " ms");
        headless::reset();
        int gd = 0, gm = 0;
        initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
        headless::on_event(&run_on_delivery);
        sightings.clear();
        on_delivery = [] { sightings.push_back({headless::now_ms(), shown_now()}); };
        headless::key('k', c.key_at);
        for (std::int64_t t = c.key_at + 1; t <= c.key_at + LOOK_SPAN_MS; ++t) probe(t);
        run_help_then_exit();

        std::int64_t menu_from = -1;
        shown before_menu = OTHER;
        for (const sighting& s : sightings) {
            if (s.at < c.key_at) continue;
            if (s.what == MENU) {
                menu_from = s.at;
                break;
            }
            before_menu = s.what;
        }
        EXPECT_EQ(before_menu, c.last_shown);
        EXPECT_GT(menu_from, c.key_at);
        EXPECT_LE(menu_from, c.key_at + KEY_RESPONSE_MS);
        EXPECT_FALSE(kbhit()) << "the key was not consumed";
    }
}

// Characters typed before the screen opened end it at the first key check, right after
// stage 1 is drawn; only the first is consumed: the other two are still queued when the
// menu comes back (which then reads and drops them, as it does any key but C).
TEST_F(rules_screen, key_queued_before_opening_ends_it_at_the_first_check) {
    for (int c : {'a', 'b', 'c'}) headless::key(c, 0);
    ASSERT_TRUE(kbhit());  // the three are now queued
    std::int64_t opened = headless::now_ms();
    on_delivery = [] { sightings.push_back({headless::now_ms(), shown_now()}); };
    probe(opened);  // delivered at the screen's first input poll
    headless::click(EXIT_CLICK.x, EXIT_CLICK.y);
    help();
    // What the screen left queued; the menu after it reads the keyboard (C switches the
    // computer), so it is looked at before the menu.
    std::vector<int> left;
    for (int i = 0; i < input.key_count; ++i)
        left.push_back(input.keys[(input.key_head + i) % KEY_QUEUE_SIZE]);
    input_clear();
    meniu();

    ASSERT_GE(sightings.size(), 2u);
    EXPECT_EQ(sightings[0].what, STAGE1);
    EXPECT_EQ(sightings[0].at, opened) << "the screen waited before its first key check";
    EXPECT_EQ(sightings[1].what, MENU);
    EXPECT_EQ(left, (std::vector<int>{'b', 'c'}));
}

// A click or a tap anywhere but the bottom line ends the screen as a key does, in whichever
// stage it comes, within 50 ms; it is not taken again as a choice of the menu after it,
// even where the menu's "PvP" box is (the menu then takes the script's "Exit" instead).
TEST_F(rules_screen, a_click_or_a_tap_anywhere_ends_the_screen_as_a_key_does) {
    struct end_case {
        std::int64_t at;
        shown last_shown;
        bool tap;
        xy where;
    };
    settextstyle(SERIF_FONT, HORIZ_DIR, 1);
    const int beside_line = (WINDOW_W - textwidth(WORDS_LINE)) / 2 - WORDS_LINE_SLACK - 1;
    const end_case cases[] = {
        {500, STAGE1, false, PVP_CLICK},
        {1500, STAGE2, true, PVP_CLICK},
        {3000, STAGE3, true, {250, 350}},
        {600, STAGE1, false, {beside_line, WORDS_LINE_Y}},
    };
    constexpr std::int64_t CLICK_RESPONSE_MS = 50;
    for (const end_case& c : cases) {
        SCOPED_TRACE("at " + std::to_string(c.at) + " ms" + (c.tap ? ", a tap" : ", a click"));
        headless::reset();
        int gd = 0, gm = 0;
        initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
        headless::on_event(&run_on_delivery);
        sightings.clear();
        on_delivery = [] { sightings.push_back({headless::now_ms(), shown_now()}); };
        if (c.tap)
            headless::tap(c.where.x, c.where.y, c.at);
        else
            headless::click(c.where.x, c.where.y, c.at);
        for (std::int64_t t = c.at + 1; t <= c.at + 60; ++t) probe(t);
        run_help_then_exit();

        std::int64_t menu_from = -1;
        shown before_menu = OTHER;
        for (const sighting& seen : sightings) {
            if (seen.what == MENU) {
                menu_from = seen.at;
                break;
            }
            before_menu = seen.what;
        }
        EXPECT_EQ(before_menu, c.last_shown);
        EXPECT_GE(menu_from, c.at);
        EXPECT_LE(menu_from, c.at + CLICK_RESPONSE_MS);
    }
}

// The texts stand in their fonts, sizes, places and background colours: outside the
// four pictures the screen matches the texts drawn one by one on a slate window.
TEST_F(rules_screen, texts_match_their_fonts_places_and_backgrounds) {
    on_delivery = [] { frames.push_back(grab()); };
    probe(0);
    headless::key('x', 100);
    run_help_then_exit();
    ASSERT_FALSE(frames.empty());
    const frame shown_screen = frames.front();

    struct text {
        int x, y, font, size, background;
        const char* s;
    };
    const text texts[] = {
        {70, 50, SERIF_FONT, 3, SLATE, "Rules! Kalvora"},
        {40, 100, SERIF_FONT, 1, SLATE, "When your name is active:"},
        {390, 100, SERIF_FONT, 1, SEA_GREEN, "Name"},
        {30, 125, SERIF_FONT, 1, SLATE, "you're on the move!"},
        {40, 160, SERIF_FONT, 1, SLATE, "There are 2 types of moves:"},
        {40, 240, SERIF_FONT, 1, SLATE, "Normal:"},
        {40, 320, SERIF_FONT, 1, SLATE, "Continuous:"},
        {40, 400, SERIF_FONT, 1, SLATE, "There are 2 ways of losing:"},
        {40, 460, SERIF_FONT, 1, SLATE, "1) Get a goal."},
        {40, 540, SERIF_FONT, 1, SLATE, "2) Lock the ball"},
        {60, 630, BOLD_MONO_FONT, 3, SLATE, "Press any key to continue!"},
        // The line that opens the rules in words, centred below the prompt.
        {(WINDOW_W - text_width(SERIF_FONT, 1, "Click for the rules in words")) / 2, 668, SERIF_FONT, 1,
         SEA_GREEN, "Click for the rules in words"},
    };
    headless::reset();
    int gd = 0, gm = 0;
    initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
    setcolor(SLATE);
    bar(0, 0, WINDOW_W, WINDOW_H);
    setcolor(WHITE);
    for (const text& t : texts) {
        settextstyle(t.font, HORIZ_DIR, t.size);
        setbkcolor(t.background);
        outtextxy(t.x, t.y, t.s);
    }
    const frame wanted = grab();

    auto in_a_picture = [](int x, int y) {
        return (x >= 190 && x <= 260 && y >= 200 && y <= 280) ||
               (x >= 240 && x <= 360 && y >= 290 && y <= 360) ||
               (x >= 240 && x <= 460 && y >= 440 && y <= 510) ||
               (x >= 290 && x <= 360 && y >= 530 && y <= 600);
    };
    int differing = 0;
    for (int y = 0; y < WINDOW_H; ++y)
        for (int x = 0; x < WINDOW_W; ++x)
            if (!in_a_picture(x, y) && shown_screen(x, y) != wanted(x, y) && ++differing <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << shown_screen(x, y) << ", expected "
                              << wanted(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_GT(std::count(shown_screen.px.begin(), shown_screen.px.end(), SEA_GREEN), 0) << "no \"Name\" box";
}

// "Help", a key, "PvP", a match won by a goal, then "Exit": every screen returns and the
// program would end with status 0.
TEST_F(rules_screen, help_then_a_match_then_exit_returns_from_every_screen) {
    // The match reads the board file from the working directory.
    const std::string data_dir = std::string(KALVORA_SOURCE_DIR) + "/data";
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(data_dir.c_str()), 0);

    v[CENTRE_ROW][CENTRE_COL].setHIT(1);  // as main does at start-up
    on_delivery = [] { sightings.push_back({headless::now_ms(), shown_now()}); };
    headless::click(HELP_CLICK.x, HELP_CLICK.y);
    headless::key('k');
    headless::click(PVP_CLICK.x, PVP_CLICK.y);
    // Straight up the middle column, the sides in turn: the bottom side's sixth step
    // lands in the top goal.
    for (int y = 300; y >= 50; y -= 50) headless::click(250, y);
    headless::click(EXIT_CLICK.x, EXIT_CLICK.y);
    meniu();
    ASSERT_EQ(chdir(here), 0);

    EXPECT_EQ(headless::pending_events(), 0);
    EXPECT_FALSE(kbhit());
    bool saw_rules = false;
    for (const sighting& s : sightings) saw_rules = saw_rules || (s.what >= STAGE1 && s.what <= STAGE3);
    EXPECT_TRUE(saw_rules) << "the key did not arrive on the rules screen";
    EXPECT_EQ(mingeX, 250) << "the match did not end with the ball in the top goal";
    EXPECT_EQ(mingeY, 50) << "the match did not end with the ball in the top goal";
}

namespace {

// The page in words as its text layer draws it: the title, every sentence and the prompt.
bool words_page_shown(const screen_shot& s) {
    if (!play_test::text_drawn(s, 70, 30, "The rules in words", WHITE, SLATE, SERIF_FONT, 3)) return false;
    for (const words_line& l : rules_in_words())
        if (!play_test::text_drawn(s, WORDS_LEFT, l.y, l.text.c_str(), WHITE, SLATE, SERIF_FONT, 1))
            return false;
    return play_test::text_drawn(s, 60, 630, "Press any key to continue!", WHITE, SLATE, BOLD_MONO_FONT, 3);
}

std::vector<screen_shot> shots;

}  // namespace

// A click on the bottom line (its box's corner) opens the page in words at once; it stays,
// with no animation, until a key, a click or a tap anywhere on it ends it within 50 ms,
// back to the menu (which does not take that click as its own).
TEST_F(rules_screen, the_bottom_line_opens_the_rules_in_words_which_a_key_or_a_click_ends) {
    enum class ending { key, click, tap };
    for (ending end : {ending::key, ending::click, ending::tap}) {
        SCOPED_TRACE(end == ending::key ? "a key" : end == ending::click ? "a click" : "a tap");
        headless::reset();
        int gd = 0, gm = 0;
        initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
        headless::on_event(&run_on_delivery);
        sightings.clear();
        shots.clear();
        on_delivery = [] {
            sightings.push_back({headless::now_ms(), shown_now()});
            shots.push_back(take_shot());
        };
        settextstyle(SERIF_FONT, HORIZ_DIR, 1);
        const int left = (WINDOW_W - textwidth(WORDS_LINE)) / 2 - WORDS_LINE_SLACK;
        headless::click(left, WORDS_LINE_Y - WORDS_LINE_SLACK, 1200);
        probe(1201);
        probe(9000);  // long after: still the page, no animation
        if (end == ending::key)
            headless::key('k', 9500);
        else if (end == ending::click)
            headless::click(PVP_CLICK.x, PVP_CLICK.y, 9500);
        else
            headless::tap(left, WORDS_LINE_Y, 9500);
        for (std::int64_t t = 9501; t <= 9560; ++t) probe(t);
        run_help_then_exit();

        ASSERT_GE(sightings.size(), 4u);
        EXPECT_EQ(sightings[0].what, STAGE2) << "the click on the line came in the second stage";
        EXPECT_TRUE(words_page_shown(shots[1])) << "the page, 1 ms after the click";
        EXPECT_TRUE(words_page_shown(shots[2])) << "the page, 7.8 s after it opened";
        EXPECT_TRUE(same_picture(shots[1], shots[2]));
        std::int64_t menu_from = -1;
        for (const sighting& seen : sightings)
            if (seen.at >= 9500 && seen.what == MENU) {
                menu_from = seen.at;
                break;
            }
        EXPECT_GE(menu_from, 9500);
        EXPECT_LE(menu_from, 9550) << "the page ended within 50 ms";
    }
}

// Every line fits across the window and stands clear of the next and of the prompt; the
// page says what a new player needs (a sample of its words, each on some line).
TEST(rules_in_words, every_line_fits_on_the_page_and_the_page_says_it_all) {
    int gd = 0, gm = 0;
    initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
    const std::vector<words_line> lines = rules_in_words();
    ASSERT_FALSE(lines.empty());
    const int h = text_height(SERIF_FONT, 1);
    std::string all;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const words_line& l = lines[i];
        EXPECT_LE(20 + text_width(SERIF_FONT, 1, l.text.c_str()), WINDOW_W - 10) << l.text;
        const int next_y = i + 1 < lines.size() ? lines[i + 1].y : 630;
        EXPECT_LE(l.y + h, next_y) << l.text;
        all += l.text + " ";
    }
    for (const char* words :
         {"moves first", "defends the top goal", "never touched", "border", "Own goals count", "locked",
          "corner", "In PvC", "leaves locked", "Backspace", "7 8 9", "Q W E", "Escape"})
        EXPECT_NE(all.find(words), std::string::npos) << words;
}
