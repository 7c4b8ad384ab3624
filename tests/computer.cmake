# The computer turn and the match against the computer.
game_test(computer_turn_test computer_turn_test.cpp)
game_test(match_vs_computer_test match_vs_computer_test.cpp)
# The strong computer: wins taken, goals not given away, the same choice on the same
# position, legal turns in seeded matches, its path played as the classic one plays its own.
game_test(strong_computer_test strong_computer_test.cpp)
# Choosing the computer: the option, the match playing the chosen one, the desktop action.
game_test(computer_choice_test computer_choice_test.cpp)
# The levels: names, legal turns, the weak levels' replays, node signatures, the ladder's order.
game_test(computer_levels_test computer_levels_test.cpp level_match.cpp)
# The reference players the ladder measures the levels against: legal turns, wins taken,
# own goals and winning answers avoided, the same turn for the same seed; the classic level
# as a match player on either side (tens of seconds in the debug build).
game_test(reference_players_test reference_players_test.cpp LABELS long TIMEOUT 600)
