game_test(menu_test menu_test.cpp)
game_test(grid_test grid_test.cpp)
game_test(canvas_test canvas_test.cpp)
