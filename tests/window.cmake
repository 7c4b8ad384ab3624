# Tests of the real game window under a private Xvfb, driven with xdotool (label "window").
# Each case starts its own X server, so the cases may run side by side. They report
# "skipped" when Xvfb, xdotool or ImageMagick is missing; ./check installs them.
find_package(Python3 COMPONENTS Interpreter)

# Registers window.<file>.<case> for each case (Class.test_name) of tests/window/<file>.py.
function(window_tests file)
  if(NOT Python3_Interpreter_FOUND)
    return()
  endif()
  foreach(case ${ARGN})
    string(REGEX REPLACE "^.*\\.test_" "" short "${case}")
    set(name "window.${file}.${short}")
    add_test(NAME ${name}
             COMMAND ${Python3_EXECUTABLE} -W ignore::ResourceWarning
                     ${CMAKE_CURRENT_SOURCE_DIR}/window/${file}.py ${case})
    set_tests_properties(${name} PROPERTIES
      LABELS window
      TIMEOUT 120
      SKIP_RETURN_CODE 77
      ENVIRONMENT "KALVORA_BIN=$<TARGET_FILE:kalvora>;KALVORA_SOURCE_DIR=${CMAKE_SOURCE_DIR};\
KALVORA_BUILD_DIR=${CMAKE_BINARY_DIR};CMAKE_COMMAND=${CMAKE_COMMAND};KALVORA_INSTALL_BINDIR=${KALVORA_INSTALL_BINDIR}")
  endforeach()
endfunction()

window_tests(test_menu
  Menu.test_window_shows_the_menu_and_exit_ends_with_status_0
  Menu.test_right_button_selects_too
  Menu.test_clicks_outside_the_boxes_and_the_middle_button_select_nothing
  Menu.test_closing_the_window_ends_with_status_0
  Menu.test_a_window_uncovered_is_painted_again
  Menu.test_resized_window_scales_the_picture_and_maps_clicks_back
  Menu.test_a_resized_pitch_keeps_every_outline_line_one_thickness
  Menu.test_typed_keys_reach_the_game
  NoDisplay.test_no_display_ends_with_status_1_and_a_message)

window_tests(test_screens
  TwoPlayers.test_a_match_to_a_goal_then_the_menu
  AgainstTheComputer.test_the_computer_answers_and_closing_mid_turn_ends_with_status_0
  AgainstTheComputer.test_a_whole_match_against_the_computer_then_exit
  Rules.test_the_rules_animate_and_closing_during_a_pause_ends_with_status_0
  Rules.test_a_typed_key_ends_the_rules_and_brings_back_the_menu
  BoardFile.test_a_board_file_that_cannot_be_read_shows_why_then_the_menu
  Installed.test_the_installed_game_plays_from_any_directory)

window_tests(test_faults
  Closing.test_closing_mid_turn_or_during_the_result_banner_ends_with_status_0
  ClicksWhileTheComputerPlays.test_a_burst_of_clicks_during_the_computer_turn_is_dropped)

window_tests(test_play
  ComputerLine.test_the_line_switches_on_a_click_or_c_and_the_next_run_starts_with_the_choice
  Leaving.test_escape_shows_the_box_no_carries_on_and_yes_goes_back_to_the_menu
  Sounds.test_a_step_is_heard_through_sdl_audio_and_without_a_device_nothing_is_said
  Keyboard.test_a_whole_match_played_with_the_keys_then_its_score_on_the_menu
  TurnAids.test_hint_back_and_play_again_by_keys_and_clicks)

window_tests(test_replay
  Replay.test_keys_and_a_control_step_through_the_match_and_escape_ends_it
  Replay.test_closing_the_window_ends_the_replay_with_status_0)
