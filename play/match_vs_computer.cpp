// The match against the computer (not built yet: the menu comes back at once).
#include "play/match_vs_computer.h"

#include "shell/menu.h"

void joc_PvC() { meniu(); }
