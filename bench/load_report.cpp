// The player processes' reports as bytes: numbers in this machine's own order (the parent
// is the same program on the same machine), strings after their lengths.

#include "bench/load_report.h"

#include <cstring>

namespace load {

void add_figures(match_figures& into, const match_figures& from) {
    into.latency_ms.insert(into.latency_ms.end(), from.latency_ms.begin(), from.latency_ms.end());
    into.turns += from.turns;
    into.finished += from.finished;
    for (const auto& [reason, count] : from.reasons) into.reasons[reason] += count;
    into.refused += from.refused;
    into.lost += from.lost;
    if (into.first_fault.empty()) into.first_fault = from.first_fault;
}

namespace {

// Appends the bytes of a number to a report's text.
void put_number(std::string& out, std::uint64_t n) {
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
}
// Appends a string, after its length.
void put_text(std::string& out, const std::string& text) {
    put_number(out, text.size());
    out += text;
}

// Reads back what put_number wrote, from `at` on; false past the end.
bool take_number(std::string_view in, std::size_t& at, std::uint64_t& n) {
    if (in.size() - at < sizeof n) return false;
    std::memcpy(&n, in.data() + at, sizeof n);
    at += sizeof n;
    return true;
}
// Reads back what put_text wrote, from `at` on; false past the end.
bool take_text(std::string_view in, std::size_t& at, std::string& text) {
    std::uint64_t size = 0;
    if (!take_number(in, at, size) || in.size() - at < size) return false;
    text.assign(in.substr(at, size));
    at += size;
    return true;
}

}  // namespace

std::string encode_report(const player_report& r) {
    std::string out;
    const match_figures& s = r.figures;
    for (std::uint64_t n : {s.turns, s.finished, s.refused, s.lost}) put_number(out, n);
    put_number(out, s.latency_ms.size());
    out.append(reinterpret_cast<const char*>(s.latency_ms.data()), s.latency_ms.size() * sizeof(float));
    put_number(out, s.reasons.size());
    for (const auto& [reason, count] : s.reasons) {
        put_text(out, reason);
        put_number(out, count);
    }
    put_text(out, s.first_fault);
    put_number(out, r.phases.size());
    for (const auto& [phase, count] : r.phases) {
        put_text(out, phase);
        put_number(out, static_cast<std::uint64_t>(count));
    }
    return out;
}

std::optional<player_report> decode_report(std::string_view in) {
    player_report r;
    match_figures& s = r.figures;
    std::size_t at = 0;
    std::uint64_t samples = 0, entries = 0, count = 0;
    std::string word;
    if (!take_number(in, at, s.turns) || !take_number(in, at, s.finished) ||
        !take_number(in, at, s.refused) || !take_number(in, at, s.lost) || !take_number(in, at, samples) ||
        (in.size() - at) / sizeof(float) < samples)
        return std::nullopt;
    s.latency_ms.resize(samples);
    std::memcpy(s.latency_ms.data(), in.data() + at, samples * sizeof(float));
    at += samples * sizeof(float);
    if (!take_number(in, at, entries)) return std::nullopt;
    for (std::uint64_t i = 0; i < entries; ++i) {
        if (!take_text(in, at, word) || !take_number(in, at, count)) return std::nullopt;
        s.reasons[word] = count;
    }
    if (!take_text(in, at, s.first_fault) || !take_number(in, at, entries)) return std::nullopt;
    for (std::uint64_t i = 0; i < entries; ++i) {
        if (!take_text(in, at, word) || !take_number(in, at, count)) return std::nullopt;
        r.phases[word] = static_cast<int>(count);
    }
    if (at != in.size()) return std::nullopt;
    return r;
}

}  // namespace load
