# Match records, their replay and the rating of players.
add_executable(match_record_test match_record_test.cpp)
target_link_libraries(match_record_test PRIVATE rules GTest::gtest GTest::gtest_main)
target_include_directories(match_record_test PRIVATE ${CMAKE_BINARY_DIR}/include/tests ${CMAKE_BINARY_DIR}/include)
gtest_discover_tests(match_record_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${KALVORA_TEST_TIMEOUT})
add_executable(glicko2_test glicko2_test.cpp)
target_link_libraries(glicko2_test PRIVATE rating GTest::gtest GTest::gtest_main)
gtest_discover_tests(glicko2_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${KALVORA_TEST_TIMEOUT})
# The replay screen against the matches it replays, on the headless window.
game_test(replay_test replay_test.cpp)
target_compile_definitions(replay_test PRIVATE KALVORA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(replay_test kalvora_headless)
