# Online matches on the game's side: the server's address read strictly, and the online
# match and screen over the headless window against a scripted peer (no network).
game_test(online_url_test online_url_test.cpp)
game_test(online_match_test online_match_test.cpp)
game_test(resume_screen_test resume_screen_test.cpp)
game_test(online_screen_test online_screen_test.cpp)
# Rated play: the player file, the names as labels, "Play anyone" and the leaderboard.
game_test(rated_play_test rated_play_test.cpp)

# Whole matches through the real server: this test's game over the desktop's network link
# (the headless window with the desktop's link, not the scripted one), the headless program as the friend.
add_executable(online_play_test online_play_test.cpp)
target_link_libraries(online_play_test PRIVATE test_support gfx_headless link_desktop online_peer rating
                                               GTest::gtest GTest::gtest_main)
target_compile_definitions(online_play_test PRIVATE KALVORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                    KALVORA_TEST_PICTURES_DIR="${CMAKE_BINARY_DIR}/Testing/pictures"
                                                    KALVORA_HEADLESS_PATH="$<TARGET_FILE:kalvora_headless>")
add_dependencies(online_play_test kalvora_headless)
gtest_discover_tests(online_play_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS server TIMEOUT ${KALVORA_TEST_TIMEOUT})

# A desktop game killed mid-match and started again resumes the match (label server).
add_executable(online_resume_test online_resume_test.cpp)
target_link_libraries(online_resume_test PRIVATE online_peer GTest::gtest GTest::gtest_main)
target_include_directories(online_resume_test PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(online_resume_test PRIVATE KALVORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                      KALVORA_HEADLESS_PATH="$<TARGET_FILE:kalvora_headless>")
add_dependencies(online_resume_test kalvora_headless)
gtest_discover_tests(online_resume_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS server TIMEOUT ${KALVORA_TEST_TIMEOUT})

# The real window plays online (label window): it creates a match through the real server,
# the headless program joins with the code read off the window.
window_tests(test_online Online.test_the_window_creates_a_match_a_friend_joins_and_it_is_played_to_the_end
             Online.test_ctrl_c_copies_the_invitation_and_ctrl_v_pastes_it_as_the_server_s_address
             Online.test_a_window_closed_mid_match_ends_at_once_and_the_next_start_resumes_the_match)
foreach(online_window_test the_window_creates_a_match_a_friend_joins_and_it_is_played_to_the_end
                           ctrl_c_copies_the_invitation_and_ctrl_v_pastes_it_as_the_server_s_address
                           a_window_closed_mid_match_ends_at_once_and_the_next_start_resumes_the_match)
  if(TARGET kalvora-server AND TEST window.test_online.${online_window_test})
    set_property(TEST window.test_online.${online_window_test}
                 APPEND PROPERTY ENVIRONMENT "KALVORA_SERVER_BIN=$<TARGET_FILE:kalvora-server>"
                 "KALVORA_HEADLESS_BIN=$<TARGET_FILE:kalvora_headless>" "KALVORA_READ_CODE_BIN=$<TARGET_FILE:read_room_code>")
  endif()
endforeach()

# A friend's match through the real server against a test peer, then listed in "Past
# matches", opened and replayed: its pictures compared turn by turn (label server).
add_executable(past_match_replay_test past_match_replay_test.cpp)
target_link_libraries(past_match_replay_test PRIVATE test_support gfx_headless link_desktop online_peer
                                                     GTest::gtest GTest::gtest_main)
target_compile_definitions(past_match_replay_test PRIVATE KALVORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                          KALVORA_TEST_PICTURES_DIR="${CMAKE_BINARY_DIR}/Testing/pictures")
gtest_discover_tests(past_match_replay_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS server TIMEOUT ${KALVORA_TEST_TIMEOUT})
