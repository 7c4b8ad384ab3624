// Reading a room's code off the game's picture, as a friend reads it off the screen: the
// online screen writes it large, in the bold monospaced font, centred at CODE_Y. Tests
// that start the friend's game need the code the creator's game shows.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "gfx/canvas.h"
#include "net/protocol.h"
#include "shell/online_screen.h"

namespace online_code {

// A PPM picture of the window (as the headless program's "picture" writes) as colour
// numbers; nothing when the file is not a 500 by 700 picture of the game's colours.
inline std::unique_ptr<canvas> read_picture(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    int w = 0, h = 0, max = 0;
    const bool header = std::fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && std::fgetc(f) != EOF;
    auto c = std::make_unique<canvas>();
    bool ok = header && w == WINDOW_W && h == WINDOW_H && max == 255;
    for (int y = 0; ok && y < WINDOW_H; ++y)
        for (int x = 0; ok && x < WINDOW_W; ++x) {
            unsigned char rgb[3];
            ok = std::fread(rgb, 1, 3, f) == 3;
            const std::uint32_t value = (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
            int n = 0;
            while (n < PALETTE_SIZE && palette[n] != value) ++n;
            ok = ok && n < PALETTE_SIZE;
            if (ok) c->px[y][x] = static_cast<std::uint8_t>(n);
        }
    std::fclose(f);
    return ok ? std::move(c) : nullptr;
}

// The code on the picture: each of its letters the code letter whose glyph matches the
// picture best at its place; nothing when some place matches none well.
inline std::optional<std::string> code_on(const canvas& shot) {
    const std::string eight(net::ROOM_CODE_LENGTH, 'A');
    const int advance = text_width(BOLD_MONO_FONT, CODE_SIZE, "A");
    const int height = text_height(BOLD_MONO_FONT, CODE_SIZE);
    const int left = (WINDOW_W - text_width(BOLD_MONO_FONT, CODE_SIZE, eight.c_str())) / 2;
    std::string code;
    auto glyph = std::make_unique<canvas>();
    for (std::size_t i = 0; i < net::ROOM_CODE_LENGTH; ++i) {
        const int x0 = left + static_cast<int>(i) * advance;
        char best = 0;
        int best_diff = advance * height;
        for (char letter : net::ROOM_CODE_LETTERS) {
            const char text[2] = {letter, 0};
            canvas_text(*glyph, x0, CODE_Y, BOLD_MONO_FONT, CODE_SIZE, text, WHITE, SLATE);
            int diff = 0;
            for (int y = CODE_Y; y < CODE_Y + height; ++y)
                for (int x = x0; x < x0 + advance; ++x) diff += glyph->px[y][x] != shot.px[y][x];
            if (diff < best_diff) {
                best_diff = diff;
                best = letter;
            }
        }
        if (best == 0 || best_diff * 20 > advance * height) return std::nullopt;  // over 5 % off
        code += best;
    }
    return code;
}

}  // namespace online_code
