// The match being played, turn by turn, and its saving as a record once decided.
#include "play/match_transcript.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "play/human_move.h"
#include "play/match_vs_computer.h"

namespace {

struct transcript {
    bool noting = false;  // a match at this mouse is under way or just ended
    match_mode mode = TWO_PLAYERS;
    std::vector<std::vector<int>> turns;
    side winner = NO_SIDE;
    side first = TOP_SIDE;  // the side of the first turn: the computer's when it starts
};

transcript now;
std::string save_path;
bool saved = false;

}  // namespace

void save_next_match_to(const std::string& path) {
    save_path = path;
    saved = false;
}

void begin_transcript(match_mode mode) {
    const side first = mode == AGAINST_COMPUTER && computer_starts() ? BOTTOM_SIDE : TOP_SIDE;
    now = {!is_online(mode), mode, {}, NO_SIDE, first};
}

void note_turn(std::span<const int> steps) {
    if (now.noting && now.winner == NO_SIDE) now.turns.emplace_back(steps.begin(), steps.end());
}

void take_back_noted_turns(std::size_t count) {
    if (!now.noting || now.winner != NO_SIDE) return;
    now.turns.resize(now.turns.size() - std::min(count, now.turns.size()));
}

void note_winner(side winner) {
    if (!now.noting || now.winner != NO_SIDE) return;
    // A lock decides the match inside the human turn, before the match loop notes that turn
    // (and its banner may be left with Escape before the loop ever does): the ball stands
    // locked while the turns noted leave the match open, and the turn is the human's.
    if (end_of_turns(now.turns, now.first) == record_end::stuck && ball_locked())
        now.turns.push_back(turn_steps_played());
    now.winner = winner;
}

std::optional<recorded_match> transcript_record() {
    if (!now.noting || now.winner == NO_SIDE) return std::nullopt;
    const record_players players =
        now.mode == AGAINST_COMPUTER ? record_players::against_computer : record_players::two_players;
    const recorded_match m{players, now.turns, now.winner, end_of_turns(now.turns, now.first), now.first};
    if (!parse_match_record(format_match_record(m)).match) return std::nullopt;
    return m;
}

void save_finished_match() {
    if (save_path.empty() || saved) return;
    if (!now.noting || now.winner == NO_SIDE) return;
    const std::optional<recorded_match> m = transcript_record();
    if (!m) {
        std::fprintf(stderr, "kalvora: the match is not saved: its turns are not a whole match\n");
        return;
    }
    const std::string error = write_match_record(save_path, *m);
    if (!error.empty()) {
        std::fprintf(stderr, "kalvora: the match is not saved: %s\n", error.c_str());
        return;
    }
    saved = true;
}
