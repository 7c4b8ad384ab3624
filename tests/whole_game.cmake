# The whole game over the headless window: seeded random sessions checked after every
# event, endless screen visits that must keep memory and stack flat, and bad input of every
# kind (board files, no fonts) reaching a message and never a crash or a hang.
game_test(soak_test soak_test.cpp LABELS long TIMEOUT 600)
game_test(endless_play_test endless_play_test.cpp LABELS long TIMEOUT 300)
game_test(bad_input_test bad_input_test.cpp)
target_compile_definitions(bad_input_test PRIVATE KALVORA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(bad_input_test kalvora_headless)
