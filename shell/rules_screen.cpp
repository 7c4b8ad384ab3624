// The rules screen (not built yet: the menu comes back at once).
#include "shell/rules_screen.h"

#include "shell/menu.h"

void help() { meniu(); }
