// Glyphs rendered at run time: the serif and bold monospaced faces found through
// fontconfig, rendered by FreeType in one bit a pixel. The desktop game draws from here,
// and the glyph baker writes the page's tables from here too.
#include <ft2build.h>

#include <fontconfig/fontconfig.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/glyphs.h"

namespace {

struct glyph {
    int advance = 0;  // pixels to the next glyph
    int left = 0;     // bitmap offset from the pen position
    int top = 0;      // bitmap rows above the baseline
    int width = 0, rows = 0;
    std::vector<unsigned char> bits;  // one byte a pixel: 1 ink, 0 none
};

struct sized_face {
    int ascent = 0;  // baseline below the top of the box
    int em = 0;      // nominal pixel height of the face
    int width = 0;   // nominal pixel width, chosen for the average width
    std::map<unsigned char, glyph> glyphs;
};

FT_Library library = nullptr;
FT_Face faces[2] = {nullptr, nullptr};  // serif, bold monospaced
std::map<long, sized_face> sizes;       // by font and size

FT_Face face_of(int font) { return faces[font == BOLD_MONO_FONT ? 1 : 0]; }

// Asks fontconfig for the best file for a pattern; empty if there is none.
std::string find_font_file(const char* pattern_text) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern_text));
    if (!pattern) return {};
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string file;
    if (match && result == FcResultMatch) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
            file = reinterpret_cast<const char*>(path);
    }
    if (match) FcPatternDestroy(match);
    return file;
}

// Advance of a character at a nominal size, to tell monospaced faces from others.
long advance_of(FT_Face face, char ch) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(ch), FT_LOAD_NO_SCALE) != 0) return -1;
    return face->glyph->advance.x;
}

// Opens a face that can draw the game's texts; a monospaced one when asked.
FT_Face open_face(const std::string& file, bool must_be_mono) {
    FT_Face face = nullptr;
    if (file.empty() || FT_New_Face(library, file.c_str(), 0, &face) != 0) return nullptr;
    bool usable = FT_Get_Char_Index(face, 'A') != 0 && FT_IS_SCALABLE(face);
    if (usable && must_be_mono) usable = advance_of(face, 'i') == advance_of(face, 'W');
    if (!usable) {
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

[[noreturn]] void no_fonts(const char* which) {
    std::fprintf(stderr,
                 "kalvora: no usable %s font was found through fontconfig.\n"
                 "Install the DejaVu fonts (Debian and Ubuntu: apt-get install fonts-dejavu-core"
                 " fontconfig; Fedora: dnf install dejavu-serif-fonts dejavu-sans-mono-fonts).\n",
                 which);
    std::exit(1);
}

// The face's pixel size for a font and size: the height of the box is the character
// height, and the glyphs are widened or narrowed to the average width.
sized_face& sized(int font, int size) {
    auto [it, fresh] = sizes.try_emplace(font * 1000L + size);
    sized_face& sf = it->second;
    if (!fresh) return sf;
    FT_Face face = face_of(font);
    text_metrics m = metrics_for(font, size);
    double units = static_cast<double>(face->ascender - face->descender);
    sf.em = static_cast<int>(std::lround(m.height * face->units_per_EM / units));
    FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(sf.em), static_cast<FT_UInt>(sf.em));
    const char* sample = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    long total = 0;
    int count = 0;
    for (const char* p = sample; *p; ++p)
        if (FT_Load_Char(face, static_cast<FT_ULong>(*p), FT_LOAD_DEFAULT) == 0) {
            total += face->glyph->advance.x;
            ++count;
        }
    double measured = count ? static_cast<double>(total) / 64.0 / count : m.avg_width;
    sf.width = static_cast<int>(std::lround(sf.em * m.avg_width / measured));
    sf.ascent =
        static_cast<int>(std::lround(static_cast<double>(face->ascender) * sf.em / face->units_per_EM));
    return sf;
}

const glyph& glyph_of(int font, int size, unsigned char ch) {
    sized_face& sf = sized(font, size);
    auto found = sf.glyphs.find(ch);
    if (found != sf.glyphs.end()) return found->second;
    FT_Face face = face_of(font);
    FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(sf.width), static_cast<FT_UInt>(sf.em));
    glyph g;
    if (FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
        FT_GlyphSlot slot = face->glyph;
        g.advance = static_cast<int>(std::lround(static_cast<double>(slot->advance.x) / 64.0));
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(slot->bitmap.width);
        g.rows = static_cast<int>(slot->bitmap.rows);
        g.bits.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.rows));
        for (int r = 0; r < g.rows; ++r) {
            const unsigned char* row = slot->bitmap.buffer + r * slot->bitmap.pitch;
            for (int col = 0; col < g.width; ++col) {
                bool ink = slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                               ? (row[col >> 3] >> (7 - (col & 7))) & 1
                               : row[col] >= 128;
                g.bits[static_cast<size_t>(r * g.width + col)] = ink ? 1 : 0;
            }
        }
    }
    return sf.glyphs.emplace(ch, std::move(g)).first->second;
}

}  // namespace

void fonts_load() {
    if (library) return;
    if (!FcInit() || FT_Init_FreeType(&library) != 0) no_fonts("serif");
    faces[0] = open_face(find_font_file("serif"), false);
    if (!faces[0]) no_fonts("serif");
    faces[1] = open_face(find_font_file("monospace:bold"), true);
    if (!faces[1]) no_fonts("bold monospaced");
}

glyph_view glyph_for(int font, int size, unsigned char ch) {
    fonts_load();
    const glyph& g = glyph_of(font, size, ch);
    return {g.advance, g.left, g.top, g.width, g.rows, g.bits.data()};
}

int ascent_for(int font, int size) {
    fonts_load();
    return sized(font, size).ascent;
}
