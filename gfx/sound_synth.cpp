// Each sound is a few notes, each a tone (a sine, or a harsher square for a refusal) or a
// burst of noise under a short attack and an exponential fall, so a step is a tick, a turn
// handed over two rising notes, a goal a rising run, a lock two falling notes and a refused
// click a low buzz. Quiet enough to be heard over and over.
#include "gfx/sound_synth.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double LOUDNESS = 0.3;  // of the loudest sample there is
constexpr double ATTACK_S = 0.004;

enum class wave { sine, square, noise };

// One note: its pitch, length, wave and how fast it dies away (its level falls by e in
// 1 / fall seconds).
struct note {
    double hz, seconds;
    wave shape;
    double fall;
};

// A noise that is the same every time: the game's sounds never differ from run to run.
std::uint32_t noise_state = 1;
double next_noise() {
    noise_state = noise_state * 1664525u + 1013904223u;
    return static_cast<double>(noise_state >> 8) / static_cast<double>(1u << 23) - 1.0;
}

void add_note(std::vector<std::int16_t>& out, const note& n) {
    const int count = static_cast<int>(n.seconds * SOUND_RATE);
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / SOUND_RATE;
        const double phase = std::sin(2 * PI * n.hz * t);
        const double value = n.shape == wave::sine     ? phase
                             : n.shape == wave::square ? (phase >= 0 ? 0.5 : -0.5)
                                                       : next_noise() * 0.6;
        const double level = (t < ATTACK_S ? t / ATTACK_S : 1.0) * std::exp(-n.fall * t);
        out.push_back(static_cast<std::int16_t>(value * level * LOUDNESS * 32767));
    }
}

}  // namespace

std::vector<std::int16_t> sound_samples(sound_event e) {
    noise_state = 1;
    std::vector<std::int16_t> out;
    auto play = [&out](std::initializer_list<note> notes) {
        for (const note& n : notes) add_note(out, n);
    };
    switch (e) {
    case sound_event::step: play({{1320, 0.035, wave::sine, 90}}); break;
    case sound_event::turn_over: play({{660, 0.07, wave::sine, 30}, {880, 0.09, wave::sine, 25}}); break;
    case sound_event::goal:
        play({{523, 0.09, wave::sine, 12},
              {659, 0.09, wave::sine, 12},
              {784, 0.09, wave::sine, 12},
              {1047, 0.25, wave::sine, 8}});
        break;
    case sound_event::lock: play({{392, 0.14, wave::square, 10}, {262, 0.26, wave::square, 8}}); break;
    case sound_event::refused: play({{150, 0.07, wave::square, 30}, {0, 0.03, wave::noise, 80}}); break;
    }
    return out;
}
