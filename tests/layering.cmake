# The layering is the build's own: a folder's code can include only the folders its library
# links. Each probe compiles one include as code of a folder's library would (a source that
# links only that library, built on demand). An include against the direction must fail to
# find its header; an allowed one must build, which shows that the probe itself works.
set(PROBE_DIR ${CMAKE_CURRENT_BINARY_DIR}/include_probes)

function(include_probe library header allowed)
  string(REGEX REPLACE "[/.]" "_" tag "${header}")
  set(target include_probe_${library}_${tag})
  file(WRITE ${PROBE_DIR}/${target}.cpp "#include \"${header}\"\n")
  add_library(${target} OBJECT EXCLUDE_FROM_ALL ${PROBE_DIR}/${target}.cpp)
  target_link_libraries(${target} PRIVATE ${library})
  set(test layering.${library}_includes_${tag})
  add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${target})
  # Probes share the build tree with each other, so they build one at a time.
  set_tests_properties(${test} PROPERTIES RESOURCE_LOCK build_tree LABELS layering TIMEOUT ${KALVORA_TEST_TIMEOUT})
  if(NOT allowed)
    # gcc: "play/match.h: No such file or directory"; clang: "'play/match.h' file not found".
    string(REPLACE "." "\\." pattern "${header}")
    set_tests_properties(${test} PROPERTIES PASS_REGULAR_EXPRESSION "${pattern}'?:? (No such file|file not found)")
  endif()
endfunction()

# Allowed, one for each link downwards.
include_probe(board gfx/graphics2.h TRUE)
include_probe(board rules/turn_rules.h TRUE)
include_probe(net rules/sides.h TRUE)
include_probe(ai board/grid.h TRUE)
include_probe(play ai/computer_turn.h TRUE)
include_probe(shell play/match.h TRUE)
include_probe(board_corpus board/grid.h TRUE)
include_probe(play link/link.h TRUE)
include_probe(link gfx/graphics2.h TRUE)
# Forbidden: upwards, or sideways past the chain.
include_probe(gfx board/grid.h FALSE)
include_probe(gfx link/link.h FALSE)
include_probe(link play/match.h FALSE)
include_probe(board play/match.h FALSE)
include_probe(board ai/path_search.h FALSE)
include_probe(board shell/menu.h FALSE)
include_probe(ai play/match.h FALSE)
include_probe(ai shell/menu.h FALSE)
include_probe(play shell/menu.h FALSE)
# The rule book is at the bottom: it reaches neither the board of points nor the drawing.
include_probe(rules board/grid.h FALSE)
include_probe(rules gfx/graphics2.h FALSE)
# The boards the checking programs start from are board code: none of the game above it.
include_probe(board_corpus ai/path_search.h FALSE)
include_probe(board_corpus play/match.h FALSE)
