// The window's one direct use of Xlib, in a file of its own because Xlib's header defines common
// words (None, Bool, Status) as macros.
#pragma once

// From now on a lost connection to the X display (the window killed by another client, the
// server gone) ends the program through Halt with exit code 1, after a one-line report on
// standard error, whether it is found by a read or by a write (SIGPIPE is ignored). Xlib's own
// handler would call exit(), which frees the program's static objects while the game thread may
// still be drawing with them.
void EndProgramWhenTheXDisplayIsLost();
