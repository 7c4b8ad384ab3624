// One turn of a human side, played with the mouse.
#pragma once

// Plays one turn of side jucator (1 top, 2 bottom); cati 1 = against the computer,
// otherwise two players. True when a locked ball decided the match (the lock banner
// was shown and the menu asked for); false when the turn ended normally.
bool fac_mutare(int jucator, int cati);
