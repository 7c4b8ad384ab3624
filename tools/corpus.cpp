// The shipped board file read into the board, the benchmark corpus read and its boards set
// up by replaying their steps or building them.
#include "tools/corpus.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef KALVORA_SOURCE_DIR
#error "KALVORA_SOURCE_DIR must name the repository root"
#endif

namespace {

constexpr int BOARD_RECORDS = 123;
constexpr int FLAGS_PER_POINT = 8;

}  // namespace

bool build_named_board(const std::string& name) {
    int rows = 0, cols = 0;
    // Checked before open_board, so a refused name leaves the board as it was.
    if (std::sscanf(name.c_str(), "block%dx%d", &rows, &cols) != 2 || rows < 1 || cols < 1 ||
        rows > PITCH_LAST_ROW - PITCH_FIRST_ROW || cols > PITCH_LAST_COL - PITCH_FIRST_COL + 1)
        return false;
    open_board();
    // The block sits above the ball's row, centred on the middle column.
    const int bottom = CENTRE_ROW, top = bottom - rows + 1;
    // An even width puts its extra column on the right: 4 columns run from CENTRE_COL - 1 to
    // CENTRE_COL + 2. The ball comes out on CENTRE_COL for every width.
    const int left = CENTRE_COL - (cols - 1) / 2;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c < left + cols; ++c) v[r][c].setHIT(1);
    place_ball(bottom, left + (cols - 1) / 2);
    return true;
}

// Records go into v as they are read, so a failure midway leaves the earlier ones there. A row or
// column outside the grid also fails, before v is indexed with it.
bool load_points_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) return false;
    for (int k = 0; k < BOARD_RECORDS; ++k) {
        int i = 0, j = 0, hit = 0, x = 0, y = 0;
        if (!(in >> i >> j >> hit >> x >> y) || !is_in_grid(i, j)) return false;
        punct& p = v[i][j];
        p.setX(x);
        p.setY(y);
        p.setHIT(hit);
        for (int d = 1; d <= FLAGS_PER_POINT; ++d) {
            int flag = 0;
            if (!(in >> flag)) return false;
            p.setV(flag, d);
        }
    }
    return true;
}

void load_shipped_board() {
    const std::string path = std::string(KALVORA_SOURCE_DIR) + "/data/points.data";
    if (!load_points_file(path)) {
        std::fprintf(stderr, "cannot read the board file %s\n", path.c_str());
        std::abort();
    }
    place_ball(CENTRE_ROW, CENTRE_COL);
}

// The touched flag is read before it is set; otherwise every landing would look touched and no
// turn would end. On a point already touched the turn goes on.
bool take_step(int d) {
    const int landing = play_step(punct_grid{v}, cell_of(xm, ym), d);
    place_ball(row_of(landing), col_of(landing));
    if (v[xm][ym].getHIT() != 0) return false;
    v[xm][ym].setHIT(1);
    return true;
}

void replay(const std::string& steps) {
    load_shipped_board();
    // The turns run together in one string, so the result that marks a turn's end is not needed:
    // "37" plays direction 3, then 7.
    for (char s : steps) take_step(s - '0');
}

std::vector<corpus_board> read_corpus(const std::string& path) {
    std::vector<corpus_board> boards;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        corpus_board b;
        // A line that is blank, or blank once its comment is cut, has no kind and is skipped.
        if (!(words >> b.kind)) continue;
        words >> b.board;  // an empty step list is the kick-off board
        words >> b.path;
        boards.push_back(b);
    }
    return boards;
}

std::vector<corpus_board> read_shipped_corpus() {
    return read_corpus(std::string(KALVORA_SOURCE_DIR) + "/bench/boards/corpus.txt");
}

void set_up_board(const corpus_board& b) {
    if (b.kind == "built") {
        if (!build_named_board(b.board)) {
            std::fprintf(stderr, "unknown built board %s\n", b.board.c_str());
            std::abort();
        }
    } else {
        replay(b.board);
    }
    // A replayed step or a built block has already touched this point; an empty step list has not,
    // as no step was taken.
    v[xm][ym].setHIT(1);
}
