# Match play: one human turn and the two-player match.
game_test(human_move_test human_move_test.cpp)
game_test(two_player_match_test two_player_match_test.cpp)
