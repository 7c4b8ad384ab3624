// Prints the room code that a picture of the online screen shows, as a friend would read
// it off the screen: the page's tests take the code of one game's match to the other's.
//   read_room_code PICTURE.ppm
#include <cstdio>

#include "gfx/canvas.h"
#include "tools/online_code.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: read_room_code PICTURE.ppm\n", stderr);
        return 2;
    }
    fonts_load();
    const std::unique_ptr<canvas> shot = online_code::read_picture(argv[1]);
    if (!shot) {
        std::fprintf(stderr, "read_room_code: %s is no picture of the game\n", argv[1]);
        return 1;
    }
    const std::optional<std::string> code = online_code::code_on(*shot);
    if (!code) {
        std::fputs("read_room_code: no code on the picture\n", stderr);
        return 1;
    }
    std::printf("%s\n", code->c_str());
    return 0;
}
