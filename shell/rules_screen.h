// The rules screen behind the menu's "Help".
#pragma once

// Shows the rules with four animated examples until a key is typed, then returns.
void help();
