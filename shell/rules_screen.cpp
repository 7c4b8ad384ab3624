// The rules screen: the rules as fixed text beside four small pictures that replay a
// normal move, a continuous move, a loss by a goal and a loss by locking the ball,
// over and over until a key is typed or the screen is clicked or tapped; and the page of the
// rules in words that a click on its bottom line opens.
#include "shell/rules_screen.h"

#include <algorithm>
#include <sstream>

#include "board/grid.h"
#include "gfx/graphics2.h"

namespace {

// How long the pictures stay in each stage of their animation.
constexpr int SHORT_STAGE_MS = 1000;  // stages 1 and 2
constexpr int LONG_STAGE_MS = 2000;   // stage 3, every move complete

constexpr int TITLE_SIZE = 3;
constexpr int BODY_SIZE = 1;
constexpr int PROMPT_SIZE = 3;

struct text_line {
    int x, y;
    const char* text;
    int background;
};

// The texts in font 1 size 1, top-left corners; "Name" stands on the colour that marks
// the side to move in a match.
constexpr text_line body_lines[] = {
    {40, 100, "When your name is active:", SLATE},
    {390, 100, "Name", SEA_GREEN},
    {30, 125, "you're on the move!", SLATE},
    {40, 160, "There are 2 types of moves:", SLATE},
    {40, 240, "Normal:", SLATE},
    {40, 320, "Continuous:", SLATE},
    {40, 400, "There are 2 ways of losing:", SLATE},
    {40, 460, "1) Get a goal.", SLATE},
    {40, 540, "2) Lock the ball", SLATE},
};

struct pixel_pos {
    int x, y;
};

struct segment {
    pixel_pos from, to;
};

constexpr int MAX_COORDS = 5;    // x or y values of a picture's block of points
constexpr int MAX_SEGMENTS = 5;  // used segments of one picture
constexpr int MAX_TRAILS = 2;    // trail lines of one stage
constexpr int STAGES = 3;

// What a picture draws, one element at a time.
enum class part { points, segments, ball, trails };

// One stage of a picture's move: where the ball stands and the trail it has left.
struct stage_look {
    pixel_pos ball;
    int trail_count;
    segment trails[MAX_TRAILS];
};

struct rect {
    int left, top, right, bottom;
};

struct picture {
    int xs[MAX_COORDS];  // the points are every x with every y
    int x_count;
    int ys[MAX_COORDS];
    int y_count;
    segment used[MAX_SEGMENTS];  // segments already used before the move
    int used_count;
    part order[4];  // drawing order; it decides which of ball and lines ends on top
    rect erase;
    stage_look stages[STAGES];
};

// The four pictures, in the order they are drawn and erased. A stage with no trail
// skips that element, so one order serves every stage of a picture.
constexpr picture pictures[] = {
    // Normal move: a square with all sides used; the ball takes the free diagonal.
    {.xs = {200, 250},
     .x_count = 2,
     .ys = {220, 270},
     .y_count = 2,
     .used = {{{200, 220}, {200, 270}},
              {{200, 220}, {250, 220}},
              {{250, 270}, {250, 220}},
              {{200, 270}, {250, 270}}},
     .used_count = 4,
     .order = {part::points, part::segments, part::trails, part::ball},
     .erase = {190, 200, 260, 280},
     .stages = {{{200, 220}, 0, {}}, {{200, 220}, 0, {}}, {{250, 270}, 1, {{{250, 270}, {200, 220}}}}}},
    // Continuous move: two squares; the ball lands where used segments meet and goes on.
    {.xs = {250, 300, 350},
     .x_count = 3,
     .ys = {300, 350},
     .y_count = 2,
     .used = {{{250, 300}, {350, 300}},
              {{250, 350}, {350, 350}},
              {{250, 300}, {250, 350}},
              {{300, 300}, {300, 350}},
              {{350, 300}, {350, 350}}},
     .used_count = 5,
     .order = {part::points, part::ball, part::segments, part::trails},
     .erase = {240, 290, 360, 360},
     .stages = {{{250, 300}, 0, {}},
                {{300, 350}, 1, {{{300, 350}, {250, 300}}}},
                {{350, 300}, 2, {{{300, 350}, {250, 300}}, {{350, 300}, {300, 350}}}}}},
    // Goal: a goal line broken by a goal mouth; the ball steps into the goal.
    {.xs = {250, 300, 350, 400, 450},
     .x_count = 5,
     .ys = {450, 500},
     .y_count = 2,
     .used = {{{250, 500}, {300, 500}},
              {{300, 450}, {300, 500}},
              {{300, 450}, {400, 450}},
              {{400, 450}, {400, 500}},
              {{400, 500}, {450, 500}}},
     .used_count = 5,
     .order = {part::points, part::segments, part::ball, part::trails},
     .erase = {240, 440, 460, 510},
     .stages = {{{350, 500}, 0, {}}, {{350, 500}, 0, {}}, {{350, 450}, 1, {{{350, 450}, {350, 500}}}}}},
    // Lock: a square with its top and right sides used; the ball steps into that corner.
    {.xs = {300, 350},
     .x_count = 2,
     .ys = {540, 590},
     .y_count = 2,
     .used = {{{300, 540}, {350, 540}}, {{350, 540}, {350, 590}}},
     .used_count = 2,
     .order = {part::points, part::ball, part::trails, part::segments},
     .erase = {290, 530, 360, 600},
     .stages = {{{300, 590}, 0, {}}, {{300, 590}, 0, {}}, {{350, 540}, 1, {{{350, 540}, {300, 590}}}}}},
};

constexpr int CONTINUOUS_PICTURE = 1;  // the only picture that changes in stage 2

void draw_line(const segment& s) { line(s.from.x, s.from.y, s.to.x, s.to.y); }

// Draws one picture as it looks in a stage (0-based), in the picture's own order.
void draw_picture(const picture& p, int stage) {
    const stage_look& look = p.stages[stage];
    for (part element : p.order) {
        switch (element) {
        case part::points:
            for (int i = 0; i < p.x_count; ++i)
                for (int j = 0; j < p.y_count; ++j) fillellipse(p.xs[i], p.ys[j], DOT_RADIUS, DOT_RADIUS);
            break;
        case part::segments:
            for (int i = 0; i < p.used_count; ++i) draw_line(p.used[i]);
            break;
        case part::ball: fillellipse(look.ball.x, look.ball.y, BALL_RADIUS, BALL_RADIUS); break;
        case part::trails:
            for (int i = 0; i < look.trail_count; ++i) draw_line(look.trails[i]);
            break;
        }
    }
}

// Fills a picture's rectangle with the background colour. setcolor sets the fill colour
// too, so after the setcolor(WHITE) that follows an erase, dots and balls are wholly white.
void erase_picture(const picture& p) {
    setcolor(SLATE);
    bar(p.erase.left, p.erase.top, p.erase.right, p.erase.bottom);
}

// Erases a picture and draws it again as it looks in a stage (0-based).
void redraw_picture(const picture& p, int stage) {
    erase_picture(p);
    setcolor(WHITE);
    draw_picture(p, stage);
}

// The line that opens the rules in words, centred on the choices' colour.
int words_line_x() {
    settextstyle(SERIF_FONT, HORIZ_DIR, BODY_SIZE);
    return (WINDOW_W - textwidth(WORDS_LINE)) / 2;
}

void draw_words_line() {
    const int x = words_line_x();
    setbkcolor(SEA_GREEN);
    outtextxy(x, WORDS_LINE_Y, WORDS_LINE);
    setbkcolor(SLATE);
}

bool on_words_line(int x, int y) {
    const int left = words_line_x() - WORDS_LINE_SLACK;
    const int right = left + textwidth(WORDS_LINE) - 1 + 2 * WORDS_LINE_SLACK;
    const int bottom = WORDS_LINE_Y + textheight(WORDS_LINE) - 1 + WORDS_LINE_SLACK;
    return x >= left && x <= right && y >= WORDS_LINE_Y - WORDS_LINE_SLACK && y <= bottom;
}

void draw_texts() {
    setcolor(WHITE);
    setbkcolor(SLATE);
    setfillstyle(SOLID_FILL, SLATE);
    settextstyle(SERIF_FONT, HORIZ_DIR, TITLE_SIZE);
    bar(0, 0, WINDOW_W, WINDOW_H);
    outtextxy(70, 50, "Rules! Kalvora");
    settextstyle(SERIF_FONT, HORIZ_DIR, BODY_SIZE);
    for (const text_line& t : body_lines) {
        setbkcolor(t.background);
        outtextxy(t.x, t.y, t.text);
    }
    setbkcolor(SLATE);
    settextstyle(BOLD_MONO_FONT, HORIZ_DIR, PROMPT_SIZE);
    outtextxy(60, 630, "Press any key to continue!");
    draw_words_line();
}

// True once a typed character has been taken from the queue: the screen then ends.
bool key_ends_screen() {
    if (!kbhit()) return false;
    (void)getch();
    return true;
}

constexpr int WORDS_TITLE_SIZE = 3;
constexpr int WORDS_LINE_STEP = 18;     // from one line of a paragraph to the next
constexpr int WORDS_PARAGRAPH_GAP = 6;  // more between paragraphs

// What the page says, a paragraph each: who moves first and the goals, a step and what
// ends a turn, goals, a lock, what "PvC" changes, Undo, the keys. A '_' is a space that
// never breaks the line.
constexpr const char* WORDS_PARAGRAPHS[] = {
    "Player1, at the top, moves first; then the sides take turns. Player1 defends the top goal and "
    "attacks the bottom one; Player2 defends the bottom goal and attacks the top one.",
    "A step takes the ball to a neighbouring point along a line not used before: each line is used "
    "once only. A turn ends when the ball lands on a point it has never touched. A touched point, or "
    "one on the border, gives the same side another step at once.",
    "A goal counts only where a turn ends: the side whose goal then holds the ball loses, even when it "
    "put the ball there itself. Own goals count.",
    "When the ball stands where every line is used, the side to move loses: it locked the ball. A "
    "corner of the pitch locks the ball at once.",
    "In PvC you are Player, at the top, and move first; the computer plays the bottom side. A ball "
    "that the computer leaves locked counts against you.",
    "Undo (click it, or press Backspace or U) takes back the last step of your turn.",
    "Keys: the keypad's 7_8_9 / 4_6 / 1_2_3, or Q_W_E / A_D / Z_X_C, step in the eight directions. "
    "Escape asks whether to leave the match. In the menu, C switches the computer that PvC plays.",
};

// The rules in words: the sentences in font 1, the same prompt as the pictures' screen;
// any key ends it, and so does a click or a tap anywhere (a phone has no key to press).
void show_rules_in_words() {
    setcolor(SLATE);
    setfillstyle(SOLID_FILL, SLATE);
    bar(0, 0, WINDOW_W, WINDOW_H);
    setcolor(WHITE);
    setbkcolor(SLATE);
    settextstyle(SERIF_FONT, HORIZ_DIR, WORDS_TITLE_SIZE);
    outtextxy(70, 30, "The rules in words");
    const std::vector<words_line> lines = rules_in_words();
    settextstyle(SERIF_FONT, HORIZ_DIR, BODY_SIZE);
    for (const words_line& l : lines) outtextxy(WORDS_LEFT, l.y, l.text.c_str());
    settextstyle(BOLD_MONO_FONT, HORIZ_DIR, PROMPT_SIZE);
    outtextxy(60, 630, "Press any key to continue!");
    while (!mouseup())
        if (key_queued()) {
            (void)getch();
            return;
        }
}

enum class stage_end { waited, key, words };

// After a stage's wait: true when the pictures go on; the page in words, when asked for,
// has been shown and ended by its key.
bool goes_on(stage_end e) {
    if (e == stage_end::words) show_rules_in_words();
    return e == stage_end::waited;
}

// One stage's wait: its full time unless a key is typed or the screen clicked (it ends at
// once, the key consumed), or the bottom line is clicked, which opens the rules in words.
stage_end wait_stage(int ms) {
    int left = ms;
    while (left > 0) {
        left = delay_until_input(left);
        if (key_queued()) {
            (void)getch();
            return stage_end::key;
        }
        if (release_pending())
            return on_words_line(mouseclickx(), mouseclicky()) ? stage_end::words : stage_end::key;
    }
    return stage_end::waited;
}

}  // namespace

std::vector<words_line> rules_in_words() {
    const int font = gettextfont(), size = gettextsize();
    settextstyle(SERIF_FONT, HORIZ_DIR, BODY_SIZE);
    std::vector<words_line> lines;
    int y = WORDS_TOP;
    for (const char* paragraph : WORDS_PARAGRAPHS) {
        std::istringstream words(paragraph);
        std::string line, word;
        while (words >> word) {
            const std::string longer = line.empty() ? word : line + " " + word;
            if (!line.empty() && WORDS_LEFT + textwidth(longer.c_str()) > WORDS_RIGHT) {
                lines.push_back({y, line});
                y += WORDS_LINE_STEP;
                line = word;
            } else {
                line = longer;
            }
        }
        if (!line.empty()) lines.push_back({y, line});
        y += WORDS_LINE_STEP + WORDS_PARAGRAPH_GAP;
    }
    for (words_line& l : lines) std::replace(l.text.begin(), l.text.end(), '_', ' ');
    settextstyle(font, HORIZ_DIR, size);
    return lines;
}

void help() {
    draw_texts();
    for (;;) {
        // Stage 1: white outlines with near-white insides, the balls at their start.
        setfillstyle(SOLID_FILL, NEAR_WHITE);
        for (const picture& p : pictures) draw_picture(p, 0);
        if (key_ends_screen() || !goes_on(wait_stage(SHORT_STAGE_MS))) return;

        // Stage 2: only the continuous move has taken its first step.
        redraw_picture(pictures[CONTINUOUS_PICTURE], 1);
        if (key_ends_screen() || !goes_on(wait_stage(SHORT_STAGE_MS))) return;

        // Stage 3: every move complete.
        for (const picture& p : pictures) redraw_picture(p, 2);
        if (key_ends_screen() || !goes_on(wait_stage(LONG_STAGE_MS))) return;

        // Wipe all four and start over at once, without a key check in between.
        for (const picture& p : pictures) erase_picture(p);
        setcolor(WHITE);
    }
}
