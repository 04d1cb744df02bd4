// The end of the program: the exit chain, then the backend ends the process.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/backend.h"
#include "platform/core/files.h"
#include "platform/platform.h"

ExitRoutine exitProc = nullptr;

namespace {

// The thread that is ending the program; no thread while none is.
std::atomic<std::thread::id> haltingThread{};

// Gives the end back when the backend returns control by throwing (tests that run the game
// in-process), so that a later Halt runs the chain again.
struct HaltClaim {
  bool claimed;
  ~HaltClaim() {
    if (claimed) haltingThread.store(std::thread::id{});
  }
};

}  // namespace

// Only one thread ends the program (the game's own end, or the window closed from the event
// thread): a second one waits here until the process is gone. An exit routine that halts again
// goes on with the rest of the chain.
void Halt(int exitCode) {
  const auto self = std::this_thread::get_id();
  auto owner = std::thread::id{};
  const bool claimed = haltingThread.compare_exchange_strong(owner, self);
  if (!claimed && owner != self) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  HaltClaim claim{claimed};
  while (exitProc != nullptr) {
    const ExitRoutine routine = exitProc;
    exitProc = nullptr;
    routine();
  }
  // A save that another thread has under way is undone, and no file operation follows.
  const auto noSaves = files::EndSaves();
  backend::Terminate(exitCode);
}

void RunError(int errorNumber, std::string_view fileName) {
  std::fprintf(stderr, "Runtime error %d", errorNumber);
  if (const std::string_view meaning = MeaningOfRunError(errorNumber); !meaning.empty()) {
    std::fprintf(stderr, ": %.*s", static_cast<int>(meaning.size()), meaning.data());
  }
  if (!fileName.empty()) {
    std::fprintf(stderr, ": %.*s", static_cast<int>(fileName.size()), fileName.data());
  }
  std::fputc('\n', stderr);
  std::fflush(stderr);
  Halt(errorNumber);
}
