# The top of the program: the menu and the command line of the real game, run with no
# display.
game_test(menu_test menu_test.cpp)
target_compile_definitions(menu_test PRIVATE KALVORA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(menu_test kalvora_headless)
add_executable(command_line_test command_line_test.cpp)
target_link_libraries(command_line_test PRIVATE GTest::gtest GTest::gtest_main)
target_compile_definitions(command_line_test PRIVATE KALVORA_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
                                                     KALVORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                     KALVORA_VERSION="${PROJECT_VERSION}")
add_dependencies(command_line_test kalvora)
gtest_discover_tests(command_line_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${KALVORA_TEST_TIMEOUT})
# The settings file and the menu's computer line.
game_test(settings_test settings_test.cpp)
target_compile_definitions(settings_test PRIVATE KALVORA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(settings_test kalvora_headless)
# The record of results across runs, and the game keeping it.
game_test(record_test record_test.cpp)
target_compile_definitions(record_test PRIVATE KALVORA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(record_test kalvora_headless)
