# The drawing layer: the canvas and its primitives, text, input over the headless window,
# the picture scaled into a window of any size, and the hook for events from outside.
game_test(canvas_test canvas_test.cpp)
game_test(picture_scale_test picture_scale_test.cpp)
game_test(wait_hook_test wait_hook_test.cpp)
