# The drawing layer: the canvas and its primitives, text, input over the headless window,
# and the picture scaled into a window of any size.
game_test(canvas_test canvas_test.cpp)
game_test(picture_scale_test picture_scale_test.cpp)
