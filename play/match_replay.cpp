// Drawing a recorded match again with the match's own drawing calls, in the order the
// match loops, the human turn and the computer's turn make them (play/match_setup.cpp,
// play/human_move.cpp, board/turn_replay.cpp), on the game's board, so that every pixel,
// and every colour a turn leaves set for the next one, comes out the same. Only the waits,
// the sounds and the input are left out.
#include "play/match_replay.h"

#include <cassert>
#include <string>

#include "board/last_turn.h"
#include "board/match_texts.h"
#include "board/turn_replay.h"
#include "gfx/graphics2.h"
#include "play/human_move.h"
#include "play/match.h"
#include "play/online_match.h"

namespace {

// What a human turn offers away from online play, in both kinds of match: "Hint" (and
// "Back" against the computer, which draw_turn_start draws by the mode).
constexpr turn_offers HAND_TURN_OFFERS{true, false};
// Online, a human turn offers nothing: the match is the two players' alone.
constexpr turn_offers ONLINE_TURN_OFFERS{false, false};

// The past online match being drawn, if it is one.
const online_view* online_shown = nullptr;

// True when the side's turns were played at this mouse, false for the computer's (or,
// online, the friend's, played back as the computer's are).
bool played_by_hand(const recorded_match& m, side s) {
    if (online_shown) return s == online_shown->mine;
    return m.players == record_players::two_players || s == TOP_SIDE;
}

// The side that played turn number `turn` (from 0).
side mover_of(const recorded_match& m, int turn) { return turn % 2 == 0 ? m.first : other_side(m.first); }

// The first `count` steps of turn number `turn` from its beginning, as its side drew them:
// a human's with the marks put up before each step and taken off by it, the computer's
// played back; a whole turn is then kept as the last one played.
void draw_turn(const recorded_match& m, int turn, std::size_t count) {
    const side mover = mover_of(m, turn);
    const std::vector<int>& steps = m.turns[static_cast<std::size_t>(turn)];
    const bool whole = count == steps.size();
    const int from = shared_board().ball();
    if (played_by_hand(m, mover)) {
        draw_turn_start(mover, replay_mode(m, online_shown),
                        online_shown ? ONLINE_TURN_OFFERS : HAND_TURN_OFFERS);
        for (std::size_t i = 0; i < count; ++i) {
            draw_marks();
            clear_marks();
            make_step(steps[i]);
        }
        // A turn that locks the ball ends the match inside it, never finished.
        if (whole && !ball_locked()) finish_turn(from, steps);
        return;
    }
    draw_side_labels(mover, replay_mode(m, online_shown));
    remember_turn(from, steps);
    int at = from;
    for (std::size_t i = 0; i < count; ++i) at = replay_step(shared_board().grid(), at, steps[i]);
    // The ball's position moves once, with the computer's last step.
    if (whole) shared_board().put_ball(at);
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

// The end of an online match after its last turn, as the server's end showed it: the turn
// that never came as it stood (this game's waiting for its first step, the friend's label
// lit), the rating line, then the banner in white.
void draw_online_ending(const recorded_match& m, const online_view& online) {
    const match_mode mode = replay_mode(m, &online);
    const int turns = static_cast<int>(m.turns.size());
    const side next = mover_of(m, turns);
    if (m.end == record_end::resign || m.end == record_end::forfeit || m.end == record_end::stuck) {
        if (next == online.mine) {
            draw_turn_start(next, mode, ONLINE_TURN_OFFERS);
            draw_marks();
        } else {
            draw_side_labels(next, mode);
        }
    }
    if (!online.rating_line.empty()) draw_online_rating_line(online.rating_line);
    setcolor(WHITE);
    settextstyle(SERIF_FONT, HORIZ_DIR, BANNER_TEXT_SIZE);
    draw_banner(winner_banner(m.winner, mode), online.reason.c_str());
}

// The end of the match after its last turn, as the match showed it: the result in the
// colour the match wrote it in, after the labels of the turn that never came, if any.
void draw_ending(const recorded_match& m) {
    if (online_shown) {
        draw_online_ending(m, *online_shown);
        return;
    }
    const match_mode mode = replay_mode(m);
    const int turns = static_cast<int>(m.turns.size());
    const side last_mover = mover_of(m, turns - 1), next = mover_of(m, turns);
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
    draw_result(m.winner, mode, reason);
}

}  // namespace

match_mode replay_mode(const recorded_match& m, const online_view* online) {
    if (online) return online->mine == TOP_SIDE ? ONLINE_AS_TOP : ONLINE_AS_BOTTOM;
    return m.players == record_players::two_players ? TWO_PLAYERS : AGAINST_COMPUTER;
}

replay_moment next_step_moment(const recorded_match& m, replay_moment at) {
    const int turns = static_cast<int>(m.turns.size());
    if (at.turns >= turns) return {turns, 0};
    const int steps = static_cast<int>(m.turns[static_cast<std::size_t>(at.turns)].size());
    if (at.steps + 1 < steps) return {at.turns, at.steps + 1};
    return {at.turns + 1, 0};
}

bool draw_match_moment(const recorded_match& m, replay_moment at, const online_view* online) {
    // 1. The pitch as a match starts it, with the ball on the centre point and the goals named.
    online_shown = online;
    if (!draw_match_start(replay_mode(m, online))) return false;
    // 2. The whole turns before the moment.
    const int turns = static_cast<int>(m.turns.size());
    assert(at.turns >= 0 && at.turns <= turns);
    for (int t = 0; t < at.turns; ++t) draw_turn(m, t, m.turns[static_cast<std::size_t>(t)].size());
    if (at.turns == turns) {
        draw_ending(m);
        return true;
    }
    // 3. The turn under way: its steps so far, and a human's marks as it waits for the next.
    draw_turn(m, at.turns, static_cast<std::size_t>(at.steps));
    if (played_by_hand(m, mover_of(m, at.turns))) draw_marks();
    return true;
}
