// The game in a window.
#include "game/gameloop.h"

int main() { RunChess(); }
