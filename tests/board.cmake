# The board grid and its rules, the board file reader, the shipped board file and the
# pitch drawing with its messages.
game_test(grid_test grid_test.cpp)
# Every board form against the referee: the replay's grid, the strong computer's board, the search.
game_test(board_forms_test board_forms_test.cpp)
game_test(board_file_test board_file_test.cpp)
target_compile_definitions(board_file_test PRIVATE KALVORA_DATA_DIR="${KALVORA_DATA_DIR}")
game_test(board_shipped_file_test board_shipped_file_test.cpp)
game_test(pitch_test pitch_test.cpp)
game_test(message_lines_test message_lines_test.cpp)
