// The two-player match, and the set-up and result banner both kinds of match share.
#pragma once

// A match between two human players, from a fresh pitch to the result and the menu.
void joc();
