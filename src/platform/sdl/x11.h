// The window's direct uses of Xlib, in a file of their own because Xlib's header defines common
// words (None, Bool, Status) as macros.
#pragma once

#include <SDL.h>

// From now on whatever ends the window from outside ends the program through Halt with exit code
// 1, after one line on standard error, told once however many threads meet it: a lost connection
// to the X display (the window killed by another client, the server gone), whether it is found by
// a read or by a write (SIGPIPE is ignored), and a request that the server refuses (the window
// destroyed by another client). Xlib's own handlers would print their own report and call exit(),
// which frees the program's static objects while the game thread may still be drawing with them.
void EndProgramWhenTheXDisplayFails();

// Watches the window for its destruction by another client, which ends the program as above also
// while the window draws nothing and the game waits for a key: the window's X events then come
// as SDL_SYSWMEVENT, to be handed to HandleXEvent.
void WatchForDestruction(SDL_Window* window);
void HandleXEvent(const SDL_SysWMmsg& message);
