game_test(menu_test menu_test.cpp)
game_test(grid_test grid_test.cpp)
game_test(canvas_test canvas_test.cpp)
target_compile_definitions(menu_test PRIVATE KALVORA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(menu_test kalvora_headless)
game_test(soak_test soak_test.cpp)
game_test(endless_play_test endless_play_test.cpp)
game_test(bad_input_test bad_input_test.cpp)
target_compile_definitions(bad_input_test PRIVATE KALVORA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(bad_input_test kalvora_headless)
# The command line of the real game, run with no display.
add_executable(command_line_test command_line_test.cpp)
target_link_libraries(command_line_test PRIVATE GTest::gtest GTest::gtest_main)
target_compile_definitions(command_line_test PRIVATE KALVORA_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
                                                     KALVORA_VERSION="${PROJECT_VERSION}")
add_dependencies(command_line_test kalvora)
gtest_discover_tests(command_line_test DISCOVERY_TIMEOUT 60)
game_test(picture_scale_test picture_scale_test.cpp)
# Choosing the computer: the option, the match playing the chosen one, the desktop action.
game_test(computer_choice_test computer_choice_test.cpp)
# The settings file and the menu's computer line.
game_test(settings_test settings_test.cpp)
target_compile_definitions(settings_test PRIVATE KALVORA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(settings_test kalvora_headless)
