#include "tests/fixture.h"
#include "shell/menu.h"
TEST_F(headless_test, placeholder) { headless::click(160, 480); meniu(); writeimagefile("/tmp/menu.ppm"); }
