# The computer turn and the match against the computer.
game_test(computer_turn_test computer_turn_test.cpp)
game_test(match_vs_computer_test match_vs_computer_test.cpp)
