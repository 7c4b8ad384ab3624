# The drawing layer of the browser page, included from gfx/CMakeLists.txt in emscripten
# builds. The page has no FreeType, so text comes from tables that the project's glyph
# baker renders with FreeType at build time. The baker (and the native programs the
# page's tests compare with or play against: the headless game, the server) are built by
# a native build of this same tree in <build>/native, configured and built as one step of
# this build.
include(ExternalProject)
set(KALVORA_NATIVE_DIR ${CMAKE_BINARY_DIR}/native CACHE INTERNAL "native build of the tools")
ExternalProject_Add(native_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${KALVORA_NATIVE_DIR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DKALVORA_TESTS=OFF -DKALVORA_BENCH=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${KALVORA_NATIVE_DIR} --target glyph_baker kalvora_headless search_paths strong_turns
                read_room_code kalvora-server
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${KALVORA_NATIVE_DIR}/bin/glyph_baker)

set(baked ${CMAKE_CURRENT_BINARY_DIR}/baked_glyphs.cpp)
add_custom_command(OUTPUT ${baked}
  COMMAND ${KALVORA_NATIVE_DIR}/bin/glyph_baker ${baked}
  DEPENDS native_tools ${KALVORA_NATIVE_DIR}/bin/glyph_baker
  COMMENT "Baking the game's glyphs")

folder_library(gfx canvas.cpp text.cpp text_baked.cpp input_queue.cpp graphics2.cpp picture_scale.cpp ${baked})

add_library(gfx_web OBJECT web_backend.cpp)
target_link_libraries(gfx_web PUBLIC gfx)

add_library(gfx_headless OBJECT headless_backend.cpp)
target_link_libraries(gfx_headless PUBLIC gfx)
