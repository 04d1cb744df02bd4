#include "platform/sdl/x11.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "platform/platform.h"

namespace {

// The X window of the game's window, once it is watched.
std::atomic<unsigned long> watchedWindow{0};
// The program's end has been told: a second thread that meets the failure stays silent.
std::atomic<bool> endTold{false};

[[noreturn]] void EndWith(const char* report) {
  if (!endTold.exchange(true)) {
    std::fputs(report, stderr);
    std::fflush(stderr);
  }
  Halt(NoDisplayExitCode);
}

constexpr const char* DestroyedReport = "chess: the window was destroyed by another program\n";

// Called by Xlib on the thread that found the connection gone. Halt never returns, so Xlib does
// not go on to end the process itself.
int DisplayLost(Display*) {
  EndWith("chess: the connection to the display was lost\n");
}

// Called by Xlib for a request that the server refused, on the thread that read the refusal;
// the requests that SDL expects to fail it guards with handlers of its own. A request on a
// window that is gone is the usual one: the core protocol calls it a bad window or drawable, an
// extension (GLX, when the renderer draws with OpenGL) an error of its own, and each names the
// window. Any other leaves the window in a state that the game cannot know, and ends the program
// too, as Xlib's own handler would. Nothing here may send a request to the server.
int RequestRefused(Display* display, XErrorEvent* error) {
  const bool ownWindowGone = error->resourceid == watchedWindow &&
                             (error->error_code == BadWindow || error->error_code == BadDrawable ||
                              error->error_code >= FirstExtensionError);
  if (ownWindowGone) EndWith(DestroyedReport);
  char text[256] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  char report[320];
  std::snprintf(report, sizeof report, "chess: the display refused a request of the window: %s\n",
                text);
  EndWith(report);
}

}  // namespace

void EndProgramWhenTheXDisplayFails() {
  // A write to a connection that is gone then fails and comes to the handler, instead of ending
  // the process at once by the signal.
  std::signal(SIGPIPE, SIG_IGN);
  XSetIOErrorHandler(DisplayLost);
  XSetErrorHandler(RequestRefused);
}

void WatchForDestruction(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  watchedWindow = info.info.x11.window;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void HandleXEvent(const SDL_SysWMmsg& message) {
  if (message.subsystem != SDL_SYSWM_X11) return;
  const XEvent& event = message.msg.x11.event;
  if (event.type == DestroyNotify && event.xdestroywindow.window == watchedWindow) {
    EndWith(DestroyedReport);
  }
}
