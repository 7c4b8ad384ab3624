# The online server: the referee's turn rules against the game's own.
game_test(server_turn_rules_test server_turn_rules_test.cpp)
target_link_libraries(server_turn_rules_test PRIVATE board_rules)
