// The window backend: the screen in an SDL window, the keys from its keyboard.
#pragma once

// Opens the window titled "Chess" on the calling thread, which must be the program's main thread,
// runs the game on a thread of its own and serves the window's events here until the program
// ends. The game ends the program through Halt; closing the window ends it with exit code 0.
// When no real display can be opened, the game still runs and InitGraph reports the failure.
int RunWindow(void (*game)());
