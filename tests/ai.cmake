# The computer's path search, checked against the literal search written out in test code.
game_test(path_search_test path_search_test.cpp)
# The longest-trail bound against every trail of small random pieces of board.
game_test(trail_bound_test trail_bound_test.cpp)
# The drawn example of ai/trail_counts.md through each stage of the trail counts.
game_test(trail_counts_example_test trail_counts_example_test.cpp)
# The window answering while a long search runs.
game_test(search_window_test search_window_test.cpp)
# The strong computer's look-ahead against plain minimax, its winning-turn search against
# the full listing, and its node signature.
game_test(strong_look_ahead_test strong_look_ahead_test.cpp)
# The strong computer's proofs of decided values against a plain search over every result.
game_test(strong_proof_test strong_proof_test.cpp)
