# The rules screen: its pictures, their timing and how a key ends it.
game_test(rules_screen_test rules_screen_test.cpp)
