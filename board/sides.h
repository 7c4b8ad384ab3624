// The two sides of a match and who plays the bottom one: the plain data the match loops,
// the human turn, the computer's turn and the match's texts all speak of.
#pragma once

#include "rules/sides.h"

// Who plays the bottom side: the computer, or a second human at the same mouse; or, in an
// online match, which side this game plays, the friend's game playing the other.
enum match_mode { AGAINST_COMPUTER = 1, TWO_PLAYERS = 2, ONLINE_AS_TOP = 3, ONLINE_AS_BOTTOM = 4 };

// True for the modes of an online match.
constexpr bool is_online(match_mode m) { return m == ONLINE_AS_TOP || m == ONLINE_AS_BOTTOM; }
// The side this game plays in an online match.
constexpr side online_side(match_mode m) { return m == ONLINE_AS_TOP ? TOP_SIDE : BOTTOM_SIDE; }
