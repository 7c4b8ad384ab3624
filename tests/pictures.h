// Whole pictures of the window for pixel tests, and what a failing one leaves behind: the
// actual picture, the expected one where there is one, and an image of their differences,
// written beside the test run's output and named in the failure message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/graphics2.h"

#ifndef KALVORA_TEST_PICTURES_DIR
#define KALVORA_TEST_PICTURES_DIR "."
#endif

// The colour numbers of the whole window, row by row.
using screen_shot = std::vector<std::uint8_t>;

inline screen_shot take_shot() {
    screen_shot s(static_cast<std::size_t>(WINDOW_W) * WINDOW_H);
    for (int y = 0; y < WINDOW_H; ++y)
        for (int x = 0; x < WINDOW_W; ++x)
            s[static_cast<std::size_t>(y) * WINDOW_W + x] = static_cast<std::uint8_t>(getpixel(x, y));
    return s;
}

inline int at(const screen_shot& s, int x, int y) { return s[static_cast<std::size_t>(y) * WINDOW_W + x]; }

// Pixels of one colour anywhere in a shot.
inline int count_colour(const screen_shot& s, int colour) {
    int n = 0;
    for (std::uint8_t p : s)
        if (p == colour) ++n;
    return n;
}

// Writes a shot as a PPM image; false when the file cannot be written.
inline bool write_shot(const screen_shot& shot, const std::string& path) {
    auto c = std::make_unique<canvas>();
    for (int y = 0; y < WINDOW_H; ++y)
        for (int x = 0; x < WINDOW_W; ++x) c->px[y][x] = static_cast<std::uint8_t>(at(shot, x, y));
    return canvas_write_ppm(*c, path.c_str());
}

// The path of a picture of the running test: <pictures dir>/<suite>.<test>.<n>.<what>.ppm,
// n counting the failures of the test that wrote pictures, the '/' of parameterised names
// made '_'.
inline std::string test_picture_path(int n, const std::string& what) {
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = t ? std::string(t->test_suite_name()) + "." + t->name() : "outside_a_test";
    for (char& ch : name)
        if (ch == '/') ch = '_';
    std::error_code ec;
    std::filesystem::create_directories(KALVORA_TEST_PICTURES_DIR, ec);
    return std::string(KALVORA_TEST_PICTURES_DIR) + "/" + name + "." + std::to_string(n) + "." + what +
           ".ppm";
}

// The number of the next set of failure pictures in the running test, from 1.
inline int next_failure_pictures() {
    static const ::testing::TestInfo* test = nullptr;
    static int n = 0;
    const ::testing::TestInfo* now = ::testing::UnitTest::GetInstance()->current_test_info();
    if (now != test) {
        test = now;
        n = 0;
    }
    return ++n;
}

// Writes `actual`, and with an expected picture that one too and their differences (red
// where they differ, black elsewhere); returns the sentence that names the files.
inline std::string write_failure_pictures(const screen_shot& actual, const screen_shot* expected = nullptr) {
    const int n = next_failure_pictures();
    std::string names = test_picture_path(n, "actual");
    bool written = write_shot(actual, names);
    if (expected != nullptr) {
        screen_shot diff(actual.size(), BLACK);
        for (std::size_t i = 0; i < actual.size(); ++i)
            if (actual[i] != (*expected)[i]) diff[i] = RED;
        const std::string want = test_picture_path(n, "expected"), delta = test_picture_path(n, "difference");
        written = write_shot(*expected, want) && write_shot(diff, delta) && written;
        names += ", " + want + ", " + delta;
    }
    return written ? "pictures: " + names : "the pictures could not be written to " + names;
}

// Compares two whole pictures, counting only the pixels `counts(x, y)` accepts; on a
// difference the pictures are written and named.
template <typename Filter>
::testing::AssertionResult same_picture(const screen_shot& expected, const screen_shot& actual,
                                        Filter counts) {
    int n = 0;
    for (int y = 0; y < WINDOW_H; ++y)
        for (int x = 0; x < WINDOW_W; ++x)
            if (at(expected, x, y) != at(actual, x, y) && counts(x, y)) ++n;
    if (n == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << n << " pixels differ; " << write_failure_pictures(actual, &expected);
}

inline ::testing::AssertionResult same_picture(const screen_shot& expected, const screen_shot& actual) {
    return same_picture(expected, actual, [](int, int) { return true; });
}
