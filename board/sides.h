// The two sides of a match and who plays the bottom one: the plain data the match loops,
// the human turn, the computer's turn and the match's texts all speak of.
#pragma once

// The two sides of a match. The top side moves first and defends the goal at y = 50.
enum side { NO_SIDE = 0, TOP_SIDE = 1, BOTTOM_SIDE = 2 };

// Who plays the bottom side: the computer, or a second human at the same mouse; or, in an
// online match, which side this game plays, the friend's game playing the other.
enum match_mode { AGAINST_COMPUTER = 1, TWO_PLAYERS = 2, ONLINE_AS_TOP = 3, ONLINE_AS_BOTTOM = 4 };

// The side that plays after s.
constexpr side other_side(side s) { return s == TOP_SIDE ? BOTTOM_SIDE : TOP_SIDE; }

// True for the modes of an online match.
constexpr bool is_online(match_mode m) { return m == ONLINE_AS_TOP || m == ONLINE_AS_BOTTOM; }
// The side this game plays in an online match.
constexpr side online_side(match_mode m) { return m == ONLINE_AS_TOP ? TOP_SIDE : BOTTOM_SIDE; }
