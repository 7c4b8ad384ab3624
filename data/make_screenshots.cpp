// Makes the screenshots that describe the game in software centres: the menu, and a match
// against the computer a few turns in, drawn by the game itself over the headless window
// and written as PNG files.
//   make_screenshots <directory>   writes <directory>/menu.png and <directory>/match.png
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/grid.h"
#include "gfx/canvas.h"
#include "gfx/graphics2.h"
#include "gfx/headless.h"
#include "shell/menu.h"

namespace {

constexpr int PVC_X = 200, PVC_Y = 270;  // inside the menu's "PvC" box
constexpr int HUMAN_TURNS = 4;           // turns the human plays before the match is shown

std::string out_dir;
int human_turns = 0;

// Writes the window's picture as an 8-bit RGB PNG; ends the program on failure.
void write_png(const std::string& name) {
    const std::string path = out_dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!f || !info || setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "make_screenshots: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, WINDOW_W, WINDOW_H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(WINDOW_W) * 3);
    for (int y = 0; y < WINDOW_H; ++y) {
        for (int x = 0; x < WINDOW_W; ++x) {
            const std::uint32_t rgb = palette[getpixel(x, y)];
            row[static_cast<std::size_t>(x) * 3] = static_cast<png_byte>(rgb >> 16);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(rgb >> 8);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(rgb);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// The human of the match heads for the bottom goal: of the steps open from the ball, the
// lowest, the first of equals in direction order.
int downward_step() {
    int best = 0;
    for (int d = 1; d <= 8; ++d) {
        const int r = xm + dl[d], c = ym + dc[d];
        if (v[xm][ym].getV(d) != 0 || v[r][c].getV(opposite(d)) != 0) continue;
        if (best == 0 || dl[d] > dl[best]) best = d;
    }
    return best;
}

// Called whenever the game waits for a click: in the menu, the first shot and "PvC"; in
// the match, the human's steps, then the second shot, and the window closed.
void play_like_a_person() {
    const bool menu = getpixel(PVC_X, PVC_Y) == SEA_GREEN;
    if (menu) {
        write_png("menu.png");
        headless::click(PVC_X, PVC_Y);
        return;
    }
    const int d = downward_step();
    if (human_turns == HUMAN_TURNS || d == 0) {
        write_png("match.png");
        headless::close_window();
        return;
    }
    if (v[xm + dl[d]][ym + dc[d]].getHIT() == 0) ++human_turns;  // this step ends the turn
    headless::click(mingeX + CELL * dc[d], mingeY + CELL * dl[d]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_screenshots <directory>\n", stderr);
        return 2;
    }
    out_dir = argv[1];
    int gd = 0, gm = 0;
    initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
    v[CENTRE_ROW][CENTRE_COL].setHIT(1);
    headless::on_waiting(play_like_a_person);
    meniu();
    return 1;  // the window is closed in the match; coming back here means it was not
}
