// Fuzz target for the board file reader: any bytes are either accepted as a board that
// keeps the game on the grid, or refused with a message in printable text (it reaches the
// screen and a terminal); never a crash or a stray access.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "board/board_file.h"
#include "board/grid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    board_records records;
    std::string error = parse_board_file(in, records);
    if (!error.empty()) {  // refused, with a message: fine, if every byte of it is printable
        for (char ch : error)
            if (ch < 0x20 || ch > 0x7e) std::abort();
        return 0;
    }

    // Accepted: loading must stay inside the grid, and the loaded board must keep the ball
    // in play, so every step the game may take from a point of play lands on one.
    apply_board_records(records);
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            if (!is_point_of_play(r, c)) continue;
            for (int d = 1; d <= 8; ++d) {
                const punct& p = v[r][c];
                if (p.getV(d) == 0 && !is_point_of_play(r + dl[d], c + dc[d])) std::abort();
                if (p.getV(d) != 0 && p.getV(d) != 1) std::abort();
            }
        }
    return 0;
}
