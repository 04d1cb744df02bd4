#include "platform/sdl/x11.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>

#include "platform/platform.h"

namespace {

// Called by Xlib on the thread that found the connection gone. Halt never returns, so Xlib does
// not go on to end the process itself.
int DisplayLost(Display*) {
  std::fputs("chess: the connection to the display was lost\n", stderr);
  Halt(NoDisplayExitCode);
}

}  // namespace

void EndProgramWhenTheXDisplayIsLost() {
  // A write to a connection that is gone then fails and comes to the handler, instead of ending
  // the process at once by the signal.
  std::signal(SIGPIPE, SIG_IGN);
  XSetIOErrorHandler(DisplayLost);
}
