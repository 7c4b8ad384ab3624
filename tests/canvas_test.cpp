#include "tests/fixture.h"
TEST_F(headless_test, canvas_placeholder) { bar(0,0,10,10); EXPECT_EQ(getpixel(5,5), WHITE); }
