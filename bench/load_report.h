// What a load benchmark's player process saw, and the bytes it sends the parent at the end:
// the parent merges every process's report, so its percentiles are of all the samples.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace load {

// What a set of matches saw while measuring; read only after their threads have stopped.
struct match_figures {
    std::vector<float> latency_ms;                 // turns relayed while measuring
    std::uint64_t turns = 0;                       // the same count
    std::uint64_t finished = 0;                    // matches that ended while measuring
    std::map<std::string, std::uint64_t> reasons;  // how they ended ("goal", "forfeit"...)
    std::uint64_t refused = 0;  // requests the server refused (a fault of the bench or the server)
    std::uint64_t lost = 0;     // connections that failed before the end
    std::string first_fault;
};

// Adds `from` to `into`: the counts summed, the samples kept together, the first fault kept.
void add_figures(match_figures& into, const match_figures& from);

// What a player process reports: its matches' figures and how many of them stood where
// (in which phase of a match) at the end of the measured window.
struct player_report {
    match_figures figures;
    std::map<std::string, int> phases;
};

// A report as the bytes the pipe carries: the counts, every latency sample, the ends'
// reasons, the first fault, and the phases.
std::string encode_report(const player_report& r);
// The report encode_report wrote; nothing when the bytes are not one whole report (a
// process that died before it finished writing).
std::optional<player_report> decode_report(std::string_view in);

}  // namespace load
