// The two-player match (not built yet: the menu comes back at once).
#include "play/match.h"

#include "shell/menu.h"

void joc() { meniu(); }
