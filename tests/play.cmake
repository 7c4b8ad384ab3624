# Match play: one human turn and the two-player match.
game_test(human_move_test human_move_test.cpp)
game_test(two_player_match_test two_player_match_test.cpp)
# Leaving a match with Escape at each of its moments.
game_test(leave_match_test leave_match_test.cpp)
# A turn played with the keys, against the same turn played with clicks.
game_test(keyboard_play_test keyboard_play_test.cpp)
# What a turn offers beyond its steps: the hint, "Back" against the computer, the other
# side's last turn marked, the goals named; and what a result offers: "Play again".
game_test(turn_aids_test turn_aids_test.cpp)
game_test(play_again_test play_again_test.cpp)
# The match's sounds: asked for at each moment, turned off and kept.
game_test(sound_test sound_test.cpp)
target_compile_definitions(sound_test PRIVATE KALVORA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(sound_test kalvora_headless)
