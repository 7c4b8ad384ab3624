// One point of the pitch grid: its pixel position, the flags of its eight
// segments and whether the ball has touched it. A plain record copied by value.
#pragma once

#include <cstdint>

// One grid point: pixel x, y; segment flags v[1..8] by direction (1 used or closed,
// 0 free; v[0] unused); touched flag hit.
class punct {
public:
    punct();   // leaves every field as it is (the board's static storage starts at zero)
    ~punct();  // does nothing

    void setX(int a) { x = a; }                   // pixel x
    void setY(int a) { y = a; }                   // pixel y
    void setHIT(int a) { hit = a; }               // touched flag
    void setV(int a, int unde) { v[unde] = a; }   // flag of direction unde (value first)
    int getX() const { return x; }                // pixel x
    int getY() const { return y; }                // pixel y
    int getHIT() const { return hit; }            // touched flag
    int getV(int unde) const { return v[unde]; }  // flag of direction unde

private:
    std::int32_t x;
    std::int32_t y;
    std::int32_t v[9];
    std::int32_t hit;
};
