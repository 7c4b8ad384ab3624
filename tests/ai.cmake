# The computer's path search, checked against the literal search written out in test code.
game_test(path_search_test path_search_test.cpp)
