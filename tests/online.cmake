# Online matches on the game's side: the server's address read strictly, and the online
# match and screen over the headless window against a scripted peer (no network).
game_test(online_url_test online_url_test.cpp)
game_test(online_match_test online_match_test.cpp)
