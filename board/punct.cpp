// The point record's constructor and destructor: both do nothing on purpose, so
// the board keeps whatever its storage holds (all zero when the program starts).
#include "board/punct.h"

// The members are deliberately left alone: a board point starts as its static storage does.
// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init,hicpp-member-init)
punct::punct() {}

punct::~punct() {}
