// Writes the glyph tables of baked_glyphs.h as C++ source: every font, size and character
// the game draws, rendered by the same FreeType code as the desktop game, so that a front
// end without FreeType shows the same pixels.
//   glyph_baker OUTPUT.cpp
#include <cstdio>
#include <string>
#include <vector>

#include "gfx/baked_glyphs.h"
#include "gfx/canvas.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: glyph_baker OUTPUT.cpp\n");
        return 2;
    }
    fonts_load();
    std::string ascents, glyphs;
    std::vector<unsigned char> bits;
    for (const font_size& fs : BAKED_FONT_SIZES) {
        ascents += "    " + std::to_string(ascent_for(fs.font, fs.size)) + ",\n";
        for (int ch = BAKED_FIRST_CHAR; ch <= BAKED_LAST_CHAR; ++ch) {
            glyph_view g = glyph_for(fs.font, fs.size, static_cast<unsigned char>(ch));
            glyphs += "    {" + std::to_string(g.advance) + ", " + std::to_string(g.left) + ", " +
                      std::to_string(g.top) + ", " + std::to_string(g.width) + ", " + std::to_string(g.rows) +
                      ", " + std::to_string(bits.size()) + "},\n";
            for (int r = 0; r < g.rows; ++r) {
                unsigned char byte = 0;
                for (int col = 0; col < g.width; ++col) {
                    if (g.bits[r * g.width + col])
                        byte = static_cast<unsigned char>(byte | (0x80 >> (col & 7)));
                    if ((col & 7) == 7 || col == g.width - 1) {
                        bits.push_back(byte);
                        byte = 0;
                    }
                }
            }
        }
    }
    std::string out =
        "// Written by glyph_baker from the fonts fontconfig found at build time; do not edit.\n"
        "#include \"gfx/baked_glyphs.h\"\n\n"
        "const int baked_ascents[BAKED_FACES] = {\n" +
        ascents + "};\n\nconst baked_glyph baked_glyphs[BAKED_FACES * BAKED_CHARS] = {\n" + glyphs +
        "};\n\nconst unsigned char baked_bits[] = {";
    for (std::size_t i = 0; i < bits.size(); ++i)
        out += (i % 24 == 0 ? "\n    " : " ") + std::to_string(bits[i]) + ",";
    out += "\n    0};\n";
    // Written whole or not at all, so a failed run leaves no half table for the build.
    std::string tmp = std::string(argv[1]) + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0 ||
        std::rename(tmp.c_str(), argv[1]) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
