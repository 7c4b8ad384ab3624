// Scaling the picture into a window: whole-number factors upwards, averaging downwards.
#include "gfx/picture_scale.h"

#include <algorithm>

#include "gfx/canvas.h"

namespace {

constexpr std::uint32_t BLACK_RGB = 0x000000;

// The average colour of the picture pixels in [x0, x1) by [y0, y1).
std::uint32_t average(const canvas& c, int x0, int x1, int y0, int y1) {
    std::uint32_t r = 0, g = 0, b = 0, n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t rgb = palette[c.px[y][x]];
            r += rgb >> 16;
            g += (rgb >> 8) & 0xFF;
            b += rgb & 0xFF;
            ++n;
        }
    return ((r / n) << 16) | ((g / n) << 8) | (b / n);
}

}  // namespace

picture_place place_picture(int window_w, int window_h) {
    if (window_w >= WINDOW_W && window_h >= WINDOW_H) {
        const int k = std::min(window_w / WINDOW_W, window_h / WINDOW_H);
        return {(window_w - k * WINDOW_W) / 2, (window_h - k * WINDOW_H) / 2, k * WINDOW_W, k * WINDOW_H};
    }
    if (window_w * WINDOW_H <= window_h * WINDOW_W) {
        const int h = window_w * WINDOW_H / WINDOW_W;
        return {0, (window_h - h) / 2, window_w, h};
    }
    const int w = window_h * WINDOW_W / WINDOW_H;
    return {(window_w - w) / 2, 0, w, window_h};
}

bool window_to_picture(const picture_place& p, int wx, int wy, int& x, int& y) {
    if (p.w <= 0 || p.h <= 0 || wx < p.x || wy < p.y || wx >= p.x + p.w || wy >= p.y + p.h) return false;
    x = (wx - p.x) * WINDOW_W / p.w;
    y = (wy - p.y) * WINDOW_H / p.h;
    return true;
}

void scale_picture(const canvas& c, const picture_place& p, std::uint32_t* out, int stride, int window_w,
                   int window_h) {
    // The bars: every window pixel off the picture.
    for (int y = 0; y < window_h; ++y) {
        std::uint32_t* row = out + y * stride;
        if (y < p.y || y >= p.y + p.h) {
            std::fill(row, row + window_w, BLACK_RGB);
        } else {
            std::fill(row, row + p.x, BLACK_RGB);
            std::fill(row + p.x + p.w, row + window_w, BLACK_RGB);
        }
    }
    if (p.w >= WINDOW_W) {
        // A whole factor: each picture pixel becomes a k by k square.
        const int k = p.w / WINDOW_W;
        for (int y = 0; y < WINDOW_H; ++y) {
            std::uint32_t* row = out + (p.y + y * k) * stride + p.x;
            for (int x = 0; x < WINDOW_W; ++x) std::fill(row + x * k, row + (x + 1) * k, palette[c.px[y][x]]);
            for (int i = 1; i < k; ++i) std::copy(row, row + p.w, row + i * stride);
        }
        return;
    }
    // Smaller than the picture: each window pixel is the average of the picture pixels it covers.
    for (int wy = 0; wy < p.h; ++wy) {
        const int y0 = wy * WINDOW_H / p.h, y1 = std::max(y0 + 1, (wy + 1) * WINDOW_H / p.h);
        for (int wx = 0; wx < p.w; ++wx) {
            const int x0 = wx * WINDOW_W / p.w, x1 = std::max(x0 + 1, (wx + 1) * WINDOW_W / p.w);
            out[(p.y + wy) * stride + p.x + wx] = average(c, x0, x1, y0, y1);
        }
    }
}
