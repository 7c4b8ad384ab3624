// Drawing a recorded match again, call for call as the match loops, the human turn and the
// computer's turn drew it (play/two_player_match.cpp, play/match_vs_computer.cpp,
// play/human_move.cpp, ai/computer_turn.cpp), from the same drawing state, so that every
// pixel, and every colour a turn leaves set for the next one, comes out the same. The
// rules are played on a value board; the grid gives only the points' positions on screen.
#include "play/match_replay.h"

#include <cassert>
#include <span>
#include <string>

#include "board/match_texts.h"
#include "board/pitch.h"
#include "gfx/graphics2.h"
#include "rules/turn_rules.h"

namespace {

// "Undo" as the human turn writes it at its start.
constexpr int UNDO_TEXT_X = 320, UNDO_TEXT_Y = 50;
constexpr int UNDO_TEXT_SIZE = 4;

// The ball as a match keeps it: the rules' board, and the pixel position it was drawn at.
struct replay_ball {
    value_board board = fresh_board();
    int x = CELL * CENTRE_COL, y = CELL * CENTRE_ROW;
};

// The position on screen of the point the ball reaches from its cell in direction d.
const punct& neighbour(const grid_board& g, const value_board& b, int d) {
    return g.grid().at(b.ball + step_offset(d));
}

// True when the side's turns were played at this mouse, false for the computer's.
bool played_by_hand(const recorded_match& m, side s) {
    return m.players == record_players::two_players || s == TOP_SIDE;
}

side mover_of(int turn) { return turn % 2 == 0 ? TOP_SIDE : BOTTOM_SIDE; }

// A human turn's beginning: both labels, the mover's on the highlight, then "Undo".
void draw_hand_turn_start(side mover, match_mode mode) {
    draw_side_labels(mover, mode);
    settextstyle(SERIF_FONT, HORIZ_DIR, UNDO_TEXT_SIZE);
    outtextxy(UNDO_TEXT_X, UNDO_TEXT_Y, "Undo");
}

// The pink marks on the neighbours the ball may step to, as a human turn waits.
void draw_marks(const grid_board& g, const value_board& b) {
    setcolor(PINK);
    for (int d = 1; d <= 8; ++d)
        if (step_open(b, d))
            fillellipse(neighbour(g, b, d).getX(), neighbour(g, b, d).getY(), DOT_RADIUS, DOT_RADIUS);
}

// One step of a human turn: the marks taken off (every neighbour of play's dot drawn again
// in white on the fill colour), the trail, the old ball erased and its dot back, the ball.
void draw_hand_step(const grid_board& g, replay_ball& ball, int d) {
    setcolor(WHITE);
    for (int e = 1; e <= 8; ++e)
        if (is_point_of_play(ball.board.row() + STEP_DELTAS[e][0], ball.board.col() + STEP_DELTAS[e][1]))
            fillellipse(neighbour(g, ball.board, e).getX(), neighbour(g, ball.board, e).getY(), DOT_RADIUS,
                        DOT_RADIUS);
    const int old_x = ball.x, old_y = ball.y;
    ball.x = neighbour(g, ball.board, d).getX();
    ball.y = neighbour(g, ball.board, d).getY();
    play_step(ball.board, d);
    setcolor(NEAR_WHITE);
    line(old_x, old_y, ball.x, ball.y);
    setcolor(SLATE);
    setfillstyle(SOLID_FILL, SLATE);
    fillellipse(old_x, old_y, BALL_RADIUS, BALL_RADIUS);
    setfillstyle(SOLID_FILL, NEAR_WHITE);
    setcolor(NEAR_WHITE);
    fillellipse(old_x, old_y, DOT_RADIUS, DOT_RADIUS);
    fillellipse(ball.x, ball.y, BALL_RADIUS, BALL_RADIUS);
}

// One step of the computer's turn, as a turn played back draws it.
void draw_computer_step(const grid_board& g, replay_ball& ball, int d) {
    const punct& from = g.grid().at(ball.board.ball);
    const punct& to = neighbour(g, ball.board, d);
    play_step(ball.board, d);
    draw_replayed_step(from.getX(), from.getY(), to.getX(), to.getY());
    ball.x = to.getX();
    ball.y = to.getY();
}

// The first `count` steps of turn number `turn`, from its beginning.
void draw_turn(const grid_board& g, const recorded_match& m, int turn, std::size_t count, replay_ball& ball) {
    const side mover = mover_of(turn);
    const std::vector<int>& steps = m.turns[static_cast<std::size_t>(turn)];
    const bool by_hand = played_by_hand(m, mover);
    if (by_hand)
        draw_hand_turn_start(mover, replay_mode(m));
    else
        draw_side_labels(mover, replay_mode(m));
    for (std::size_t i = 0; i < count; ++i) {
        if (by_hand) {
            draw_marks(g, ball.board);
            draw_hand_step(g, ball, steps[i]);
        } else {
            draw_computer_step(g, ball, steps[i]);
        }
    }
    // A whole turn leaves its landing point touched, as the rules have it.
    if (count == steps.size() && !ball_locked(ball.board)) ball.board.touch(ball.board.ball);
}

// The reason under the banner of a match that ended without a last turn of its own.
std::string ending_reason(const recorded_match& m, side mover) {
    const match_mode mode = replay_mode(m);
    const std::string who = side_label(m.winner == TOP_SIDE ? BOTTOM_SIDE : TOP_SIDE, mode);
    switch (m.end) {
    case record_end::stuck:
        if (!played_by_hand(m, mover)) return COMPUTER_HAS_NO_MOVE_REASON;
        return std::string(side_label(mover, mode)) + " could not finish a turn.";
    case record_end::resign: return who + " left the match.";
    case record_end::forfeit: return who + " stayed away too long.";
    case record_end::goal:
    case record_end::lock: break;
    }
    return "";
}

// The end of the match after its last turn, as the match showed it: the result banner in
// the colour the match wrote it in, after the labels of the turn that never came, if any.
void draw_ending(const recorded_match& m) {
    const match_mode mode = replay_mode(m);
    const int turns = static_cast<int>(m.turns.size());
    const side last_mover = mover_of(turns - 1), next = mover_of(turns);
    std::string reason;
    if (m.end == record_end::goal) {
        // A goal's banner is written in white, with the goal it went in.
        setcolor(WHITE);
        reason = goal_reason(other_side(m.winner), mode);
    } else if (m.end == record_end::lock && played_by_hand(m, last_mover)) {
        // The human turn that locked the ball shows it at once, in the colour its step left.
        reason = lock_reason(last_mover, mode);
    } else if (m.end == record_end::lock) {
        // The computer's lock counts against the human as the human's turn begins.
        draw_side_labels(next, mode);
        setcolor(WHITE);
        reason = COMPUTER_LEFT_LOCK_REASON;
    } else {
        draw_side_labels(next, mode);
        setcolor(WHITE);
        reason = ending_reason(m, next);
    }
    settextstyle(SERIF_FONT, HORIZ_DIR, BANNER_TEXT_SIZE);
    draw_banner(winner_banner(m.winner, mode), reason.c_str());
}

}  // namespace

match_mode replay_mode(const recorded_match& m) {
    return m.players == record_players::two_players ? TWO_PLAYERS : AGAINST_COMPUTER;
}

replay_moment next_step_moment(const recorded_match& m, replay_moment at) {
    const int turns = static_cast<int>(m.turns.size());
    if (at.turns >= turns) return {turns, 0};
    const int steps = static_cast<int>(m.turns[static_cast<std::size_t>(at.turns)].size());
    if (at.steps + 1 < steps) return {at.turns, at.steps + 1};
    return {at.turns + 1, 0};
}

bool draw_match_moment(const grid_board& board, const recorded_match& m, replay_moment at) {
    // 1. The pitch as a match starts it, with the ball on the centre point.
    if (!desenez_tabel()) return false;
    replay_ball ball;
    fillellipse(ball.x, ball.y, BALL_RADIUS, BALL_RADIUS);
    // 2. The whole turns before the moment.
    const int turns = static_cast<int>(m.turns.size());
    assert(at.turns >= 0 && at.turns <= turns);
    for (int t = 0; t < at.turns; ++t)
        draw_turn(board, m, t, m.turns[static_cast<std::size_t>(t)].size(), ball);
    if (at.turns == turns) {
        draw_ending(m);
        return true;
    }
    // 3. The turn under way: its steps so far, and a human's marks as it waits for the next.
    draw_turn(board, m, at.turns, static_cast<std::size_t>(at.steps), ball);
    if (played_by_hand(m, mover_of(at.turns))) draw_marks(board, ball.board);
    return true;
}
