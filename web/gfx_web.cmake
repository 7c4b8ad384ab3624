# The drawing layer of the browser page, included from gfx/CMakeLists.txt in emscripten
# builds. The page has no FreeType, so text comes from tables that the project's glyph
# baker renders with FreeType at build time. The baker (and the native programs the
# page's tests compare with or play against: the headless game, the server, the checking
# programs of tools/) come from a native build of this same tree: by default one in
# <build>/native, configured and built as one step of this build; with
# KALVORA_NATIVE_BUILD=dir, the native tree already in dir (a release tree, as ./check's
# package tree), whose programs are brought up to date and nothing else is built twice.
set(KALVORA_NATIVE_BUILD "" CACHE PATH "A native build tree of this source to take the native programs from")
set(native_programs glyph_baker kalvora_headless search_paths level_turns read_room_code kalvora-server)
if(KALVORA_NATIVE_BUILD)
  get_filename_component(native_dir ${KALVORA_NATIVE_BUILD} ABSOLUTE)
  if(NOT EXISTS ${native_dir}/CMakeCache.txt)
    message(FATAL_ERROR "KALVORA_NATIVE_BUILD: ${native_dir} is no configured build tree")
  endif()
  set(KALVORA_NATIVE_DIR ${native_dir} CACHE INTERNAL "native build of the tools")
  add_custom_target(native_tools
    COMMAND ${CMAKE_COMMAND} --build ${KALVORA_NATIVE_DIR} --target ${native_programs}
    BYPRODUCTS ${KALVORA_NATIVE_DIR}/bin/glyph_baker
    COMMENT "Bringing the native programs of ${KALVORA_NATIVE_DIR} up to date"
    USES_TERMINAL)
else()
  include(ExternalProject)
  set(KALVORA_NATIVE_DIR ${CMAKE_BINARY_DIR}/native CACHE INTERNAL "native build of the tools")
  ExternalProject_Add(native_tools
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${KALVORA_NATIVE_DIR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DKALVORA_TESTS=OFF -DKALVORA_BENCH=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${KALVORA_NATIVE_DIR} --target ${native_programs}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${KALVORA_NATIVE_DIR}/bin/glyph_baker)
endif()

set(baked ${CMAKE_CURRENT_BINARY_DIR}/baked_glyphs.cpp)
add_custom_command(OUTPUT ${baked}
  COMMAND ${KALVORA_NATIVE_DIR}/bin/glyph_baker ${baked}
  DEPENDS native_tools ${KALVORA_NATIVE_DIR}/bin/glyph_baker
  COMMENT "Baking the game's glyphs")

folder_library(gfx canvas.cpp text.cpp text_baked.cpp input_queue.cpp graphics2.cpp picture_scale.cpp sound_synth.cpp
                   ${baked})

add_library(gfx_web OBJECT web_backend.cpp)
target_link_libraries(gfx_web PUBLIC gfx)

add_library(gfx_headless OBJECT headless_backend.cpp)
target_link_libraries(gfx_headless PUBLIC gfx)
