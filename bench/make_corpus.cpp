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

// The hardest two-player boards the hunts of bench/search_sweep.cpp found (the beams over
// two-player matches steered by the search's work and by its time), each with the path the
// search chose there before its counts were made cheap, which an independent exact search
// had confirmed; the search must keep choosing it.
const struct {
    const char* steps;
    const char* path;
} HUNTED_TWO_PLAYER_BOARDS[] = {
    {"6868283146474635682746423522532528585858163317186165583327531125888254124785414583245465714664614236186"
     "6861241238346778724228641232875",
     "32728616166323563525463614771216147711472814761614363875344682716811136363638747583127136727242338"},
    {"647753617582524547242582723465288721327717465212722757455876534188758",
     "34122246146474636187612147774443614771174635718113664583616138632832123218"},
    {"6477536175825245472425827234652887213277174652127227574558765",
     "2112246146474636581834636181614744716357181167445836161386322238332818"},
    {"8857541358616472454681418341252521717425825454757763428188281724", "7128"},
    {"716674313582547686341354183111164416466323821135556427172282761227285", "86"},
    {"45234775438167475816138656127633281253617641813852772528353812536522341165", "2367814386728"},
    {"4523477543816747581613865612763328125361764181385277252831864631124236361453561816386556564145243258778"
     "3212758742175245227574141475821472868238",
     "1614246361475838161474616127476111135638638674244334786782747831833382"},
    {"43652253836647522767882475536872716828346823161825342718365324113683245766682866333414577178182",
     "141632425412474783677581366825783433812"},
    {"5636347243185217611146321368277665664758238183538388245253127443811", "88"},
    {"4241163646174416757717233816852861724338656745381424121713164231172147585885", "24147778338"},
    {"7146838658314586474744113682253145352278667534142281868274712744363383886531123677227676418617163633856"
     "43271413125553456772312766661418253827228167",
     "141334141641364636111717163458346881614756852383868314742382"},
};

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
    std::printf("# The hardest two-player boards of the hunts, with the path the search must choose.\n");
    for (const auto& b : HUNTED_TWO_PLAYER_BOARDS) std::printf("two-player-hunt %s %s\n", b.steps, b.path);
    return 0;
}
