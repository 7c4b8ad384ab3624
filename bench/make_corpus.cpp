// Writes the benchmark corpus: boards that computer turns start from in matches played out
// against the computer with several human policies (one of them steered by a beam towards
// the computer's largest searches), boards of two-player matches, and boards built to be
// hard. Run once; the output is kept in bench/boards/corpus.txt.
//   build/search-release/bin/make_search_corpus > bench/boards/corpus.txt
#include <cstdio>
#include <random>
#include <string>

#include "ai/path_search.h"
#include "tests/beam_policy.h"
#include "tests/board_builders.h"

namespace {

// Every this many turns of a two-player match gives a board (they grow hard fast).
constexpr std::size_t TWO_PLAYER_STRIDE = 3;

// Prints the boards of every computer turn of one play-out.
void print_turns(const char* kind, const playout& game, std::size_t stride = 1) {
    for (std::size_t t = 0; t < game.turn_starts.size(); t += stride)
        std::printf("%s %s\n", kind, game.steps.substr(0, game.turn_starts[t]).c_str());
}

}  // namespace

int main() {
    std::mt19937 rng(424242);
    std::printf("# Boards for the search benchmark: <kind> <steps from the shipped board | built name>\n");
    for (int m = 0; m < 20; ++m) print_turns("random", play_against_computer(human_policy::random, rng));
    for (int m = 0; m < 10; ++m) print_turns("attack", play_against_computer(human_policy::attack, rng));
    for (int m = 0; m < 10; ++m) print_turns("defend", play_against_computer(human_policy::defend, rng));
    for (int m = 0; m < 6; ++m) print_turns("widest", play_against_computer(human_policy::widest, rng));
    for (int m = 0; m < 4; ++m)
        print_turns("two-player", play_two_players(human_policy::random, rng), TWO_PLAYER_STRIDE);
    // Added later, drawn after everything above so that the boards above stay as they were.
    for (int m = 0; m < 40; ++m) print_turns("defend", play_against_computer(human_policy::defend, rng));
    for (const beam_board& b : run_beam(rng, {4, 6, 30})) std::printf("beam %s\n", b.steps.c_str());
    for (const char* name : {"block2x3", "block3x3", "block3x4", "block4x4", "block4x5", "block5x5"})
        std::printf("built %s\n", name);
    std::printf(
        "# Found by a longer run of the widest policy (300 matches, seed 8): the hardest board met\n"
        "# in play against the computer so far.\n"
        "widest "
        "6163878274458721825825246613835425714657217655722565723438525418761633441713166322741863278541282824"
        "147616\n");
    return 0;
}
