// The game's sounds, made by the program itself when they are first wanted: small tones and
// noise under an envelope, the same samples on the desktop and in the page.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/graphics2.h"

// The number of moments with a sound (sound_event's values are 0 to SOUND_KINDS - 1).
constexpr int SOUND_KINDS = 5;
// Samples a second of every sound.
constexpr int SOUND_RATE = 22050;

// The samples of a moment's sound, mono, 16-bit, at SOUND_RATE: a fraction of a second.
std::vector<std::int16_t> sound_samples(sound_event e);
