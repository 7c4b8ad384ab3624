// A human side steered towards the computer's largest searches: a beam of positions kept
// by the steps the computer's next search tries, each grown by sampled human turns and
// answered by the computer's own replies.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// What a beam ranks boards by: the search's steps, all its work (steps and trail-count
// states), or its time in microseconds (where the time goes outside what the work counts).
enum class beam_rank { steps, work, time };

// How wide and how deep the beam goes.
struct beam_options {
    int width = 6;         // positions kept after every human turn
    int samples = 8;       // human turns tried from each kept position
    int human_turns = 40;  // human turns along every line
    beam_rank rank = beam_rank::steps;
};

// One board the computer searches from, found by the beam: the steps of the match from
// the shipped board up to the computer's turn, and what the search there tried.
struct beam_board {
    std::string steps;
    std::int64_t nodes;  // what the beam ranked it by: steps, all the work, or microseconds
};

// Runs the beam from the shipped board. Every position on every line is reached with the
// computer's own replies (with its fallback), so every board returned is one that play
// against the computer can reach; boards are returned in the order the beam kept them,
// each once. The human's turns are random legal ones, half of them pulled towards its own
// side (keeping the ball low lengthens the computer's searches).
std::vector<beam_board> run_beam(std::mt19937& rng, const beam_options& options = {});

// The same beam over two-player matches: both sides play random legal turns (half of the
// top side's pulled low), and each board is ranked by the search from the bottom side's turn
// as the options say, so the beam heads for the boards the search finds dearest. Returns
// boards with the bottom side to move, in the order kept.
std::vector<beam_board> run_two_player_beam(std::mt19937& rng, const beam_options& options = {});
