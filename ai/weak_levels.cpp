// The weak levels' choice: list the distinct results of the turn, take a win, leave out the
// own goals (and, sometimes, the turns the other side can answer with a win), then value each
// landing by its distance from the computer's own goal with a seeded misjudgement added.
#include "ai/weak_levels.h"

#include "ai/landing_kind.h"
#include "ai/turn_results.h"

namespace {

using namespace strong_detail;

// The computer's rules and the human's, as the game's match against the computer has them:
// the human's own lock test makes a lock the computer leaves the human's loss.
constexpr side_rules COMPUTER_RULES = {TOP_GOAL_ROW, BOTTOM_GOAL_ROW, false};
constexpr side_rules HUMAN_RULES = {BOTTOM_GOAL_ROW, TOP_GOAL_ROW, true};

// Caps of the listing of the level's own turns (a huge touched region must not make it
// endless; the listing heads for the top goal first, so a cut leaves out the turns away from it).
constexpr listing_caps WEAK_CAPS = {20'000, 2'000'000};
// Steps one look for the other side's winning answer may take; a look its cap ends counts
// the turn as safe, as a weak player would.
constexpr std::int64_t ANSWER_LOOK_STEPS = 20'000;

// A small generator of 64-bit numbers (splitmix64): plain, fast and the same everywhere.
struct generator {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number from 0 up to n - 1 (n > 0).
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

// A landing's worth to the computer before the misjudgement: tenths of a row away from its
// own goal, and a tenth less for every column away from the middle, where the goal stands.
int landing_worth(int cell) {
    const int col = col_of(cell);
    const int off_middle = col > CENTRE_COL ? col - CENTRE_COL : CENTRE_COL - col;
    return (BOTTOM_GOAL_ROW - row_of(cell)) * 10 - off_middle;
}

// True when, after result r, the other side has a turn that wins at once.
bool answer_wins(value_board& b, const turn_list& list, const turn_result& r, std::int64_t& nodes) {
    const int start = b.ball;
    play_result(b, list, r);
    const bool wins = find_winning_turn(b, HUMAN_RULES, ANSWER_LOOK_STEPS, nodes) == turn_search::found;
    take_back_result(b, list, r, start);
    return wins;
}

}  // namespace

std::uint64_t weak_seed(const char* name, std::span<const int> history) {
    // FNV-1a over the name, a separator, then one byte a step.
    std::uint64_t h = 0xCBF29CE484222325ull;
    const auto mix = [&h](unsigned char byte) {
        h ^= byte;
        h *= 0x100000001B3ull;
    };
    for (const char* c = name; *c != '\0'; ++c) mix(static_cast<unsigned char>(*c));
    mix(0);
    for (int d : history) mix(static_cast<unsigned char>(d));
    return h;
}

weak_choice choose_weak_turn(const value_board& position, std::span<const int> history,
                             const weak_style& style) {
    weak_choice choice;
    value_board b = at_turn_start(position);
    turn_list list;
    list_turns(b, TOP_GOAL_ROW, WEAK_CAPS, list, choice.nodes);
    choice.listing_cut = list.cut;
    if (list.results.empty()) return choice;
    generator g{weak_seed(style.name, history)};

    // 1. A win at once is always taken: a goal, or a lock the human then stands in.
    // 2. Otherwise every turn that does not end in its own goal may be chosen; when all do,
    //    the first listed is played, since a turn has to be.
    std::vector<const turn_result*> open;
    const turn_result* chosen = nullptr;
    for (const turn_result& r : list.results) {
        const outcome o = landing_outcome(COMPUTER_RULES, row_of(r.landing), r.locked);
        if (o == outcome::win) {
            chosen = &r;
            break;
        }
        if (o == outcome::open) open.push_back(&r);
    }
    if (chosen == nullptr && open.empty()) chosen = &list.results.front();

    // 3. Sometimes it looks at the other side's answers and leaves out the turns that lose at
    //    once, unless that leaves nothing.
    if (chosen == nullptr && g.below(100) < style.looks_at_answers) {
        std::vector<const turn_result*> safe;
        for (const turn_result* r : open)
            if (!answer_wins(b, list, *r, choice.nodes)) safe.push_back(r);
        if (!safe.empty()) open = safe;
    }

    // 4. The best landing by its worth with a misjudgement drawn for each; ties go to the
    //    first listed.
    if (chosen == nullptr) {
        int best = 0;
        for (const turn_result* r : open) {
            const int worth = landing_worth(r->landing) + g.below(style.misjudgement + 1);
            if (chosen == nullptr || worth > best) {
                chosen = r;
                best = worth;
            }
        }
    }
    choice.found = true;
    for (std::uint32_t i = chosen->first; i < chosen->first + chosen->steps; ++i)
        choice.steps.push_back(list.dirs[i]);
    return choice;
}
