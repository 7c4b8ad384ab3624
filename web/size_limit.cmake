# Fails when FILE has more than LIMIT bytes; run after the page is linked, so a build that
# makes the page heavier than it may be stops there and says by how much.
#   cmake -DFILE=kalvora.wasm -DLIMIT=680000 -P size_limit.cmake
file(SIZE "${FILE}" size)
if(size GREATER LIMIT)
  math(EXPR over "${size} - ${LIMIT}")
  message(FATAL_ERROR "${FILE} has ${size} bytes, ${over} more than its limit of ${LIMIT}")
endif()
message(STATUS "${FILE}: ${size} bytes of at most ${LIMIT}")
